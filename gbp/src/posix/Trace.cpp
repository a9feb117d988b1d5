// Where the trace goes on POSIX systems, and what a failure to use a port was
// (System.h).
#include "gbp/src/System.h"
#include "gbp/src/posix/Descriptor.h"
#include "gbp/src/posix/Posix.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace gbp {

namespace {

// SIGPIPE held back for this thread while `write` runs; one the write raised
// is taken back, one that was already waiting stays for the host.
template <typename Write>
ssize_t WithoutSigpipe(Write write) {
    sigset_t pipeSet;
    sigemptyset(&pipeSet);
    sigaddset(&pipeSet, SIGPIPE);
    sigset_t old;
    if (pthread_sigmask(SIG_BLOCK, &pipeSet, &old) != 0) {
        return -1;
    }
    sigset_t pending;
    sigemptyset(&pending);
    sigpending(&pending);
    const bool wasPending = sigismember(&pending, SIGPIPE) == 1;
    const ssize_t written = write();
    const int savedErrno = errno;
    if (written < 0 && savedErrno == EPIPE && !wasPending) {
        const timespec zero{0, 0};
        while (sigtimedwait(&pipeSet, nullptr, &zero) < 0 && errno == EINTR) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    errno = savedErrno;
    return written;
}

// Standard error as a descriptor the trace may write to without waiting.
// O_NONBLOCK belongs to the open file description, which the host shares, so
// it is not ours to set: a pipe or a terminal is opened afresh through
// /proc/self/fd/2 with O_NONBLOCK, a description of the trace's own on the
// same pipe or terminal. A file or another device never makes a writer wait
// for a reader, and a socket is written with MSG_DONTWAIT. Where /proc is not
// there, poll() must find room first.
class Output {
public:
    Output() {
        struct stat st {};
        if (fstat(STDERR_FILENO, &st) != 0) {
            usable_ = false;
            return;
        }
        socket_ = S_ISSOCK(st.st_mode);
        if (S_ISFIFO(st.st_mode) || isatty(STDERR_FILENO) == 1) {
            own_.Reset(open("/proc/self/fd/2", O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
            // A pipe whose reader has gone cannot be opened again (ENXIO).
            usable_ = own_.Valid() || errno != ENXIO;
            pollFirst_ = !own_.Valid();
        }
    }
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    bool Write(std::string_view text) {
        while (usable_ && !text.empty()) {
            if (pollFirst_) {
                pollfd p{STDERR_FILENO, POLLOUT, 0};
                if (poll(&p, 1, 0) != 1 || (p.revents & POLLOUT) == 0) {
                    return false;
                }
            }
            const ssize_t n = WithoutSigpipe([&] {
                if (socket_) {
                    return send(STDERR_FILENO, text.data(), text.size(),
                                MSG_DONTWAIT | MSG_NOSIGNAL);
                }
                return write(own_.Valid() ? own_.Get() : STDERR_FILENO, text.data(), text.size());
            });
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                return false;
            }
            text.remove_prefix(static_cast<std::size_t>(n));
        }
        return usable_;
    }

private:
    Descriptor own_;
    bool usable_ = true;
    bool socket_ = false;
    bool pollFirst_ = false;
};

}  // namespace

ssize_t WriteWithoutSigpipe(int fd, const void* data, std::size_t size) {
    return WithoutSigpipe([&] { return write(fd, data, size); });
}

bool WriteTraceLine(std::string_view line) {
    Output output;
    return output.Write(line);
}

namespace {

// The name of the group that owns `path`; empty when unknown.
std::string GroupOf(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
        return {};
    }
    const long size = sysconf(_SC_GETGR_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    group entry{};
    group* found = nullptr;
    if (getgrgid_r(st.st_gid, &entry, buffer.data(), buffer.size(), &found) != 0 ||
        found == nullptr) {
        return {};
    }
    return found->gr_name;
}

}  // namespace

OpenFailureCause CauseOfOpenFailure(const std::string& path, const OpenFailure& failure) {
    OpenFailureCause cause;
    const std::string step = failure.step;
    cause.stage = step == "open"        ? OpenFailureCause::Stage::Open
                  : step == "tcgetattr" ? OpenFailureCause::Stage::Probe
                                        : OpenFailureCause::Stage::Settings;
    cause.reason = std::strerror(failure.error);
    if (failure.error == EACCES) {
        cause.hint = OpenFailureCause::Hint::SerialGroup;
        cause.group = GroupOf(path);
    }
    return cause;
}

}  // namespace gbp
