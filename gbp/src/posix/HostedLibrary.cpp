// A Windows phone library in libGBP.so's place (System.h): the user names one
// with GBP_LIBRARY=/path/GBP.DLL, or puts the file (or a link to it) at
// $XDG_CONFIG_HOME/gbp/GBP.DLL, and the five calls go to it. It runs inside
// velmoran-gbp-host.exe (gbp/host/) under Wine, in a Wine folder (prefix) of
// Velmoran's own, ${XDG_DATA_HOME:-~/.local/share}/velmoran/wine, made on
// first use; the user's own Wine folder is never touched. The host starts at
// the first InitGBPMode and stays for the program's life, so each transfer
// after the first costs no start; it ends with the program.
//
// Each InitGBPMode points COM n of that folder (dosdevices/com<n>) at the
// device this library would itself use for COM n (MapPort), so the named
// library opening COM n reaches the same cable.
//
// Every call has a time limit (GBP_HOST_TIMEOUT_MS, default 60000 ms): a
// library that never returns fails the call, and the host is ended. A host
// that ends in the middle of a call (the library crashed) fails the call
// likewise. Either way the trace says so, the calls fail until the next
// InitGBPMode, and that one starts a new host.
#include "gbp/check/LibraryCheck.h"
#include "gbp/host/HostProtocol.h"
#include "gbp/include/GBP.h"
#include "gbp/src/System.h"
#include "gbp/src/posix/Posix.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace gbp {

namespace {

using Clock = std::chrono::steady_clock;
using Trace = NamedLibrary::Trace;

// The host's start: Wine may have to start its server and services first.
constexpr int StartLimitMs = 60000;
// Making Wine's folder: Wine's own figure is 10 to 20 s on a slow machine.
constexpr int PrefixLimitMs = 300000;

std::string Env(const char* name) {
    return EnvironmentValue(name).value_or("");
}

void Say(const Trace& trace, const std::string& line) {
    if (trace) {
        trace(line);
    }
}

long long MsSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// The time limit of one call: GBP_HOST_TIMEOUT_MS when a whole number in
// 1..3600000, else 60000.
int CallLimitMs() {
    const std::string text = Env("GBP_HOST_TIMEOUT_MS");
    char* end = nullptr;
    const long value = text.empty() ? 0 : std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || value < 1 || value > 3600000) {
        return 60000;
    }
    return static_cast<int>(value);
}

// A path from the working folder made whole.
std::string Whole(const std::string& path) {
    std::error_code error;
    const std::filesystem::path whole = std::filesystem::absolute(path, error);
    return path.empty() || error ? path : whole.string();
}

// The library the user named: GBP_LIBRARY when set and not empty (made
// absolute), else $XDG_CONFIG_HOME/gbp/GBP.DLL when there is an entry of
// that name (a link to a missing file too); none else.
std::optional<std::string> NamedPath() {
    std::string path = Env("GBP_LIBRARY");
    if (!path.empty()) {
        return Whole(path);
    }
    const std::string config = UserConfigHome();
    if (config.empty()) {
        return std::nullopt;
    }
    path = config + "/gbp/GBP.DLL";
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) {
        return std::nullopt;
    }
    return path;
}

// A Linux path as Wine shows it: the root is drive Z:.
std::string WindowsPath(const std::string& path) {
    std::string out = "Z:" + path;
    std::replace(out.begin(), out.end(), '/', '\\');
    return out;
}

// The program `name` on the PATH, by its full path; empty when none.
std::string OnPath(const std::string& name) {
    std::string path = Env("PATH");
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find(':', start);
        if (end == std::string::npos) {
            end = path.size();
        }
        const std::string folder = path.substr(start, end - start);
        if (!folder.empty()) {
            const std::string candidate = folder + "/" + name;
            struct stat st {};
            if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
                access(candidate.c_str(), X_OK) == 0) {
                return candidate;
            }
        }
        start = end + 1;
    }
    return {};
}

// The host program: VELMORAN_GBP_HOST when set, else velmoran-gbp-host.exe in
// the folder this library was loaded from (the build tree, or where the
// package puts both).
std::string HostProgram() {
    const std::string named = Env("VELMORAN_GBP_HOST");
    if (!named.empty()) {
        return named;
    }
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&HostProgram), &info) == 0 || info.dli_fname == nullptr) {
        return "velmoran-gbp-host.exe";
    }
    std::string folder = info.dli_fname;
    const std::size_t slash = folder.rfind('/');
    folder = slash == std::string::npos ? "." : folder.substr(0, slash);
    return folder + "/velmoran-gbp-host.exe";
}

// Velmoran's own Wine folder; empty without a home.
std::string PrefixFolder() {
    const std::string data = UserDataHome();
    return data.empty() ? "" : data + "/velmoran/wine";
}

// Makes the folder and those above it; false, with errno set, when one
// cannot be made.
bool MakeFolders(const std::string& path) {
    std::error_code error;
    std::filesystem::create_directories(path, error);
    errno = error.value();
    return !error;
}

// The environment of every Wine program started here: the program's own,
// with Velmoran's Wine folder, no debugging output, and neither menu entries
// for the user's desktop nor offers to install Mono or Gecko. GBP_COM<n>
// name Linux devices for this library, which it has given Wine as its COM
// links already; inside Wine they would name no device.
std::vector<std::string> WineEnvironment(const std::string& prefix) {
    std::vector<std::string> out;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        const std::string text = *entry;
        const std::string name = text.substr(0, text.find('='));
        const bool comPort =
            name.size() == 8 && name.rfind("GBP_COM", 0) == 0 && name[7] >= '1' && name[7] <= '6';
        if (name != "WINEPREFIX" && name != "WINEDEBUG" && name != "WINEDLLOVERRIDES" &&
            name != "WINEARCH" && !comPort) {
            out.push_back(text);
        }
    }
    out.push_back("WINEPREFIX=" + prefix);
    out.push_back("WINEDEBUG=-all");
    out.push_back("WINEDLLOVERRIDES=winemenubuilder.exe,mscoree,mshtml=d");
    return out;
}

// Starts `argv` with `environment`, its standard input, output and error on
// the given descriptors; -1 when it cannot be started (errno set).
pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
            int in, int out, int err) {
    std::vector<char*> args;
    for (const std::string& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    std::vector<char*> env;
    for (const std::string& e : environment) {
        env.push_back(const_cast<char*>(e.c_str()));
    }
    env.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err, STDERR_FILENO);
    // The program's signal mask and ignored signals are not Wine's.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGINT);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    const int error =
        posix_spawn(&pid, argv[0].c_str(), &actions, &attributes, args.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (error != 0) {
        errno = error;
        return -1;
    }
    return pid;
}

// The process's status once it has ended, waiting at most until `deadline`;
// none when it is still running then.
std::optional<int> WaitUntil(pid_t pid, Clock::time_point deadline) {
    for (;;) {
        int status = 0;
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid || (done < 0 && errno == ECHILD)) {
            return status;
        }
        if (Clock::now() >= deadline) {
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

std::string HowItEnded(int status) {
    if (WIFSIGNALED(status)) {
        return "killed by signal " + std::to_string(WTERMSIG(status)) + " (" +
               strsignal(WTERMSIG(status)) + ")";
    }
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%X", static_cast<unsigned>(WEXITSTATUS(status)));
    return "exit status " + std::to_string(WEXITSTATUS(status)) + " (" + hex + ")";
}

// The last non-empty lines Wine wrote to the file, joined by " / ".
std::string LastLines(int fd, std::size_t count) {
    std::string text;
    if (lseek(fd, 0, SEEK_SET) == 0) {
        char buffer[4096];
        ssize_t n = 0;
        while ((n = read(fd, buffer, sizeof buffer)) > 0) {
            text.append(buffer, static_cast<std::size_t>(n));
            if (text.size() > 65536) {
                text.erase(0, text.size() - 65536);
            }
        }
    }
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string line = text.substr(start, end - start);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) {
            line.pop_back();
        }
        if (!line.empty()) {
            lines.push_back(line);
        }
        start = end + 1;
    }
    std::string out;
    for (std::size_t i = lines.size() > count ? lines.size() - count : 0; i < lines.size(); ++i) {
        out += (out.empty() ? "" : " / ") + lines[i];
    }
    return out;
}

// A temporary file for what Wine writes to standard error, gone once closed.
int ScratchFile() {
    char name[] = "/tmp/velmoran-gbp-host-XXXXXX";
    const int fd = mkostemp(name, O_CLOEXEC);
    if (fd >= 0) {
        unlink(name);
    }
    return fd;
}

constexpr const char* WineHint =
    "hint: Windows phone libraries are 32-bit: Wine's 32-bit half must be installed "
    "(Debian: dpkg --add-architecture i386, apt update, apt install wine wine32)";

// Makes Velmoran's Wine folder when it is not there yet (wineboot), with the
// status shown in the window meanwhile; false, with the trace saying why,
// when it cannot be made.
// Wine writes its registry files only when its server ends, so a folder
// just made is known by a file of ours.
bool PrefixMade(const std::string& prefix) {
    struct stat st {};
    return stat((prefix + "/system.reg").c_str(), &st) == 0 ||
           stat((prefix + "/.velmoran-prefix-made").c_str(), &st) == 0;
}

bool PreparePrefix(const std::string& wine, const std::string& prefix, const Trace& trace) {
    if (PrefixMade(prefix)) {
        return true;
    }
    if (!MakeFolders(prefix)) {
        Say(trace, "cannot make Wine's folder " + prefix + ": " + std::strerror(errno));
        return false;
    }
    Say(trace, "making Velmoran's Wine folder " + prefix + " (once; it takes some seconds)");
    ShowStatus("Preparing Wine for the phone library...");
    const auto start = Clock::now();
    const int devnull = open("/dev/null", O_RDWR | O_CLOEXEC);
    const int errors = ScratchFile();
    const pid_t pid = Spawn({wine, "wineboot", "--init"}, WineEnvironment(prefix), devnull, devnull,
                            errors >= 0 ? errors : devnull);
    std::optional<int> status;
    if (pid > 0) {
        status = WaitUntil(pid, start + std::chrono::milliseconds(PrefixLimitMs));
        if (!status) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    ShowStatus("");
    const std::string said = errors >= 0 ? LastLines(errors, 3) : "";
    close(devnull);
    if (errors >= 0) {
        close(errors);
    }
    struct stat st {};
    const bool made = status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0 &&
                      stat((prefix + "/drive_c").c_str(), &st) == 0;
    if (made) {
        const int marker =
            open((prefix + "/.velmoran-prefix-made").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (marker >= 0) {
            close(marker);
        }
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

// Points COM `port` of the Wine folder at the device this library would use
// for it; false, with the trace saying why, when there is none.
bool MapComPort(const std::string& prefix, int port, const Trace& trace) {
    const std::string com = "COM" + std::to_string(port);
    const PortDevice device = MapPort(port);
    if (device.error != 0) {
        Say(trace, com + ": " + device.source);
        return false;
    }
    // Wine's link is read from its own folder: a relative path is made whole.
    const std::string target = Whole(device.path);
    const std::string folder = prefix + "/dosdevices";
    const std::string link = folder + "/com" + std::to_string(port);
    const std::string fresh = link + ".velmoran";
    unlink(fresh.c_str());
    if (!MakeFolders(folder) || symlink(target.c_str(), fresh.c_str()) != 0 ||
        rename(fresh.c_str(), link.c_str()) != 0) {
        Say(trace, "cannot point " + link + " at " + target + ": " + std::strerror(errno));
        unlink(fresh.c_str());
        return false;
    }
    Say(trace, com + " is " + device.path + " (" + device.source + "), for Wine " + link);
    return true;
}

// Why a file cannot serve as the phone library, in the installer's check's
// words; empty when it can.
std::string CheckFile(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
        return "The phone library " + path + " cannot be used: " + std::strerror(errno);
    }
    if (!S_ISREG(st.st_mode)) {
        return "The phone library " + path + " is not a file";
    }
    std::ifstream in(path, std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                          std::istreambuf_iterator<char>()};
    if (!in.is_open()) {
        return "The phone library " + path + " cannot be read";
    }
    const std::string reason = gbp_check::Reason(gbp_check::CheckLibrary(bytes));
    return reason.empty() ? "" : "The phone library " + path + " " + reason;
}

// The running host: its process, the pipe to it and from it, and the file
// Wine's own lines go to.
class Host {
public:
    ~Host() { End(); }

    bool Running() const { return pid_ > 0; }
    const std::string& Library() const { return library_; }

    // Starts the host for `library`; true once it has answered Ready.
    bool Start(const std::string& wine, const std::string& prefix, const std::string& library,
               const Trace& trace) {
        End();
        const std::string program = HostProgram();
        if (access(program.c_str(), R_OK) != 0) {
            Say(trace, "the library host " + program + " cannot be used: " + std::strerror(errno));
            return false;
        }
        int toHost[2];
        int fromHost[2];
        if (pipe2(toHost, O_CLOEXEC) != 0) {
            Say(trace, std::string("cannot make a pipe: ") + std::strerror(errno));
            return false;
        }
        if (pipe2(fromHost, O_CLOEXEC) != 0) {
            Say(trace, std::string("cannot make a pipe: ") + std::strerror(errno));
            close(toHost[0]);
            close(toHost[1]);
            return false;
        }
        errors_ = ScratchFile();
        const auto start = Clock::now();
        const int devnull = errors_ < 0 ? open("/dev/null", O_WRONLY | O_CLOEXEC) : -1;
        pid_ = Spawn({wine, program, WindowsPath(library)}, WineEnvironment(prefix), toHost[0],
                     fromHost[1], errors_ >= 0 ? errors_ : devnull);
        const int spawnError = errno;
        close(toHost[0]);
        close(fromHost[1]);
        if (devnull >= 0) {
            close(devnull);
        }
        toHost_ = toHost[1];
        fromHost_ = fromHost[0];
        library_ = library;
        if (pid_ <= 0) {
            Say(trace, "cannot start " + wine + ": " + std::strerror(spawnError));
            End();
            return false;
        }
        const std::optional<gbp_host::Answer> ready =
            Receive(start + std::chrono::milliseconds(StartLimitMs), "its start", trace, 0, true);
        if (!ready) {
            return false;
        }
        if (ready->kind == gbp_host::AnswerKind::Failed) {
            Say(trace, "the library host could not use the library: " +
                           std::string(ready->data.begin(), ready->data.end()));
            End();
            return false;
        }
        if (ready->kind != gbp_host::AnswerKind::Ready) {
            Say(trace, "the library host answered out of turn; it was ended");
            End();
            return false;
        }
        Say(trace, "library host " + program + " (process " + std::to_string(pid_) +
                       ") ready under Wine in " + std::to_string(MsSince(start)) + " ms with " +
                       library);
        return true;
    }

    // Makes one call; its answer, or none when the host failed it (the trace
    // says why, and the host is ended).
    std::optional<gbp_host::Answer> Call(const gbp_host::Request& request, const char* name,
                                         const Trace& trace) {
        const int limit = CallLimitMs();
        const auto deadline = Clock::now() + std::chrono::milliseconds(limit);
        const std::vector<std::uint8_t> bytes = gbp_host::Encode(request);
        std::size_t done = 0;
        while (done < bytes.size()) {
            pollfd p{toHost_, POLLOUT, 0};
            const int ready = poll(&p, 1, 50);
            if (ready < 0 && errno != EINTR) {
                return Lost(std::string("cannot write to it: ") + std::strerror(errno), trace);
            }
            if (ready > 0) {
                const ssize_t n =
                    WriteWithoutSigpipe(toHost_, bytes.data() + done, bytes.size() - done);
                if (n < 0 && errno != EINTR && errno != EAGAIN) {
                    const std::string how = Ended();
                    return Lost(std::string("it ended in ") + name + " (" + how + ")", trace);
                }
                done += n > 0 ? static_cast<std::size_t>(n) : 0;
            }
            if (Clock::now() >= deadline) {
                return TimedOut(name, limit, trace);
            }
        }
        return Receive(deadline, name, trace, limit);
    }

    // Ends the host: its input closed, so it ends by itself; killed when it
    // has not after a moment.
    void End() {
        if (toHost_ >= 0) {
            close(toHost_);
            toHost_ = -1;
        }
        if (pid_ > 0) {
            if (!WaitUntil(pid_, Clock::now() + std::chrono::milliseconds(1000))) {
                kill(pid_, SIGKILL);
                waitpid(pid_, nullptr, 0);
            }
            pid_ = -1;
        }
        if (fromHost_ >= 0) {
            close(fromHost_);
            fromHost_ = -1;
        }
        if (errors_ >= 0) {
            close(errors_);
            errors_ = -1;
        }
    }

private:
    // How the host ended, with the last lines Wine wrote; kills it first when
    // it has not ended.
    std::string Ended() {
        std::optional<int> status = exitStatus_;
        if (pid_ > 0) {
            status = WaitUntil(pid_, Clock::now() + std::chrono::milliseconds(500));
            if (!status) {
                kill(pid_, SIGKILL);
                waitpid(pid_, nullptr, 0);
            }
            pid_ = -1;
        }
        const std::string how =
            status ? HowItEnded(*status) : "it did not end by itself and was killed";
        const std::string said = errors_ >= 0 ? LastLines(errors_, 3) : "";
        return how + (said.empty() ? "" : "; it said: " + said);
    }

    std::nullopt_t Lost(const std::string& why, const Trace& trace) {
        Say(trace, "the library host failed: " + why);
        End();
        return std::nullopt;
    }

    std::nullopt_t TimedOut(const char* name, int limit, const Trace& trace) {
        Say(trace, std::string("the phone library did not return from ") + name + " within " +
                       std::to_string(limit) +
                       " ms (GBP_HOST_TIMEOUT_MS); the library host was ended");
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
        End();
        return std::nullopt;
    }

    // Reads `size` bytes by the deadline: 1 done, 0 the host ended (or broke
    // the pipe), -1 the deadline passed.
    int ReadAll(std::uint8_t* data, std::size_t size, Clock::time_point deadline) {
        while (size > 0) {
            pollfd p{fromHost_, POLLIN, 0};
            const int ready = poll(&p, 1, 50);
            if (ready < 0 && errno != EINTR) {
                return 0;
            }
            if (ready > 0) {
                const ssize_t n = read(fromHost_, data, size);
                if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) {
                    return 0;
                }
                if (n > 0) {
                    data += n;
                    size -= static_cast<std::size_t>(n);
                    continue;
                }
            }
            // Wine's services may hold the pipe open after the host has gone,
            // so its end shows in its status rather than on the pipe.
            int status = 0;
            if (pid_ > 0 && waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                exitStatus_ = status;
                return 0;
            }
            if (Clock::now() >= deadline) {
                return -1;
            }
        }
        return 1;
    }

    // The answer to a call (or, `starting`, the host's Ready) by the deadline;
    // none when the host failed it.
    std::optional<gbp_host::Answer> Receive(Clock::time_point deadline, const std::string& name,
                                            const Trace& trace, int limit, bool starting = false) {
        exitStatus_.reset();
        std::uint8_t head[4] = {};
        int got = ReadAll(head, sizeof head, deadline);
        std::optional<std::uint32_t> length;
        if (got == 1) {
            length = gbp_host::BodyLength(head);
            if (!length) {
                return Lost("it answered out of turn", trace);
            }
        }
        std::vector<std::uint8_t> body(length.value_or(0));
        if (got == 1) {
            got = ReadAll(body.data(), body.size(), deadline);
        }
        if (got == -1) {
            if (starting) {
                return Lost("it was not ready within " + std::to_string(StartLimitMs) + " ms",
                            trace);
            }
            return TimedOut(name.c_str(), limit, trace);
        }
        if (got == 0) {
            Say(trace, "the library host ended in the middle of " + name + " (" + Ended() + ")");
            End();
            return std::nullopt;
        }
        std::optional<gbp_host::Answer> answer = gbp_host::DecodeAnswer(body);
        if (!answer) {
            return Lost("it answered out of turn", trace);
        }
        return answer;
    }

    pid_t pid_ = -1;
    int toHost_ = -1;
    int fromHost_ = -1;
    int errors_ = -1;
    std::optional<int> exitStatus_;
    std::string library_;
};

class HostedLibrary final : public NamedLibrary {
public:
    // Asked at every InitGBPMode: the path the user named.
    std::string path;

    std::int32_t InitGBPMode(std::uint8_t port, const Trace& trace) override {
        Say(trace, "phone library " + path + " named (" +
                       (Env("GBP_LIBRARY").empty() ? "the file in the configuration folder"
                                                   : "GBP_LIBRARY") +
                       "): its calls go to it under Wine");
        if (!host_.Running() || host_.Library() != path) {
            host_.End();
            if (!StartHost(trace)) {
                return GBP_PORT_ERROR;
            }
        }
        if (!MapComPort(prefix_, port, trace)) {
            return GBP_PORT_ERROR;
        }
        gbp_host::Request request;
        request.function = gbp_host::Function::InitGBPMode;
        request.first = port;
        return Result(host_.Call(request, "InitGBPMode", trace), GBP_PORT_ERROR);
    }

    void EndGBPMode(const Trace& trace) override {
        if (!host_.Running()) {
            return;
        }
        gbp_host::Request request;
        request.function = gbp_host::Function::EndGBPMode;
        host_.Call(request, "EndGBPMode", trace);
    }

    std::int32_t ClearNVMFile(std::uint8_t first, std::uint8_t second,
                              const Trace& trace) override {
        if (!host_.Running()) {
            return GBP_NOT_OPEN;
        }
        gbp_host::Request request;
        request.function = gbp_host::Function::ClearNVMFile;
        request.first = first;
        request.second = second;
        return Result(host_.Call(request, "ClearNVMFile", trace), GBP_LINE_ERROR);
    }

    std::int32_t ReadNVMFile(std::uint8_t first, std::uint8_t second, std::uint8_t* data,
                             std::size_t capacity, std::int32_t fourth,
                             const Trace& trace) override {
        if (!host_.Running()) {
            return GBP_NOT_OPEN;
        }
        const std::size_t size = std::min(capacity, gbp_host::ReadCapacity);
        gbp_host::Request request;
        request.function = gbp_host::Function::ReadNVMFile;
        request.first = first;
        request.second = second;
        request.number = fourth;
        request.data.assign(gbp_host::ReadCapacity, 0);
        std::copy(data, data + size, request.data.begin());
        const std::optional<gbp_host::Answer> answer = host_.Call(request, "ReadNVMFile", trace);
        if (answer) {
            // However much the host sends, the caller's buffer gets no more
            // than it holds.
            std::copy_n(answer->data.begin(), std::min(size, answer->data.size()), data);
        }
        return Result(answer, GBP_LINE_ERROR);
    }

    std::int32_t WriteNVMFile(std::uint8_t first, std::uint8_t second, const std::uint8_t* data,
                              std::int32_t length, const Trace& trace) override {
        if (!host_.Running()) {
            return GBP_NOT_OPEN;
        }
        gbp_host::Request request;
        request.function = gbp_host::Function::WriteNVMFile;
        request.first = first;
        request.second = second;
        request.number = length;
        if (length > 0) {
            request.data.assign(data, data + length);
        }
        return Result(host_.Call(request, "WriteNVMFile", trace), GBP_LINE_ERROR);
    }

private:
    static std::int32_t Result(const std::optional<gbp_host::Answer>& answer, std::int32_t failed) {
        if (!answer || answer->kind != gbp_host::AnswerKind::Returned) {
            return failed;
        }
        return answer->result;
    }

    bool StartHost(const Trace& trace) {
        // What can be told without Wine first.
        const std::string problem = CheckFile(path);
        if (!problem.empty()) {
            Say(trace, problem);
            return false;
        }
        const std::string wine = OnPath("wine");
        if (wine.empty()) {
            Say(trace,
                "Wine is not installed (no wine on the PATH); a Windows phone library runs "
                "only under Wine");
            Say(trace, WineHint);
            return false;
        }
        prefix_ = PrefixFolder();
        if (prefix_.empty()) {
            Say(trace, "no home folder for Velmoran's Wine folder");
            return false;
        }
        if (!PreparePrefix(wine, prefix_, trace)) {
            return false;
        }
        if (!host_.Start(wine, prefix_, path, trace)) {
            Say(trace, WineHint);
            return false;
        }
        return true;
    }

    Host host_;
    std::string prefix_;
};

// The one for the program's life; its host ends with the program.
HostedLibrary hosted;

}  // namespace

NamedLibrary* LibraryNamedByUser() {
    const std::optional<std::string> path = NamedPath();
    if (!path) {
        return nullptr;
    }
    hosted.path = *path;
    return &hosted;
}

}  // namespace gbp
