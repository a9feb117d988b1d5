// The library's text at its Windows edge, and the environment read through
// GetEnvironmentVariableW (System.h), so that values in any language arrive
// intact.
#include "gbp/src/win32/Text.h"

#include "gbp/src/System.h"
#include "gbp/src/win32/Handles.h"

#include <string>
#include <vector>
#include <windows.h>

namespace gbp {

std::wstring WideText(const std::string& text) {
    if (text.empty()) {
        return {};
    }
    const int size = static_cast<int>(text.size());
    // The length is given explicitly, so the count includes no terminating null and the string
    // holds exactly the converted characters.
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), n);
    return wide;
}

std::string Utf8Text(const std::wstring& text) {
    if (text.empty()) {
        return {};
    }
    const int size = static_cast<int>(text.size());
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), size, narrow.data(), n, nullptr, nullptr);
    return narrow;
}

std::optional<std::string> EnvironmentValue(const char* name) {
    const std::wstring wideName = WideText(name);
    std::vector<wchar_t> value(256);
    for (;;) {
        // Clearing the error first is what separates a variable set to an empty value from an
        // absent one: both return 0, and only the absent one sets ERROR_ENVVAR_NOT_FOUND.
        SetLastError(ERROR_SUCCESS);
        const DWORD n = GetEnvironmentVariableW(wideName.c_str(), value.data(),
                                                static_cast<DWORD>(value.size()));
        if (n == 0) {
            if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) {
                return std::nullopt;
            }
            return std::string();
        }
        // When the buffer is large enough, n counts the characters without the null, so it is
        // below the size. Otherwise n is the size needed and the loop reads again: a 300-character
        // value returns 301, the buffer grows to 301, and the next call returns 300.
        if (n < value.size()) {
            return Utf8Text(std::wstring(value.data(), n));
        }
        value.resize(n);  // n counts the terminating null here
    }
}

std::string SystemErrorText(unsigned long error) {
    LocalMemory<wchar_t> buffer;
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the text's address is written where
    // the buffer would be given.
    const DWORD n = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<wchar_t*>(buffer.Out()), 0, nullptr);
    std::wstring text =
        n > 0 && buffer.get() != nullptr ? std::wstring(buffer.get(), n) : std::wstring();
    // Trims the system text's tail, so "Access is denied.\r\n" becomes "Access is denied" before
    // the code is added.
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ' ||
                             text.back() == L'.')) {
        text.pop_back();
    }
    const std::string code = "error " + std::to_string(error);
    // With no system text, only the code remains, as "error 5".
    return text.empty() ? code : Utf8Text(text) + " (" + code + ")";
}

}  // namespace gbp
