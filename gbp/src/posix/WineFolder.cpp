#include "gbp/src/posix/WineFolder.h"

#include "gbp/src/posix/Posix.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace gbp {

namespace fs = std::filesystem;

namespace {

// Making Wine's folder: Wine's own figure is 10 to 20 s on a slow machine.
constexpr int PrefixLimitMs = 300000;
// Ending the Wine programs of a folder, and Wine's server writing its
// registry on the way.
constexpr int EndLimitMs = 10000;

// The file of ours in a folder that is made whole.
constexpr const char* Marker = ".velmoran-prefix-made";

// The priority the folder is made at in the background: the window and
// everything else on the machine come first.
constexpr int LowPriority = 10;

enum class Kind { Win32, Win64, Unknown };

// Which half of Wine a folder is for, by what Wine wrote at the top of its
// registry ("#arch=win32"), else by the folder only a 64-bit one has.
Kind KindOf(const std::string& folder) {
    std::ifstream registry(folder + "/system.reg");
    std::string line;
    for (int i = 0; i < 10 && std::getline(registry, line); ++i) {
        if (line.rfind("#arch=win32", 0) == 0) {
            return Kind::Win32;
        }
        if (line.rfind("#arch=win64", 0) == 0) {
            return Kind::Win64;
        }
    }
    std::error_code error;
    return fs::is_directory(folder + "/drive_c/windows/syswow64", error) ? Kind::Win64
                                                                         : Kind::Unknown;
}

bool Exists(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

// Removes a tree, entry by entry, never following a link out of it; stops
// when `keepWaiting` says so. False when something was left.
bool RemoveTree(const fs::path& path, const KeepWaiting& keepWaiting) {
    std::error_code error;
    const fs::file_status status = fs::symlink_status(path, error);
    if (error) {
        return error == std::errc::no_such_file_or_directory;
    }
    if (fs::is_directory(status)) {
        for (fs::directory_iterator entry(path, error), end; !error && entry != end;
             entry.increment(error)) {
            if (keepWaiting && !keepWaiting()) {
                return false;
            }
            RemoveTree(entry->path(), keepWaiting);
        }
    }
    return fs::remove(path, error) && !error;
}

// Whether the process that named a folder of its own after its id is still
// there.
bool ProcessThere(const std::string& id) {
    const long pid = std::strtol(id.c_str(), nullptr, 10);
    return pid > 0 && (kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM);
}

// Folders left beside the Wine folder by a run that ended while it made a
// new one or put an old one away: "wine.making-<pid>", "wine.old-<pid>".
void RemoveLeftovers(const std::string& prefix, const KeepWaiting& keepWaiting) {
    const fs::path path(prefix);
    const std::string name = path.filename().string();
    std::error_code error;
    for (fs::directory_iterator entry(path.parent_path(), error), end; !error && entry != end;
         entry.increment(error)) {
        const std::string other = entry->path().filename().string();
        for (const char* kind : {".making-", ".old-"}) {
            const std::string start = name + kind;
            if (other.rfind(start, 0) == 0 && !ProcessThere(other.substr(start.size()))) {
                RemoveTree(entry->path(), keepWaiting);
            }
        }
    }
}

// Runs `work` on a thread of its own at low priority, and what it starts
// inherits that (on Linux a thread's priority is its own, and a process takes
// its starter's).
template <typename Work>
void AtLowPriority(Work work) {
    std::thread worker([&work] {
#if defined(__linux__)
        setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), LowPriority);
#endif
        work();
    });
    worker.join();
}

}  // namespace

void EndWineOf(const std::string& folder) {
    const std::string wineserver = OnPath("wineserver");
    if (wineserver.empty()) {
        return;
    }
    const Descriptor devnull(open("/dev/null", O_RDWR | O_CLOEXEC));
    // Asked its own way, Wine's server ends every program of the folder and
    // then itself; never killed itself, which would leave its programs
    // waiting for it for ever. It may end a moment after the command that
    // asked it to, so that is waited for too.
    for (const char* step : {"-k", "-w"}) {
        const pid_t pid = Spawn({wineserver, step}, WineEnvironment(folder), devnull.Get(),
                                devnull.Get(), devnull.Get());
        if (pid > 0 && !WaitUntil(pid, HostClock::now() + std::chrono::milliseconds(EndLimitMs))) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
}

bool HostRunsIn(const std::string& folder) {
    std::error_code error;
    const std::string wanted = "WINEPREFIX=" + folder;
    for (fs::directory_iterator entry("/proc", error), end; !error && entry != end;
         entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        std::ifstream commandLine(entry->path() / "cmdline", std::ios::binary);
        const std::string command((std::istreambuf_iterator<char>(commandLine)),
                                  std::istreambuf_iterator<char>());
        if (command.find("velmoran-gbp-host") == std::string::npos) {
            continue;
        }
        std::ifstream environment(entry->path() / "environ", std::ios::binary);
        std::string variable;
        while (std::getline(environment, variable, '\0')) {
            if (variable == wanted) {
                return true;
            }
        }
    }
    return false;
}

std::string WineFolder() {
    const std::string data = UserDataHome();
    return data.empty() ? "" : data + "/velmoran/wine";
}

bool WineFolderMade(const std::string& prefix) {
    struct stat st {};
    if (lstat(prefix.c_str(), &st) != 0) {
        return false;
    }
    // A link is someone's choice of a folder, taken as it is.
    if (S_ISLNK(st.st_mode)) {
        return true;
    }
    return Exists(prefix + "/" + Marker) && KindOf(prefix) != Kind::Win64;
}

bool PrepareWineFolder(const std::string& wine, const std::string& prefix, const HostTrace& trace,
                       const KeepWaiting& keepWaiting, bool background) {
    if (WineFolderMade(prefix)) {
        return true;
    }
    const auto start = HostClock::now();
    const bool replacing = Exists(prefix);
    std::error_code error;
    fs::create_directories(fs::path(prefix).parent_path(), error);
    if (error) {
        Say(trace, "cannot make Wine's folder " + prefix + ": " + error.message());
        return false;
    }
    RemoveLeftovers(prefix, keepWaiting);
    // Made under a name of its own and given its name only once it is whole,
    // so a folder that a run ending half-way left is never taken for a made one.
    const std::string making = prefix + ".making-" + std::to_string(getpid());
    RemoveTree(making, {});
    Say(trace, std::string(replacing ? "replacing" : "making") + " Velmoran's Wine folder " +
                   prefix +
                   (replacing ? " (it was made by an earlier version for Wine's 64-bit half, or "
                                "not finished)"
                              : "") +
                   ": 32-bit, once; it takes some seconds");
    const Descriptor devnull(open("/dev/null", O_RDWR | O_CLOEXEC));
    const Descriptor errors = ScratchFile();
    // Wine's 32-bit half alone, which the host and the library need; without
    // a display, so that Wine shows no window of its own while it works.
    const std::vector<std::string> environment = WineEnvironment(making, {"WINEARCH=win32"}, true);
    pid_t pid = -1;
    std::optional<int> status;
    const auto boot = [&] {
        pid = Spawn({wine, "wineboot", "--init"}, environment, devnull.Get(), devnull.Get(),
                    errors.Valid() ? errors.Get() : devnull.Get(), SpawnOptions{true});
        if (pid > 0) {
            status = WaitUntil(pid, HostClock::now() + std::chrono::milliseconds(PrefixLimitMs),
                               keepWaiting);
        }
    };
    if (background) {
        AtLowPriority(boot);
    } else {
        boot();
    }
    const bool stopped = pid > 0 && !status && keepWaiting && !keepWaiting();
    if (pid > 0 && !status) {
        kill(-pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        EndWineOf(making);
    } else if (pid > 0) {
        // Wine writes the registry once its server ends.
        EndWineOf(making);
    }
    if (stopped) {
        Say(trace, "making Wine's folder was given up: the program is ending");
        return false;
    }
    const std::string said = errors.Valid() ? LastLines(errors.Get(), 3) : "";
    const bool booted = status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0;
    const bool whole = booted && Exists(making + "/drive_c") && Exists(making + "/system.reg");
    if (!whole) {
        Say(trace, "Wine could not make its folder " + prefix + " (" +
                       (pid <= 0  ? std::string("cannot start ") + wine
                        : !status ? "no end after " + std::to_string(PrefixLimitMs) + " ms"
                        : booted  ? "no registry written"
                                  : HowItEnded(*status)) +
                       ")" + (said.empty() ? "" : ": " + said));
        Say(trace, WineHint);
        RemoveTree(making, keepWaiting);
        return false;
    }
    const Descriptor marker(
        open((making + "/" + Marker).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
    const std::string old = prefix + ".old-" + std::to_string(getpid());
    if ((replacing && rename(prefix.c_str(), old.c_str()) != 0) ||
        rename(making.c_str(), prefix.c_str()) != 0) {
        Say(trace, "cannot give Wine's folder its name " + prefix + ": " + std::strerror(errno));
        RemoveTree(making, keepWaiting);
        return false;
    }
    Say(trace, "Wine's folder " + prefix + " made in " + std::to_string(MsSince(start)) + " ms");
    if (replacing) {
        RemoveTree(old, keepWaiting);
    }
    return true;
}

}  // namespace gbp
