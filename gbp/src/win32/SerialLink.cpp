// The Link over a Windows COM port: opened for synchronous I/O, set to 8N1
// without flow control by SetCommState, every read and write bounded by
// COMMTIMEOUTS set to the time left until the call's deadline. Nothing waits
// on WaitCommEvent, and the modem lines are left as SetCommState puts them
// (DTR and RTS on), so a port without modem lines (a USB adapter, a
// pseudo-terminal under Wine) works as well.
#include "gbp/src/System.h"
#include "gbp/src/win32/Handles.h"
#include "gbp/src/win32/Text.h"

#include <algorithm>
#include <memory>
#include <windows.h>

namespace gbp {

struct SerialLink::Device {
    FileHandle port;
};

SerialLink::SerialLink(std::unique_ptr<Device> device) : device_(std::move(device)) {}

namespace {

// Milliseconds left until the deadline, rounded up so a wait never ends just
// before it; 0 once it has passed.
DWORD MsUntil(Clock::time_point deadline) {
    const auto left = deadline - Clock::now();
    if (left <= Clock::duration::zero()) {
        return 0;
    }
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    return static_cast<DWORD>(std::min<long long>(ms, 60000));
}

// Reads wait up to `readMs` for the first byte and return once the line has
// been quiet for a millisecond after it (0: they return at once with what has
// arrived). Not the MAXDWORD/MAXDWORD form meant to return on the first
// byte: Wine serves it by waiting out the whole time. Writes give up after
// `writeMs`.
bool SetTimeouts(HANDLE port, DWORD readMs, DWORD writeMs) {
    COMMTIMEOUTS t{};
    t.ReadIntervalTimeout = readMs > 0 ? 1 : MAXDWORD;
    t.ReadTotalTimeoutMultiplier = 0;
    t.ReadTotalTimeoutConstant = readMs;
    t.WriteTotalTimeoutMultiplier = 0;
    t.WriteTotalTimeoutConstant = writeMs;
    return SetCommTimeouts(port, &t) != FALSE;
}

void Purge(HANDLE port) {
    PurgeComm(port, PURGE_RXABORT | PURGE_RXCLEAR | PURGE_TXABORT | PURGE_TXCLEAR);
    DWORD errors = 0;
    ClearCommError(port, &errors, nullptr);
}

}  // namespace

std::unique_ptr<SerialLink> SerialLink::Open(const std::string& path, int baud,
                                             OpenFailure* failure) {
    // The port, once open, is closed by its guard on every way out but the
    // last, where the link takes it over. The error is read before that.
    const auto fail = [&](const char* step) -> std::unique_ptr<SerialLink> {
        if (failure != nullptr) {
            *failure = {step, static_cast<int>(GetLastError())};
        }
        return nullptr;
    };
    if (!Supports(baud)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return fail("baud");
    }
    FileHandle port(CreateFileW(WideText(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!port) {
        return fail("open");
    }
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!GetCommState(port.get(), &dcb)) {
        return fail("GetCommState");
    }
    dcb.BaudRate = static_cast<DWORD>(baud);
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    dcb.fBinary = TRUE;
    dcb.fParity = FALSE;
    dcb.fOutxCtsFlow = FALSE;
    dcb.fOutxDsrFlow = FALSE;
    dcb.fDtrControl = DTR_CONTROL_ENABLE;
    dcb.fDsrSensitivity = FALSE;
    dcb.fTXContinueOnXoff = TRUE;
    dcb.fOutX = FALSE;
    dcb.fInX = FALSE;
    dcb.fErrorChar = FALSE;
    dcb.fNull = FALSE;
    dcb.fRtsControl = RTS_CONTROL_ENABLE;
    dcb.fAbortOnError = FALSE;
    if (!SetCommState(port.get(), &dcb)) {
        return fail("SetCommState");
    }
    if (!SetTimeouts(port.get(), 0, 1000)) {
        return fail("SetCommTimeouts");
    }
    // Whatever the line held from before this session is not for it.
    Purge(port.get());
    return std::unique_ptr<SerialLink>(
        new SerialLink(std::make_unique<Device>(Device{std::move(port)})));
}

SerialLink::~SerialLink() {
    // Drop unsent output so closing never waits for a stuck line; the guard
    // closes the port.
    Purge(device_->port.get());
}

Link::Status SerialLink::Send(std::span<const std::uint8_t> bytes, Clock::time_point deadline) {
    const HANDLE port = device_->port.get();
    std::size_t done = 0;
    while (done < bytes.size()) {
        const DWORD left = MsUntil(deadline);
        if (left == 0) {
            return Status::Timeout;
        }
        if (!SetTimeouts(port, 0, left)) {
            return Status::Dropped;
        }
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 65536));
        DWORD written = 0;
        if (!WriteFile(port, bytes.data() + done, chunk, &written, nullptr)) {
            return Status::Dropped;
        }
        done += written;
    }
    return Status::Ok;
}

Link::Status SerialLink::Receive(std::vector<std::uint8_t>& out, Clock::time_point deadline) {
    const HANDLE port = device_->port.get();
    for (;;) {
        // With no time left, one read that takes only what is already there.
        const DWORD left = MsUntil(deadline);
        if (!SetTimeouts(port, left, 1000)) {
            return Status::Dropped;
        }
        std::uint8_t buffer[4096];
        DWORD n = 0;
        if (!ReadFile(port, buffer, sizeof buffer, &n, nullptr)) {
            // A port whose device went away (an unplugged adapter) fails here.
            return Status::Dropped;
        }
        if (n > 0) {
            out.insert(out.end(), buffer, buffer + n);
            return Status::Ok;
        }
        if (left == 0 || Clock::now() >= deadline) {
            return Status::Timeout;
        }
    }
}

}  // namespace gbp
