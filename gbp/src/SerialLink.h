// The Link over a serial device, 8N1, no flow control, with deadlines. One
// implementation per system: SerialLink.cpp over POSIX (a real port or a
// pseudo-terminal: raw mode, non-blocking with poll()), SerialLinkWin32.cpp
// over a Windows COM port (SetCommState, reads bounded by COMMTIMEOUTS).
#pragma once

#include "gbp/src/Session.h"

#include <memory>
#include <string>

namespace gbp {

// Why a device could not be used: the step that failed ("open",
// "tcgetattr", "tcsetattr"; on Windows "open", "GetCommState",
// "SetCommState", "SetCommTimeouts") and the system's error number (errno;
// on Windows GetLastError()).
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

    SerialLink(const SerialLink&) = delete;
    SerialLink& operator=(const SerialLink&) = delete;

    Status Send(std::span<const std::uint8_t> bytes, Clock::time_point deadline) override;
    Status Receive(std::vector<std::uint8_t>& out, Clock::time_point deadline) override;

private:
#ifdef _WIN32
    explicit SerialLink(void* handle) : handle_(handle) {}
    void* handle_;  // HANDLE of the COM port
#else
    explicit SerialLink(int fd) : fd_(fd) {}
    int fd_;
#endif
};

}  // namespace gbp
