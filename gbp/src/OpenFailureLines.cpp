// The trace's words for a port that could not be used, the same on every
// system: the system says what the failure was (CauseOfOpenFailure, System.h).
#include "gbp/src/System.h"

namespace gbp {

// Builds one line naming the stage that failed, then at most one hint line, so the result holds
// one or two lines.
std::vector<std::string> OpenFailureLines(const std::string& path, int baud,
                                          const OpenFailure& failure) {
    using Stage = OpenFailureCause::Stage;
    using Hint = OpenFailureCause::Hint;
    // The system's reading of `failure` for this path gives the stage, the reason text, the hint
    // and the device's group.
    const OpenFailureCause cause = CauseOfOpenFailure(path, failure);
    // The step becomes a std::string so it can join the concatenations below.
    const std::string step = failure.step;
    std::vector<std::string> lines;
    switch (cause.stage) {
        case Stage::Open:
            lines.push_back("cannot open " + path + ": " + cause.reason);
            break;
        case Stage::Probe:
            lines.push_back(path + " is not a serial line (" + step + ": " + cause.reason + ")");
            break;
        case Stage::Settings:
            lines.push_back("cannot set " + path + " to " + std::to_string(baud) + " baud, 8N1 (" +
                            step + ": " + cause.reason + ")");
            break;
    }
    // Hint::None adds nothing; each other hint adds one second line.
    switch (cause.hint) {
        case Hint::None:
            break;
        case Hint::SerialGroup:
            // The device's group is named only when it is known and is not dialout: group uucp
            // gives "(path: group uucp)".
            lines.push_back("hint: serial ports are open to the group dialout" +
                            (cause.group.empty() || cause.group == "dialout"
                                 ? std::string()
                                 : " (" + path + ": group " + cause.group + ")") +
                            "; add this user to it (sudo adduser $USER dialout), then log out "
                            "and in again");
            break;
        case Hint::NoSuchPort:
            lines.push_back(
                "hint: there is no such port; the Device Manager lists the ports under "
                "\"Ports (COM & LPT)\", and GBP_COM<n> may name another device");
            break;
        case Hint::PortInUse:
            lines.push_back("hint: another program has the port open; close it and try again");
            break;
    }
    return lines;
}

}  // namespace gbp
