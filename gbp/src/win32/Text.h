// Text at the library's Windows edge: the library works in UTF-8, Windows in
// UTF-16.
#pragma once

#include <optional>
#include <string>

namespace gbp {

// UTF-8 to UTF-16 and back (the names the window backend gives the same
// conversions); invalid sequences become U+FFFD.
std::wstring WideText(const std::string& text);
std::string Utf8Text(const std::wstring& text);

// The system's text for a GetLastError() code, without the closing full stop
// and line break, followed by the code: "Access is denied (error 5)".
std::string SystemErrorText(unsigned long error);

}  // namespace gbp
