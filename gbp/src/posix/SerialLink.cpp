// The serial line on POSIX systems (System.h): a real port or a pseudo-terminal
// in raw mode, non-blocking, every wait bounded by poll() and the deadline.
#include "gbp/src/System.h"
#include "gbp/src/posix/Descriptor.h"

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace gbp {

struct SerialLink::Device {
    Descriptor fd;
    // The device's settings before Open changed them.
    termios saved;
};

SerialLink::SerialLink(std::unique_ptr<Device> device) : device_(std::move(device)) {}

namespace {

// The termios speed of each of LineRates; 0 for another rate.
speed_t SpeedOf(int baud) {
    switch (baud) {
        case 9600:
            return B9600;
        case 19200:
            return B19200;
        case 38400:
            return B38400;
        case 57600:
            return B57600;
        case 115200:
            return B115200;
        case 230400:
            return B230400;
        case 460800:
            return B460800;
        case 921600:
            return B921600;
        default:
            return 0;
    }
}

// Milliseconds left until the deadline, for poll(): rounded up so a wait
// never ends just before it, and 0 once it has passed.
int MsUntil(Clock::time_point deadline) {
    const auto left = deadline - Clock::now();
    if (left <= Clock::duration::zero()) {
        return 0;
    }
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    return ms > 60000 ? 60000 : static_cast<int>(ms);
}

}  // namespace

std::unique_ptr<SerialLink> SerialLink::Open(const std::string& path, int baud,
                                             OpenFailure* failure) {
    // The device, closed when Open fails after opening it.
    Descriptor device;
    const auto fail = [&](const char* step) -> std::unique_ptr<SerialLink> {
        const int error = errno;
        device.Reset();
        if (failure != nullptr) {
            *failure = {step, error};
        }
        return nullptr;
    };
    const speed_t speed = SpeedOf(baud);
    if (speed == 0) {
        errno = EINVAL;
        return fail("baud");
    }
    do {
        device.Reset(open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    } while (!device.Valid() && errno == EINTR);
    if (!device.Valid()) {
        return fail("open");
    }
    const int fd = device.Get();
    termios saved{};
    if (tcgetattr(fd, &saved) != 0) {
        return fail("tcgetattr");
    }
    termios tio = saved;
    cfmakeraw(&tio);
    tio.c_cflag &= static_cast<tcflag_t>(~(PARENB | CSTOPB | CSIZE | CRTSCTS));
    tio.c_cflag |= CS8 | CLOCAL | CREAD;
    tio.c_iflag &= static_cast<tcflag_t>(~(IXON | IXOFF | IXANY));
    // VMIN 1: with O_NONBLOCK an empty line reads as EAGAIN, so a read of 0
    // bytes only ever means the far end hung up.
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    cfsetispeed(&tio, speed);
    cfsetospeed(&tio, speed);
    if (tcsetattr(fd, TCSANOW, &tio) != 0) {
        // tcsetattr may have made some of the changes before it failed.
        const int error = errno;
        tcsetattr(fd, TCSANOW, &saved);
        errno = error;
        return fail("tcsetattr");
    }
    // Whatever the line held from before this session is not for it.
    tcflush(fd, TCIOFLUSH);
    return std::unique_ptr<SerialLink>(
        new SerialLink(std::make_unique<Device>(Device{std::move(device), saved})));
}

SerialLink::~SerialLink() {
    // Drop unsent output so neither the settings nor close() wait for a stuck
    // line, then put the device's own settings back (a line that has gone
    // refuses them, and there is nothing left to keep).
    tcflush(device_->fd.Get(), TCIOFLUSH);
    tcsetattr(device_->fd.Get(), TCSANOW, &device_->saved);
}

Link::Status SerialLink::Send(std::span<const std::uint8_t> bytes, Clock::time_point deadline) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(device_->fd.Get(), bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            return Status::Dropped;
        }
        pollfd p{device_->fd.Get(), POLLOUT, 0};
        const int timeout = MsUntil(deadline);
        if (timeout == 0) {
            return Status::Timeout;
        }
        const int r = poll(&p, 1, timeout);
        if (r < 0 && errno != EINTR) {
            return Status::Dropped;
        }
        if (r > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
            return Status::Dropped;
        }
    }
    return Status::Ok;
}

Link::Status SerialLink::Receive(std::vector<std::uint8_t>& out, Clock::time_point deadline) {
    for (;;) {
        std::uint8_t buffer[4096];
        const ssize_t n = read(device_->fd.Get(), buffer, sizeof buffer);
        if (n > 0) {
            out.insert(out.end(), buffer, buffer + n);
            return Status::Ok;
        }
        if (n == 0) {
            // End of file on a terminal: the far end hung up.
            return Status::Dropped;
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            return Status::Dropped;
        }
        const int timeout = MsUntil(deadline);
        if (timeout == 0) {
            return Status::Timeout;
        }
        pollfd p{device_->fd.Get(), POLLIN, 0};
        const int r = poll(&p, 1, timeout);
        if (r < 0 && errno != EINTR) {
            return Status::Dropped;
        }
        if (r > 0 && (p.revents & POLLIN) == 0 &&
            (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
            return Status::Dropped;
        }
    }
}

}  // namespace gbp
