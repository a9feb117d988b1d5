// UTF-8 (the face's texts and file names) to UTF-16 (the Windows API's) and
// back, at the edge.
#include "platform/win32/Win32Native.h"

using namespace win32;

// Asks MultiByteToWideChar for the UTF-16 length with a null buffer, then fills a string of
// exactly that length. Passing the byte count instead of -1 keeps a terminating null out of the
// result.
std::wstring win32::WideText(const std::string& text) {
    // Empty text returns here, so the API is never called with a zero length.
    if (text.empty()) {
        return std::wstring();
    }
    const int size = static_cast<int>(text.size());
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), length);
    return wide;
}

std::string win32::Utf8Text(const std::wstring& text) {
    if (text.empty()) {
        return std::string();
    }
    const int size = static_cast<int>(text.size());
    // Same two-pass sizing as WideText, here from UTF-16 to UTF-8 bytes.
    const int length =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), size, narrow.data(), length, nullptr, nullptr);
    return narrow;
}

std::string win32::Utf8Text(const wchar_t* text) {
    return text == nullptr ? std::string() : Utf8Text(std::wstring(text));
}

std::string win32::WindowText(HWND window) {
    const int length = GetWindowTextLengthW(window);
    // One extra element, because GetWindowTextW counts the terminating null in its buffer size.
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    const int copied = GetWindowTextW(window, text.data(), length + 1);
    // Trimming to the copied count drops the null. A failed or zero copy leaves empty text.
    text.resize(static_cast<std::size_t>(copied > 0 ? copied : 0));
    return Utf8Text(text);
}
