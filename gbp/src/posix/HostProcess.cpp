/*
 * Starts the library host under Wine and runs calls through it, together with the helpers that
 * build its command line, environment and COM port links. Host::Start spawns wine with the host
 * program and the library's Windows path. It wires two pipes into a HostChannel and sends the
 * host's standard error into an unlinked scratch file, then waits for a Ready answer whose version
 * matches ProtocolVersion. Host::Call sends one request and waits for its answer under one
 * deadline, and Finish turns every outcome but Done into a trace line and ends the host.
 * StillThere reaps the process without blocking and keeps its exit status for Ended to report.
 */
#include "gbp/src/posix/HostProcess.h"

#include "gbp/check/LibraryCheck.h"
#include "gbp/src/posix/Posix.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// The process's own environment, which WineEnvironment walks entry by entry.
extern char** environ;

namespace gbp {

namespace {

// The host's start: Wine may have to start its server and services first.
constexpr int StartLimitMs = 60000;

// The time limit of one call: GBP_HOST_TIMEOUT_MS when a whole number in
// 1..3600000, else 60000.
int CallLimitMs() {
    // Examples: "1500" gives 1500. "1500ms" leaves end at 'm', and "0" or "4000000" fall outside
    // the range, so each of these gives 60000. An empty text is tested first, so the null `end` is
    // never read.
    const std::string text = Env("GBP_HOST_TIMEOUT_MS");
    char* end = nullptr;
    const long value = text.empty() ? 0 : std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || value < 1 || value > 3600000) {
        return 60000;
    }
    return static_cast<int>(value);
}

// A Linux path as Wine shows it: the root is drive Z:.
std::string WindowsPath(const std::string& path) {
    std::string out = "Z:" + path;
    std::replace(out.begin(), out.end(), '/', '\\');
    return out;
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
    // dladdr on a function of this very file names the shared object that holds it; when that
    // fails, only the bare file name is returned.
    if (dladdr(reinterpret_cast<void*>(&HostProgram), &info) == 0 || info.dli_fname == nullptr) {
        return "velmoran-gbp-host.exe";
    }
    std::string folder = info.dli_fname;
    const std::size_t slash = folder.rfind('/');
    // A loaded file name with no slash in it means the current folder.
    folder = slash == std::string::npos ? "." : folder.substr(0, slash);
    return folder + "/velmoran-gbp-host.exe";
}

// Ends the process at once and collects it.
void Kill(pid_t pid) {
    // SIGKILL cannot be caught or ignored, so the blocking waitpid returns once the process is
    // gone and leaves no zombie behind.
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

}  // namespace

const char* const WineHint =
    "hint: Windows phone libraries are 32-bit: Wine's 32-bit half must be installed "
    "(Debian: dpkg --add-architecture i386, apt update, apt install wine wine32)";

// Every trace line in this file goes through here, so with an empty trace they are all dropped.
void Say(const HostTrace& trace, const std::string& line) {
    if (trace) {
        trace(line);
    }
}

long long MsSince(HostClock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(HostClock::now() - start).count();
}

std::string Env(const char* name) {
    return EnvironmentValue(name).value_or("");
}

// A relative path is made whole from the current folder; an empty path, or one that absolute()
// fails on, comes back unchanged.
std::string Whole(const std::string& path) {
    std::error_code error;
    const std::filesystem::path whole = std::filesystem::absolute(path, error);
    return path.empty() || error ? path : whole.string();
}

// A non-empty GBP_LIBRARY wins and is made whole without any check. Otherwise the library is
// GBP.DLL in the user's config folder, taken when any entry of that name exists (lstat, so a
// dangling link also counts) and left for CheckLibraryFile to judge.
std::optional<std::string> NamedLibraryPath() {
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

// Returns an empty string when the file may be used, else one sentence saying why. stat follows
// links, so a link is judged by its target.
std::string CheckLibraryFile(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
        return "The phone library " + path + " cannot be used: " + std::strerror(errno);
    }
    if (!S_ISREG(st.st_mode)) {
        return "The phone library " + path + " is not a file";
    }
    // A file that could not be opened reads as empty, which is why is_open is tested after the
    // read.
    std::ifstream in(path, std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                          std::istreambuf_iterator<char>()};
    if (!in.is_open()) {
        return "The phone library " + path + " cannot be read";
    }
    const std::string reason = gbp_check::Reason(gbp_check::CheckLibrary(bytes));
    return reason.empty() ? "" : "The phone library " + path + " " + reason;
}

// Searches PATH for a regular, executable file of that name, and the first match wins. Empty
// entries are skipped rather than taken as the current folder, so "/usr/bin::/bin" tries /usr/bin
// and then /bin. An empty PATH finds nothing.
std::string OnPath(const std::string& name) {
    const std::string path = Env("PATH");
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

// Copies the process's environment but drops the four Wine settings, which are set below with this
// library's values. It also drops GBP_COM1 to GBP_COM6, and DISPLAY and WAYLAND_DISPLAY when
// withoutDisplay is set. `extra` comes last.
std::vector<std::string> WineEnvironment(const std::string& prefix,
                                         const std::vector<std::string>& extra,
                                         bool withoutDisplay) {
    std::vector<std::string> out;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        const std::string text = *entry;
        const std::string name = text.substr(0, text.find('='));
        // Example: "GBP_COM4" has eight characters and a digit from 1 to 6, so it is dropped;
        // "GBP_COM7" and "GBP_COM10" are passed on.
        const bool comPort =
            name.size() == 8 && name.rfind("GBP_COM", 0) == 0 && name[7] >= '1' && name[7] <= '6';
        const bool display = name == "DISPLAY" || name == "WAYLAND_DISPLAY";
        if (name != "WINEPREFIX" && name != "WINEDEBUG" && name != "WINEDLLOVERRIDES" &&
            name != "WINEARCH" && !comPort && !(withoutDisplay && display)) {
            out.push_back(text);
        }
    }
    out.push_back("WINEPREFIX=" + prefix);
    out.push_back("WINEDEBUG=-all");
    // In WINEDLLOVERRIDES, "=d" disables winemenubuilder.exe, mscoree and mshtml in the host's
    // Wine.
    out.push_back("WINEDLLOVERRIDES=winemenubuilder.exe,mscoree,mshtml=d");
    out.insert(out.end(), extra.begin(), extra.end());
    return out;
}

// Starts argv[0] by its exact path (posix_spawn does not search PATH) with the given environment
// and with in, out and err as its standard streams. Returns the pid, or -1 with errno set.
pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
            int in, int out, int err, SpawnOptions options) {
    // The pointers point into argv and environment, which outlive the posix_spawn call below.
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
    // dup2 clears close-on-exec on the copy, so the child keeps these streams even though the
    // pipes and the scratch file were made O_CLOEXEC.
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
    // Only SIGPIPE and SIGINT are put back to their defaults in the child; other ignored signals
    // stay ignored.
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGINT);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if (options.ownGroup) {
        // Group 0 makes the child the leader of a new process group named by its own pid.
        posix_spawnattr_setpgroup(&attributes, 0);
        flags |= POSIX_SPAWN_SETPGROUP;
    }
    posix_spawnattr_setflags(&attributes, flags);
    pid_t pid = -1;
    const int error =
        posix_spawn(&pid, argv[0].c_str(), &actions, &attributes, args.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (error != 0) {
        // posix_spawn returns its error instead of setting errno, so it is copied there for
        // callers that read errno.
        errno = error;
        return -1;
    }
    return pid;
}

// Returns the raw wait status once the process has been collected, or none at the deadline or when
// keepWaiting says stop; in that case the process may still be running.
std::optional<int> WaitUntil(pid_t pid, HostClock::time_point deadline,
                             const KeepWaiting& keepWaiting) {
    for (int round = 0;; ++round) {
        int status = 0;
        const pid_t done = waitpid(pid, &status, WNOHANG);
        // With ECHILD the status stays 0, which HowItEnded words as exit status 0.
        if (done == pid || (done < 0 && errno == ECHILD)) {
            return status;
        }
        if (HostClock::now() >= deadline) {
            return std::nullopt;
        }
        // Asked every 50 ms, the process looked at every 5.
        if (keepWaiting && round % 10 == 0 && !keepWaiting()) {
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Examples: exit(3) gives "exit status 3 (0x3)", and SIGKILL gives "killed by signal 9" followed
// by strsignal's words.
std::string HowItEnded(int status) {
    if (WIFSIGNALED(status)) {
        return "killed by signal " + std::to_string(WTERMSIG(status)) + " (" +
               strsignal(WTERMSIG(status)) + ")";
    }
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%X", static_cast<unsigned>(WEXITSTATUS(status)));
    return "exit status " + std::to_string(WEXITSTATUS(status)) + " (" + hex + ")";
}

std::string LastLines(int fd, std::size_t count) {
    std::string text;
    // Reads the scratch file from its start, since the host's writes have moved the shared offset
    // to the end.
    if (lseek(fd, 0, SEEK_SET) == 0) {
        char buffer[4096];
        ssize_t n = 0;
        while ((n = read(fd, buffer, sizeof buffer)) > 0) {
            text.append(buffer, static_cast<std::size_t>(n));
            // Only the last 64 KiB are kept, so memory stays bounded however much the host wrote.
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
        // Trailing carriage returns and spaces are stripped, and lines left empty are dropped.
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) {
            line.pop_back();
        }
        if (!line.empty()) {
            lines.push_back(line);
        }
        start = end + 1;
    }
    std::string out;
    // Example: five lines "a" to "e" with count 3 give "c / d / e".
    for (std::size_t i = lines.size() > count ? lines.size() - count : 0; i < lines.size(); ++i) {
        out += (out.empty() ? "" : " / ") + lines[i];
    }
    return out;
}

// Unlinked right after it is created, so the file has no name and goes away with its last
// descriptor. Spawn still gives it to the host as standard error.
Descriptor ScratchFile() {
    char name[] = "/tmp/velmoran-gbp-host-XXXXXX";
    Descriptor file(mkostemp(name, O_CLOEXEC));
    if (file.Valid()) {
        unlink(name);
    }
    return file;
}

// Points Wine's comN link at the device MapPort chose. It makes a temporary link beside it and
// renames that over the old one, so the link is replaced in one step and never missing in between.
bool MapComPort(const std::string& prefix, int port, const HostTrace& trace) {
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
    // A temporary link left by an earlier failure would make symlink fail, so it is removed first.
    unlink(fresh.c_str());
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
        // create_directories reports through error_code, so its value is put in errno for the
        // strerror below.
        errno = error.value();
    }
    // The checks stop at the first failure, so errno still holds that step's error.
    if (error || symlink(target.c_str(), fresh.c_str()) != 0 ||
        rename(fresh.c_str(), link.c_str()) != 0) {
        Say(trace, "cannot point " + link + " at " + target + ": " + std::strerror(errno));
        unlink(fresh.c_str());
        return false;
    }
    Say(trace, com + " is " + device.path + " (" + device.source + "), for Wine " + link);
    return true;
}

// The moved-from host is left with pid -1 and no channel, so its End or destructor touches nothing
// the new owner holds.
Host::Host(Host&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      channel_(std::move(other.channel_)),
      errors_(std::move(other.errors_)),
      exitStatus_(other.exitStatus_),
      library_(std::move(other.library_)) {
    // A moved-from optional still holds a value, so it is reset explicitly.
    other.channel_.reset();
}

Host& Host::operator=(Host&& other) noexcept {
    if (this != &other) {
        // The host this object held is ended before it takes over the other one.
        End();
        pid_ = std::exchange(other.pid_, -1);
        channel_ = std::move(other.channel_);
        other.channel_.reset();
        errors_ = std::move(other.errors_);
        exitStatus_ = other.exitStatus_;
        library_ = std::move(other.library_);
    }
    return *this;
}

bool Host::Start(const std::string& wine, const std::string& prefix, const std::string& library,
                 const HostTrace& trace, const KeepWaiting& keepWaiting) {
    // A host from an earlier Start is ended before a new one starts.
    End();
    const std::string program = HostProgram();
    if (access(program.c_str(), R_OK) != 0) {
        Say(trace, "the library host " + program + " cannot be used: " + std::strerror(errno));
        return false;
    }
    Descriptor hostInput;
    Descriptor toHost;
    Descriptor fromHost;
    Descriptor hostOutput;
    // hostInput and hostOutput are the child's ends, which Spawn duplicates into it; this
    // process's copies close when Start returns.
    if (!MakePipe(hostInput, toHost) || !MakePipe(fromHost, hostOutput)) {
        Say(trace, std::string("cannot make a pipe: ") + std::strerror(errno));
        return false;
    }
    errors_ = ScratchFile();
    // Without a scratch file the host's standard error goes to /dev/null. When there is one,
    // devnull holds -1 and is never used.
    Descriptor devnull(errors_.Valid() ? -1 : open("/dev/null", O_WRONLY | O_CLOEXEC));
    // Taken before the spawn, so the start limit also covers starting Wine itself.
    const auto start = HostClock::now();
    pid_ = Spawn({wine, program, WindowsPath(library)}, WineEnvironment(prefix), hostInput.Get(),
                 hostOutput.Get(), errors_.Valid() ? errors_.Get() : devnull.Get());
    // Saved at once, before End or the trace can change errno.
    const int spawnError = errno;
    library_ = library;
    if (pid_ <= 0) {
        Say(trace, "cannot start " + wine + ": " + std::strerror(spawnError));
        End();
        return false;
    }
    channel_.emplace(std::move(toHost), std::move(fromHost));
    std::optional<gbp_host::Answer> ready;
    // StillThere is the host check, so a host that exits before Ready ends the wait early instead
    // of using up the whole start limit.
    const HostChannel::Outcome outcome = channel_->Receive(
        ready, start + std::chrono::milliseconds(StartLimitMs), [this] { return StillThere(); },
        keepWaiting);
    // A timed-out start is worded here, because Finish would report a limit of 0 ms for it.
    if (outcome == HostChannel::Outcome::TimedOut) {
        Say(trace, "the library host failed: it was not ready within " +
                       std::to_string(StartLimitMs) + " ms");
        End(true);
        return false;
    }
    // Every other outcome goes through Finish, which ends the host unless the outcome is Done.
    ready = Finish(outcome, ready, "its start", 0, trace);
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
    // For a Ready answer, `result` carries the host's protocol version.
    if (ready->result != gbp_host::ProtocolVersion) {
        Say(trace, "the library host " + program + " speaks version " +
                       std::to_string(ready->result) + " of the host protocol, this libGBP.so " +
                       std::to_string(gbp_host::ProtocolVersion) +
                       ": it is from another build of Velmoran; it was ended");
        End();
        return false;
    }
    Say(trace, "library host " + program + " (process " + std::to_string(pid_) +
                   ") ready under Wine in " + std::to_string(MsSince(start)) + " ms with " +
                   library);
    return true;
}

std::optional<gbp_host::Answer> Host::Call(const gbp_host::Request& request,
                                           const HostTrace& trace) {
    // Read on every call, so a new GBP_HOST_TIMEOUT_MS applies from the next call on.
    const int limit = CallLimitMs();
    const auto deadline = HostClock::now() + std::chrono::milliseconds(limit);
    const std::string name = gbp_host::FunctionName(request.function);
    const auto there = [this] { return StillThere(); };
    // Cleared so that Ended reports only an exit seen during this call.
    exitStatus_.reset();
    // No keepWaiting: a call waits for its answer, the host's end or the deadline it shares with
    // the Receive below.
    HostChannel::Outcome outcome = channel_->Send(request, deadline, there, {});
    std::optional<gbp_host::Answer> answer;
    if (outcome == HostChannel::Outcome::Done) {
        outcome = channel_->Receive(answer, deadline, there, {});
    }
    return Finish(outcome, answer, name, limit, trace);
}

std::optional<gbp_host::Answer> Host::Finish(HostChannel::Outcome outcome,
                                             std::optional<gbp_host::Answer> answer,
                                             const std::string& name, int limitMs,
                                             const HostTrace& trace) {
    switch (outcome) {
        case HostChannel::Outcome::Done:
            return answer;
        case HostChannel::Outcome::Ended:
            // Ended runs before the End below, so it can still collect the status and read the
            // scratch file before End closes it.
            Say(trace, "the library host ended in the middle of " + name + " (" + Ended() + ")");
            break;
        case HostChannel::Outcome::Broken:
            Say(trace, "the library host failed: it answered out of turn");
            break;
        case HostChannel::Outcome::TimedOut:
            Say(trace, "the phone library did not return from " + name + " within " +
                           std::to_string(limitMs) +
                           " ms (GBP_HOST_TIMEOUT_MS); the library host was ended");
            // A timed-out or stopped host is killed at once rather than given End's one-second
            // wait.
            End(true);
            return std::nullopt;
        case HostChannel::Outcome::Stopped:
            Say(trace, "the library host's start was given up: the program is ending");
            End(true);
            return std::nullopt;
    }
    End();
    return std::nullopt;
}

bool Host::StillThere() {
    int status = 0;
    // Once collected, pid_ becomes -1, so no later waitpid or kill targets a process number the
    // system may have handed out again.
    if (pid_ > 0 && waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        exitStatus_ = status;
    }
    return pid_ > 0;
}

std::string Host::Ended() {
    // Starts from a status StillThere may already have collected.
    std::optional<int> status = exitStatus_;
    if (pid_ > 0) {
        // Gives the host up to 500 ms to finish exiting before it is killed.
        status = WaitUntil(pid_, HostClock::now() + std::chrono::milliseconds(500));
        if (!status) {
            Kill(pid_);
        }
        pid_ = -1;
    }
    const std::string how =
        status ? HowItEnded(*status) : "it did not end by itself and was killed";
    const std::string said = errors_.Valid() ? LastLines(errors_.Get(), 3) : "";
    return how + (said.empty() ? "" : "; it said: " + said);
}

// Closes the host's input first so it can end by itself, waits up to one second unless `now` is
// set, then kills it. Finally it drops the channel and the scratch file. A second call does
// nothing more, since pid_ is -1 and channel_ is empty by then.
void Host::End(bool now) {
    if (channel_) {
        channel_->CloseInput();
    }
    if (pid_ > 0) {
        if (now || !WaitUntil(pid_, HostClock::now() + std::chrono::milliseconds(1000))) {
            Kill(pid_);
        }
        pid_ = -1;
    }
    channel_.reset();
    errors_.Reset();
}

}  // namespace gbp
