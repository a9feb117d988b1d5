// The Link over a POSIX serial device (a real port or a pseudo-terminal):
// raw mode, 8N1, no flow control, non-blocking with poll() and deadlines. The
// device's own terminal settings are put back when the link closes, however
// the session ended, so a terminal named as the port is left as it was.
#pragma once

#include "gbp/src/Session.h"

#include <memory>
#include <string>
#include <termios.h>

namespace gbp {

// Why a device could not be used: the step that failed ("open",
// "tcgetattr", "tcsetattr", or "baud" for a rate the library does not set)
// and the system's error number.
struct OpenFailure {
    const char* step = "";
    int error = 0;
};

class SerialLink final : public Link {
public:
    // Opens and sets up `path` at `baud`. Returns null when the device cannot
    // be opened, is not a terminal, or refuses the settings, and then tells
    // why in `failure` when given.
    static std::unique_ptr<SerialLink> Open(const std::string& path, int baud,
                                            OpenFailure* failure = nullptr);
    ~SerialLink() override;

    // The line rates Open sets, and them as text for the trace
    // ("9600, 19200, ...").
    static bool Supports(int baud);
    static std::string Rates();

    SerialLink(const SerialLink&) = delete;
    SerialLink& operator=(const SerialLink&) = delete;

    Status Send(std::span<const std::uint8_t> bytes, Clock::time_point deadline) override;
    Status Receive(std::vector<std::uint8_t>& out, Clock::time_point deadline) override;

private:
    SerialLink(int fd, const termios& saved) : fd_(fd), saved_(saved) {}
    int fd_;
    // The device's settings before Open changed them.
    termios saved_;
};

}  // namespace gbp
