// What the programs that play a user from outside a Windows program share:
// UTF-8 and UTF-16 both ways, and a window's text and class name, asked
// across processes in a way that a window stuck in its own work cannot hold
// up for more than two seconds.
#ifndef VELMORAN_TESTS_WINDOWS_OTHERWINDOWS_H
#define VELMORAN_TESTS_WINDOWS_OTHERWINDOWS_H

#include <cstddef>
#include <string>
#include <windows.h>

namespace other_windows {

inline std::string Utf8(const std::wstring& text) {
    if (text.empty()) {
        return std::string();
    }
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                      nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n,
                        nullptr, nullptr);
    return out;
}

inline std::wstring Wide(const std::string& text) {
    if (text.empty()) {
        return std::wstring();
    }
    const int n =
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
    return out;
}

// Another process's window: WM_GETTEXT goes through its thread, which a
// program waiting in a message box still answers.
inline std::string TextOf(HWND window) {
    wchar_t text[1024] = {};
    SendMessageTimeoutW(window, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG,
                        2000, nullptr);
    return Utf8(text);
}

inline std::string ClassOf(HWND window) {
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    return Utf8(name);
}

}  // namespace other_windows

#endif  // VELMORAN_TESTS_WINDOWS_OTHERWINDOWS_H
