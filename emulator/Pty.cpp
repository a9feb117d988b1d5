/*
 * Opens a pseudo-terminal for the emulator and manages the --link symlink. OpenPty makes the
 * master non-blocking and close-on-exec, then opens the device side once, only to set raw mode.
 * MakeLink replaces nothing but a symlink, and RemoveLink unlinks only a link that still names the
 * device.
 */
#include "emulator/Pty.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace emulator {

std::optional<Pty> OpenPty() {
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0) {
        return std::nullopt;
    }
    char name[256];
    if (grantpt(master) != 0 || unlockpt(master) != 0 ||
        ptsname_r(master, name, sizeof name) != 0) {
        // errno is kept across close so the caller sees the failing call's error.
        const int saved = errno;
        close(master);
        errno = saved;
        return std::nullopt;
    }
    fcntl(master, F_SETFD, FD_CLOEXEC);
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    // Raw mode on the device side from the start; the library sets it again.
    const int slave = open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    // If the device side cannot be opened or set, the pseudo-terminal is still returned.
    if (slave >= 0) {
        termios tio{};
        if (tcgetattr(slave, &tio) == 0) {
            cfmakeraw(&tio);
            tcsetattr(slave, TCSANOW, &tio);
        }
        close(slave);
    }
    return Pty{master, name};
}

std::optional<std::string> MakeLink(const std::string& link, const std::string& device) {
    struct stat st {};
    // lstat looks at the link itself, so a dangling old symlink is replaced too.
    if (lstat(link.c_str(), &st) == 0) {
        if (!S_ISLNK(st.st_mode)) {
            return link + " exists and is not a symlink";
        }
        unlink(link.c_str());
    }
    if (symlink(device.c_str(), link.c_str()) != 0) {
        return std::string("symlink: ") + std::strerror(errno);
    }
    return std::nullopt;
}

void RemoveLink(const std::string& link, const std::string& device) {
    char target[512];
    // readlink does not terminate the text, so the length n builds the string.
    const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
    if (n > 0 && std::string(target, static_cast<std::size_t>(n)) == device) {
        unlink(link.c_str());
    }
}

}  // namespace emulator
