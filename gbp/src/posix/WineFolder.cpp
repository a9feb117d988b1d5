#include "gbp/src/posix/WineFolder.h"

#include "gbp/src/posix/Posix.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

namespace gbp {

namespace {

// Making Wine's folder: Wine's own figure is 10 to 20 s on a slow machine.
constexpr int PrefixLimitMs = 300000;

// Wine writes its registry files only when its server ends, so a folder
// just made is known by a file of ours.
bool PrefixMade(const std::string& prefix) {
    struct stat st {};
    return stat((prefix + "/system.reg").c_str(), &st) == 0 ||
           stat((prefix + "/.velmoran-prefix-made").c_str(), &st) == 0;
}

}  // namespace

std::string WineFolder() {
    const std::string data = UserDataHome();
    return data.empty() ? "" : data + "/velmoran/wine";
}

bool PrepareWineFolder(const std::string& wine, const std::string& prefix, const HostTrace& trace,
                       const KeepWaiting& keepWaiting) {
    if (PrefixMade(prefix)) {
        return true;
    }
    std::error_code error;
    std::filesystem::create_directories(prefix, error);
    if (error) {
        Say(trace, "cannot make Wine's folder " + prefix + ": " + error.message());
        return false;
    }
    Say(trace, "making Velmoran's Wine folder " + prefix + " (once; it takes some seconds)");
    ShowStatus("Preparing Wine for the phone library...");
    const auto start = HostClock::now();
    const Descriptor devnull(open("/dev/null", O_RDWR | O_CLOEXEC));
    const Descriptor errors = ScratchFile();
    const pid_t pid = Spawn({wine, "wineboot", "--init"}, WineEnvironment(prefix), devnull.Get(),
                            devnull.Get(), errors.Valid() ? errors.Get() : devnull.Get());
    std::optional<int> status;
    if (pid > 0) {
        status = WaitUntil(pid, start + std::chrono::milliseconds(PrefixLimitMs), keepWaiting);
        if (!status) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    ShowStatus("");
    const std::string said = errors.Valid() ? LastLines(errors.Get(), 3) : "";
    struct stat st {};
    const bool made = status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0 &&
                      stat((prefix + "/drive_c").c_str(), &st) == 0;
    if (made) {
        const Descriptor marker(open((prefix + "/.velmoran-prefix-made").c_str(),
                                     O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
    }
    if (!made) {
        Say(trace, "Wine could not make its folder " + prefix + " (" +
                       (pid <= 0  ? std::string("cannot start ") + wine
                        : !status ? "no end after " + std::to_string(PrefixLimitMs) + " ms"
                                  : HowItEnded(*status)) +
                       ")" + (said.empty() ? "" : ": " + said));
        Say(trace, WineHint);
        return false;
    }
    Say(trace, "Wine's folder " + prefix + " made in " + std::to_string(MsSince(start)) + " ms");
    return true;
}

}  // namespace gbp
