// What each system supplies to the library: its environment, which device a
// COM port number stands for, the serial line over that device, and where the
// trace goes. One implementation per system, each in a folder of its own:
// posix/ (Linux and other POSIX systems) and win32/ (Windows). Everything else
// (GBP.cpp, Session.cpp, LineRates.cpp, OpenFailureLines.cpp) is the same on
// every system and knows nothing of either.
#pragma once

#include "gbp/src/Session.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace gbp {

// --- The environment ------------------------------------------------------

// The process environment's value of `name`, in UTF-8; none when unset.
// The library reads its settings through this alone.
std::optional<std::string> EnvironmentValue(const char* name);

// --- Ports ------------------------------------------------------------------

// Which device a COM port number stands for.
//
// POSIX (posix/PortMap.cpp): the first of these that names a device decides,
// and a later one is never tried after it, even when the device it names
// cannot be opened:
//   1. the environment variable GBP_COM<n>, when set and not empty;
//   2. the per-user link $XDG_CONFIG_HOME/gbp/com<n> (default
//      ~/.config/gbp/com<n>), when there is an entry of that name, also a
//      link to a missing device;
//   3. Wine's link for the same port, ${WINEPREFIX:-~/.wine}/dosdevices/com<n>,
//      likewise;
//   4. /dev/ttyS<n-1>.
// Only "no such entry" moves on to the next source: an entry that cannot be
// looked at (a folder the user may not read, a loop of links) fails the
// mapping, so the library never opens another device than the one the user
// configured.
//
// Windows (win32/PortMap.cpp): the device named by GBP_COM<n> when set and not
// empty, else the port itself, \\.\COM<n>.
struct PortDevice {
    // The path to open (a link is opened through).
    std::string path;
    // Where the path came from, in words, for the trace: "from GBP_COM4",
    // "from the link /home/ann/.config/gbp/com4 -> /dev/ttyUSB0",
    // "by default: no GBP_COM4, no ...".
    std::string source;
    // 0, or the system's error number when the source in `source` could not
    // be looked at; `path` is then empty.
    int error = 0;
};

// The device of COM port `port` (1..6).
PortDevice MapPort(int port);

// --- The serial line ----------------------------------------------------------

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

// The Link over a serial device, 8N1, no flow control, with deadlines.
// POSIX (posix/SerialLink.cpp): a real port or a pseudo-terminal, raw mode,
// non-blocking with poll(); the device's own terminal settings are put back
// when the link closes, however the session ended, so a terminal named as the
// port is left as it was. Windows (win32/SerialLink.cpp): a COM port set by
// SetCommState, reads bounded by COMMTIMEOUTS.
class SerialLink final : public Link {
public:
    // Opens and sets up `path` at `baud`. Returns null when the device cannot
    // be opened, is not a terminal, or refuses the settings, and then tells
    // why in `failure` when given.
    static std::unique_ptr<SerialLink> Open(const std::string& path, int baud,
                                            OpenFailure* failure = nullptr);
    ~SerialLink() override;

    // Whether Open sets the rate (one of LineRates), and the rates as text
    // for the trace ("9600, 19200, ..."). The same on every system.
    static bool Supports(int baud);
    static std::string Rates();

    SerialLink(const SerialLink&) = delete;
    SerialLink& operator=(const SerialLink&) = delete;

    Status Send(std::span<const std::uint8_t> bytes, Clock::time_point deadline) override;
    Status Receive(std::vector<std::uint8_t>& out, Clock::time_point deadline) override;

private:
    // The open device as the system holds it (a file descriptor and the
    // settings to put back; a HANDLE).
    struct Device;
    explicit SerialLink(std::unique_ptr<Device> device);
    std::unique_ptr<Device> device_;
};

// What an open failure was, as the trace tells it apart. The system names it
// (CauseOfOpenFailure); OpenFailureLines words it, the same on every system.
struct OpenFailureCause {
    // Which kind of step failed.
    enum class Stage {
        Open,      // opening the device: "cannot open <path>: <reason>"
        Probe,     // asking for its line settings, which only a serial line
                   // has: "<path> is not a serial line (<step>: <reason>)"
        Settings,  // setting the rate or the frame: "cannot set <path> to
                   // <baud> baud, 8N1 (<step>: <reason>)"
    };
    // What the user can do about it, when the system knows.
    enum class Hint {
        None,
        SerialGroup,  // only a group may open serial ports (POSIX: dialout)
        NoSuchPort,   // the system has no such port (Windows)
        PortInUse,    // another program holds the port open (Windows)
    };
    Stage stage = Stage::Open;
    Hint hint = Hint::None;
    // The error number in the system's words.
    std::string reason;
    // SerialGroup: the group that owns the device, when known.
    std::string group;
};

// What the failure of the port at `path` was. Each system: posix/Trace.cpp,
// win32/Trace.cpp.
OpenFailureCause CauseOfOpenFailure(const std::string& path, const OpenFailure& failure);

// Why the port at `path` could not be used, one trace line each (without
// "GBP: "), its hint last. The same on every system (OpenFailureLines.cpp).
std::vector<std::string> OpenFailureLines(const std::string& path, int baud,
                                          const OpenFailure& failure);

// --- A Windows phone library in this one's place ----------------------------

// The five calls made by another phone library, one the user named in place
// of this one. POSIX (posix/HostedLibrary.cpp): a Windows library (GBP.DLL)
// made to run under Wine by a host program of ours; Windows
// (win32/HostedLibrary.cpp): never, since a Windows program loads such a
// library itself. The calls come one at a time (GBP.cpp's lock). `trace`
// writes one line of the trace (without "GBP: "); empty when the trace is off.
class NamedLibrary {
public:
    using Trace = std::function<void(const std::string&)>;
    virtual ~NamedLibrary() = default;
    virtual std::int32_t InitGBPMode(std::uint8_t port, const Trace& trace) = 0;
    virtual void EndGBPMode(const Trace& trace) = 0;
    virtual std::int32_t ClearNVMFile(std::uint8_t first, std::uint8_t second,
                                      const Trace& trace) = 0;
    // Writes at most `capacity` bytes into `data`, which holds that many.
    virtual std::int32_t ReadNVMFile(std::uint8_t first, std::uint8_t second, std::uint8_t* data,
                                     std::size_t capacity, std::int32_t fourth,
                                     const Trace& trace) = 0;
    virtual std::int32_t WriteNVMFile(std::uint8_t first, std::uint8_t second,
                                      const std::uint8_t* data, std::int32_t length,
                                      const Trace& trace) = 0;
};

// The library the user named in place of this one, asked at every
// InitGBPMode; null when none is named, and this library speaks to the phone
// itself.
NamedLibrary* LibraryNamedByUser();

// POSIX (posix/HostedLibrary.cpp) only, behind GBPStatus.h's optional
// exports: starts making the library the user named ready in the background
// (nothing when none is named), and gives up at once what it prepares or
// waits for, the call in progress included.
void PrepareNamedLibrary();
void StopNamedLibrary();

// Where a status for the program's window goes (GBPSetStatusCallback,
// gbp/include/GBPStatus.h): a text while something long happens, then empty.
void ShowStatus(const char* text);

// --- The trace ----------------------------------------------------------------

// Writes one finished line of the trace ("GBP: ...\n") to its place; false
// when that place refuses it, which ends the trace for the run. The trace is
// a guest in its host program, so writing it never stops, blocks or kills
// that program.
//
// POSIX (posix/Trace.cpp): the place is standard error, and it refuses a line
// when it is closed, refuses the bytes, has no reader, or would make the
// caller wait. The host's signal mask, signal handlers and file status flags
// are left as they were; a SIGPIPE the write raises is taken back before it
// reaches the host.
//
// Windows (win32/Trace.cpp): a program started from the Start menu has no
// standard error, so GBP_TRACE chooses the place:
//   "1"          the process's standard error when it has one (a console
//                program, or output redirected), else the debugger output
//                (OutputDebugString: a debugger or Sysinternals DebugView
//                shows it);
//   other value  a file name: each line is appended to that file (created
//                when missing); the debugger output when it cannot be opened.
// Every line finds a place, so the trace never ends early on Windows.
// (Unset, empty or "0": no trace; GBP.cpp does not call this then.)
bool WriteTraceLine(std::string_view line);

}  // namespace gbp
