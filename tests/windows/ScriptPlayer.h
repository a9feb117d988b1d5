// What the programs that play a user from outside a Windows program share
// (velmoran_user.exe, installer_user.exe), run as
//   <program> <script> <log>
// The script holds one step a line, "<verb> <rest>" (empty lines are
// skipped, a line's carriage return is dropped); the program's player
// carries out each step and writes what it saw to the log, one line each.
// The log ends with "done", or with "failed <why>" and exit status 1 where a
// step failed or is not one the player knows.
#ifndef VELMORAN_TESTS_WINDOWS_SCRIPTPLAYER_H
#define VELMORAN_TESTS_WINDOWS_SCRIPTPLAYER_H

#include "tests/windows/OtherWindows.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace other_windows {

// The log, written through at each line, so that a run cut short by its
// time limit still shows how far it came.
class ScriptLog {
public:
    explicit ScriptLog(const std::string& path)
        : out_(std::filesystem::path(Wide(path)), std::ios::binary) {}
    void Line(const std::string& line) {
        out_ << line << '\n';
        out_.flush();
    }

private:
    std::ofstream out_;
};

struct Step {
    std::string verb;
    // What follows the first space; empty when there is none.
    std::string rest;
    // The whole line, for the log.
    std::string line;
};

// What became of a step: the script goes on; it stops, the player having
// written "failed <why>"; or the step is not one the player knows.
enum class Outcome { Next, Failed, Unknown };

inline std::vector<Step> ReadScript(const std::string& path) {
    std::ifstream script{std::filesystem::path(Wide(path))};
    std::vector<Step> steps;
    for (std::string line; std::getline(script, line);) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.empty()) {
            continue;
        }
        const std::size_t space = line.find(' ');
        steps.push_back({line.substr(0, space),
                         space == std::string::npos ? "" : line.substr(space + 1), line});
    }
    return steps;
}

// The program's wmain: checks its arguments, reads the script, lets `start`
// prepare (false once it has written "failed <why>"), then plays the steps.
inline int PlayScript(int argc, wchar_t** argv, const char* program,
                      const std::function<bool(ScriptLog&)>& start,
                      const std::function<Outcome(const Step&, ScriptLog&)>& play) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <script> <log>\n", program);
        return 2;
    }
    const std::vector<Step> steps = ReadScript(Utf8(argv[1]));
    ScriptLog log(Utf8(argv[2]));
    if (!start(log)) {
        return 1;
    }
    for (const Step& step : steps) {
        const Outcome outcome = play(step, log);
        if (outcome == Outcome::Unknown) {
            log.Line("failed\tunknown step " + step.line);
        }
        if (outcome != Outcome::Next) {
            return 1;
        }
    }
    log.Line("done");
    return 0;
}

}  // namespace other_windows

#endif  // VELMORAN_TESTS_WINDOWS_SCRIPTPLAYER_H
