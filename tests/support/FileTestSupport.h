// Scratch folders, whole-file helpers, a way to run a step in a child process
// (for resource limits, an unprivileged user or a simulated kill) and a real
// FAT file system, for the file routine tests and the window's file tests.
#pragma once

#include "platform/FileRoutines.h"
#include "tests/support/Errors.h"
#include "tests/support/TempFiles.h"

#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <exception>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <grp.h>
#include <iterator>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <optional>
#include <pwd.h>
#include <sched.h>
#include <set>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace filetest {

inline mode_t ModeOf(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        throw std::runtime_error("cannot stat " + path);
    }
    return st.st_mode & 07777;
}

// Descriptors this process has open.
inline int OpenDescriptors() {
    int n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
        ++n;
    }
    return n;
}

// In a child process only: files may grow to MaxBytes at most, and a write past
// that fails instead of ending the process.
inline void LimitFileSize(rlim_t maxBytes) {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{maxBytes, maxBytes};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) {
        throw std::runtime_error("setrlimit failed");
    }
}

// In a child process only: runs Step with no free file descriptor and returns
// the message of its error. A sanitizer runtime needs a descriptor to check an
// object of a type it has not met before, so the error type is met once first
// and the limit is lifted before the error is looked at.
inline std::string ErrorMessageWithoutFreeDescriptors(const std::function<void()>& step) {
    ErrorMessage([] { throw EInOutError("", 0); });
    rlimit saved{};
    ::getrlimit(RLIMIT_NOFILE, &saved);
    rlimit none = saved;
    none.rlim_cur = 0;
    if (::setrlimit(RLIMIT_NOFILE, &none) != 0) {
        throw std::runtime_error("setrlimit failed");
    }
    std::exception_ptr error;
    try {
        step();
    } catch (...) {
        error = std::current_exception();
    }
    ::setrlimit(RLIMIT_NOFILE, &saved);
    return ErrorMessage([&] {
        if (error) {
            std::rethrow_exception(error);
        }
    });
}

// In a child process only: the process is killed (SIGSYS) the moment it asks
// to rename a file, so that a test sees what a program stopped just before its
// rename leaves behind, without any hook in the program.
inline void KillAtRename() {
    std::vector<long> calls = {SYS_renameat, SYS_renameat2};
#ifdef SYS_rename
    calls.push_back(SYS_rename);
#endif
    const auto count = static_cast<unsigned char>(calls.size());
    std::vector<sock_filter> program;
    program.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)));
    for (unsigned char i = 0; i < count; ++i) {  // to the kill at the end when it matches
        program.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<unsigned>(calls[i]),
                                   static_cast<unsigned char>(count - i), 0));
    }
    program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS));
    const sock_fprog filter{static_cast<unsigned short>(program.size()), program.data()};
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
        ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) != 0) {
        throw std::runtime_error("cannot set up the kill at rename");
    }
}

struct ChildResult {
    bool exited = false;  // ended through _exit, not by a signal
    int status = -1;      // its exit status
    std::string output;   // what the step returned
};

// Runs Step in a child process and hands back the string it returns; an
// exception escaping Step is returned as its message. The child never returns
// into the test framework.
inline ChildResult RunInChild(const std::function<std::string()>& step) {
    int fds[2];
    if (::pipe(fds) != 0) {
        throw std::runtime_error("pipe failed");
    }
    const pid_t pid = ::fork();
    if (pid < 0) {
        throw std::runtime_error("fork failed");
    }
    if (pid == 0) {
        ::close(fds[0]);
        std::string out;
        try {
            out = step();
        } catch (const std::exception& e) {
            out = e.what();
        } catch (...) {
            out = "unknown exception";
        }
        const char* p = out.data();
        std::size_t left = out.size();
        while (left > 0) {
            const ssize_t n = ::write(fds[1], p, left);
            if (n <= 0) {
                break;
            }
            p += n;
            left -= static_cast<std::size_t>(n);
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    ChildResult result;
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(fds[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        result.output.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    result.exited = WIFEXITED(status);
    result.status = result.exited ? WEXITSTATUS(status) : -1;
    return result;
}

// --- An unprivileged user ------------------------------------------------------

// Root is not stopped by permission bits, so permission cases run their subject
// as this system user, which scripts/setup creates when run as root. A test
// run by anyone else is unprivileged already and runs the subject as itself.
inline constexpr const char* TestUserName = "velmoran-test";

struct Account {
    uid_t uid;
    gid_t gid;
};

// The account permission cases run as: the test user when running as root,
// else this process's own; none when running as root without the test user.
inline std::optional<Account> UnprivilegedAccount() {
    if (::geteuid() != 0) {
        return Account{::geteuid(), ::getegid()};
    }
    if (const passwd* pw = ::getpwnam(TestUserName)) {
        return Account{pw->pw_uid, pw->pw_gid};
    }
    return std::nullopt;
}

// Why permission cases cannot run here, "" when they can.
inline std::string NoUnprivilegedUserReason() {
    if (UnprivilegedAccount()) {
        return "";
    }
    return std::string("running as root without the system user ") + TestUserName +
           ", so permission cases cannot run: run scripts/setup as root to create it";
}

// True on a continuous-integration run, where a case that cannot run is a
// failure, not a skip.
inline bool OnCi() {
    const char* ci = std::getenv("CI");
    return ci != nullptr && std::string(ci) == "true";
}

// What a case needs and this machine lacks; nothing lacks when the reason is
// empty. What scripts/setup provides (a package, the test user) must be there
// on a CI run, which has run it, so lacking it there fails the case; what only
// the machine can give (a device) makes the case skip everywhere.
struct Lack {
    std::string reason;
    bool setupProvidesIt = true;
};

inline Lack UnprivilegedUserLack() {
    return {NoUnprivilegedUserReason()};
}

// Skips the case with the reason for What (a Lack), or fails it where the lack
// should not be.
#define SKIP_UNLESS_AVAILABLE(What)                          \
    do {                                                     \
        const ::filetest::Lack lack_ = (What);               \
        if (!lack_.reason.empty()) {                         \
            if (lack_.setupProvidesIt && ::filetest::OnCi()) \
                FAIL() << lack_.reason;                      \
            GTEST_SKIP() << lack_.reason;                    \
        }                                                    \
    } while (false)

// In a child process only: becomes the account for good (no supplementary
// groups, its group, its user). System calls only, so a child may call it
// between fork and exec; false when a step failed.
inline bool BecomeUnprivileged(const Account& account) noexcept {
    return ::setgroups(0, nullptr) == 0 &&
           ::setresgid(account.gid, account.gid, account.gid) == 0 &&
           ::setresuid(account.uid, account.uid, account.uid) == 0 && ::geteuid() != 0;
}

// In a child process only: becomes the unprivileged account for good.
inline void BecomeUnprivileged() {
    if (::geteuid() != 0) {
        return;
    }
    const std::optional<Account> account = UnprivilegedAccount();
    if (!account) {
        throw std::runtime_error(NoUnprivilegedUserReason());
    }
    if (!BecomeUnprivileged(*account)) {
        throw std::runtime_error("cannot become the unprivileged user");
    }
}

// Hands path (a file or folder) to the unprivileged account, with mode.
inline void GiveToUnprivileged(const std::string& path, mode_t mode) {
    const std::optional<Account> account = UnprivilegedAccount();
    if (!account) {
        throw std::runtime_error(NoUnprivilegedUserReason());
    }
    if (::chown(path.c_str(), account->uid, account->gid) != 0 ||
        ::chmod(path.c_str(), mode) != 0) {
        throw std::runtime_error("cannot hand over " + path);
    }
}

// --- A small tmpfs -------------------------------------------------------------

// Writes to path until the file system is full, so that any further block
// needs space that is not there.
inline void FillUp(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        throw std::runtime_error("cannot create " + path);
    }
    const std::vector<char> block(4096, 'f');
    for (std::size_t size = block.size(); size > 0;) {
        if (::write(fd, block.data(), size) < 0) {
            size /= 2;  // the last pieces, down to single bytes
        }
    }
    ::close(fd);
}

// A tmpfs of a given size, for a disk that fills up. It is mounted in a mount
// namespace of this test process's own, so it is gone when the process ends,
// however it ends; the destructor unmounts it before that. Mounting needs root:
// CI runs the tests as root, elsewhere these cases skip and say why.
class TmpfsMount {
public:
    // Why a tmpfs cannot be mounted here, "" when it can.
    static Lack Unavailable() {
        if (::geteuid() != 0) {
            return {
                "mounting a small tmpfs needs root (CI runs the tests as root), so the "
                "full-disk cases cannot run",
                false};
        }
        const ChildResult probe = RunInChild([] {
            TempFolder point;
            if (::unshare(CLONE_NEWNS) != 0 ||
                ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                ::mount("velmoran", point.path().c_str(), "tmpfs", 0, "size=64k") != 0) {
                return std::string(std::strerror(errno));
            }
            ::umount2(point.path().c_str(), MNT_DETACH);
            return std::string("mounted");
        });
        if (probe.output != "mounted") {
            return {"this machine does not let root mount a tmpfs here (" + probe.output +
                        "), so the full-disk cases cannot run",
                    false};
        }
        return {};
    }

    // size as mount takes it, for example "256k"; flags as mount(2) takes them,
    // for example MS_NOSYMFOLLOW.
    explicit TmpfsMount(const std::string& size, unsigned long flags = 0) {
        ::chmod(dir_.path().c_str(), 0755);  // the test user reaches the mount
        point_ = dir_ / "mnt";
        if (::mkdir(point_.c_str(), 0755) != 0) {
            throw std::runtime_error("cannot make the mount point");
        }
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            throw std::runtime_error("cannot have a mount namespace of its own");
        }
        const std::string options = "size=" + size + ",mode=0755";
        if (::mount("velmoran", point_.c_str(), "tmpfs", flags, options.c_str()) != 0) {
            throw std::runtime_error("cannot mount a tmpfs");
        }
    }
    ~TmpfsMount() { ::umount2(point_.c_str(), MNT_DETACH); }
    TmpfsMount(const TmpfsMount&) = delete;
    TmpfsMount& operator=(const TmpfsMount&) = delete;

    const std::string& path() const { return point_; }
    std::string operator/(const std::string& name) const { return point_ + "/" + name; }

private:
    TempFolder dir_;
    std::string point_;
};

// --- A FAT file system -------------------------------------------------------

// Runs a program to its end with its output discarded; its exit status, or -1.
inline int RunQuietly(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        return -1;
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline bool OnPath(const std::string& program) {
    return RunQuietly({"sh", "-c", "command -v " + program}) == 0;
}

// Whether Folder is a mount point of this process's mount namespace.
inline bool IsMountPoint(const std::string& folder) {
    std::ifstream mounts("/proc/self/mountinfo");
    std::string line;
    while (std::getline(mounts, line)) {
        std::istringstream fields(line);
        std::string id, parent, device, root, point;
        fields >> id >> parent >> device >> root >> point;
        if (point == folder) {
            return true;
        }
    }
    return false;
}

// A small FAT file system, as on a USB stick or an SD card: an image made with
// mkfs.vfat and mounted with fusefat, which refuses to change owners and
// permission bits. fusefat runs in the foreground as a child of the test and
// ends with it, so a test that dies leaves no mount behind; the destructor
// unmounts it.
class FatMount {
public:
    // Why a FAT file system cannot be mounted here, "" when it can.
    static Lack Unavailable() {
        if (::access("/dev/fuse", R_OK | W_OK) != 0) {
            return {
                "/dev/fuse is missing or not usable, so no FUSE file system can be mounted "
                "here and the FAT cases cannot run",
                false};
        }
        for (const char* tool : {"mkfs.vfat", "fusefat", "fusermount"}) {
            if (!OnPath(tool)) {
                return {std::string(tool) +
                        " is not installed (packages dosfstools, fusefat, fuse): run scripts/setup "
                        "as root"};
            }
        }
        return {};
    }

    FatMount() {
        image_ = dir_ / "fat.img";
        point_ = dir_ / "mnt";
        if (::mkdir(point_.c_str(), 0755) != 0) {
            throw std::runtime_error("cannot make the mount point");
        }
        if (RunQuietly({"truncate", "-s", "8M", image_}) != 0 ||
            RunQuietly({"mkfs.vfat", image_}) != 0) {
            throw std::runtime_error("cannot make the FAT image");
        }
        std::vector<std::string> args = {"fusefat", "-f",           "-o",   "rw+",
                                         "-o",      "auto_unmount", image_, point_};
        std::vector<char*> argv;
        for (std::string& a : args) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        const int quiet = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        pid_ = ::fork();
        if (pid_ == 0) {
            // Ends with the test, whatever ends it; the mount goes with it.
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            ::dup2(quiet, 1);
            ::dup2(quiet, 2);
            ::execvp(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(quiet);
        if (pid_ < 0) {
            throw std::runtime_error("fork failed");
        }
        for (int i = 0; i < 500 && !IsMountPoint(point_); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (!IsMountPoint(point_)) {
            Stop();
            throw std::runtime_error("fusefat did not mount the FAT image");
        }
    }
    ~FatMount() { Stop(); }
    FatMount(const FatMount&) = delete;
    FatMount& operator=(const FatMount&) = delete;

    const std::string& path() const { return point_; }
    std::string operator/(const std::string& name) const { return point_ + "/" + name; }

private:
    void Stop() {
        if (pid_ <= 0) {
            return;
        }
        if (IsMountPoint(point_) && RunQuietly({"fusermount", "-u", point_}) != 0) {
            RunQuietly({"fusermount", "-u", "-z", point_});
        }
        int status = 0;
        for (int i = 0; i < 500; ++i) {
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
    }

    TempFolder dir_;
    std::string image_;
    std::string point_;
    pid_t pid_ = -1;
};

}  // namespace filetest
