// Where the trace goes on Windows, and what a failure to use a port was
// (System.h).
#include "gbp/src/System.h"
#include "gbp/src/win32/Handles.h"
#include "gbp/src/win32/Text.h"

#include <windows.h>

namespace gbp {

namespace {

bool WriteAll(HANDLE file, const std::string& text) {
    DWORD written = 0;
    return WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
           written == text.size();
}

// Standard error when the process has one that can be written.
bool ToStandardError(const std::string& line) {
    const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    if (error == nullptr || error == INVALID_HANDLE_VALUE ||
        GetFileType(error) == FILE_TYPE_UNKNOWN) {
        return false;
    }
    return WriteAll(error, line);
}

// Appended to the file, opened for this line only, so another program (an
// editor, a second process) may read or write it meanwhile.
bool ToFile(const std::string& path, const std::string& line) {
    const FileHandle file(CreateFileW(WideText(path).c_str(), FILE_APPEND_DATA,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
    return file && WriteAll(file.get(), line);
}

}  // namespace

bool WriteTraceLine(std::string_view text) {
    const std::string line(text);
    const std::string value = EnvironmentValue("GBP_TRACE").value_or("");
    const bool written = value == "1" ? ToStandardError(line) : ToFile(value, line);
    if (!written) {
        OutputDebugStringW(WideText(line).c_str());
    }
    return true;
}

OpenFailureCause CauseOfOpenFailure(const std::string& /*path*/, const OpenFailure& failure) {
    OpenFailureCause cause;
    const auto error = static_cast<unsigned long>(failure.error);
    const std::string step = failure.step;
    cause.stage = step == "open"           ? OpenFailureCause::Stage::Open
                  : step == "GetCommState" ? OpenFailureCause::Stage::Probe
                                           : OpenFailureCause::Stage::Settings;
    cause.reason = SystemErrorText(error);
    if (step == "open" && (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)) {
        cause.hint = OpenFailureCause::Hint::NoSuchPort;
    } else if (step == "open" && error == ERROR_ACCESS_DENIED) {
        cause.hint = OpenFailureCause::Hint::PortInUse;
    }
    return cause;
}

}  // namespace gbp
