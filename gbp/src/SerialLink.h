// The Link over a serial device, 8N1, no flow control, with deadlines. One
// implementation per system: SerialLink.cpp over POSIX (a real port or a
// pseudo-terminal: raw mode, non-blocking with poll(); the device's own
// terminal settings are put back when the link closes, however the session
// ended, so a terminal named as the port is left as it was),
// SerialLinkWin32.cpp over a Windows COM port (SetCommState, reads bounded by
// COMMTIMEOUTS).
#pragma once

#include "gbp/src/Session.h"

#include <memory>
#include <string>

#ifndef _WIN32
#include <termios.h>
#endif

namespace gbp {

// Why a device could not be used: the step that failed ("open",
// "tcgetattr", "tcsetattr", or "baud" for a rate the library does not set;
// on Windows "open", "GetCommState", "SetCommState", "SetCommTimeouts") and
// the system's error number (errno; on Windows GetLastError()).
struct OpenFailure {
    const char* step = "";
    int error = 0;
};

// The line rates Open sets, in bits per second (LineRates.cpp tells them).
inline constexpr int LineRates[] = {9600, 19200, 38400, 57600, 115200, 230400, 460800, 921600};

class SerialLink final : public Link {
public:
    // Opens and sets up `path` at `baud`. Returns null when the device cannot
    // be opened, is not a terminal, or refuses the settings, and then tells
    // why in `failure` when given.
    static std::unique_ptr<SerialLink> Open(const std::string& path, int baud,
                                            OpenFailure* failure = nullptr);
    ~SerialLink() override;

    // Whether Open sets the rate (one of LineRates), and the rates as text
    // for the trace ("9600, 19200, ...").
    static bool Supports(int baud);
    static std::string Rates();

    SerialLink(const SerialLink&) = delete;
    SerialLink& operator=(const SerialLink&) = delete;

    Status Send(std::span<const std::uint8_t> bytes, Clock::time_point deadline) override;
    Status Receive(std::vector<std::uint8_t>& out, Clock::time_point deadline) override;

private:
#ifdef _WIN32
    explicit SerialLink(void* handle) : handle_(handle) {}
    void* handle_;  // HANDLE of the COM port
#else
    SerialLink(int fd, const termios& saved) : fd_(fd), saved_(saved) {}
    int fd_;
    // The device's settings before Open changed them.
    termios saved_;
#endif
};

}  // namespace gbp
