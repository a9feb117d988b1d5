// Large text on Windows: the program is DPI aware and scales its whole
// layout and its fonts by the screen's dots per inch itself (Win32Native.h),
// so a dialog's font at scale 1 is the control font; the size a control
// needs for its caption is measured at the screen's scale, where the text is
// drawn, and given back at scale 1, rounded up.
#include "platform/win32/Win32Native.h"

#include <algorithm>

using namespace win32;

namespace {

// The caption's size in the font at the screen's scale.
SIZE ScreenTextSize(const TFont& font, const std::string& text) {
    const std::wstring wide = WideText(text.empty() ? std::string(" ") : text);
    const WindowDc screen(nullptr);
    const SelectedObject selected(screen.get(), Win32Font(font, ScreenDpi()));
    SIZE size{};
    GetTextExtentPoint32W(screen.get(), wide.c_str(), static_cast<int>(wide.size()), &size);
    if (text.empty()) {
        size.cx = 0;
    }
    return size;
}

// A length at the screen's scale at scale 1, rounded up.
int Unscaled(int value) {
    const int dpi = ScreenDpi();
    return (value * 96 + dpi - 1) / dpi;
}

}  // namespace

int TextHeight(const TFont& font) {
    return Unscaled(ScreenTextSize(font, "").cy);
}

TFont DialogFont() {
    return DefaultControlFont();
}

// The work area and the frame of a form's window (Win32Form.cpp) at the
// screen's scale, where the program draws it, and the client area within at
// scale 1, rounded down so that scaled back it stays within.
TControlSize DialogRoom() {
    RECT work{0, 0, 0, 0};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    RECT frame{0, 0, 0, 0};
    AdjustWindowRectEx(&frame, WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, FALSE,
                       WS_EX_CONTROLPARENT);
    const int dpi = ScreenDpi();
    const LONG width = std::max<LONG>(work.right - work.left, 1280);
    const LONG height = std::max<LONG>(work.bottom - work.top, 800);
    return {static_cast<int>((width - (frame.right - frame.left)) * 96 / dpi),
            static_cast<int>((height - (frame.bottom - frame.top)) * 96 / dpi)};
}

// A push button draws its caption inside a two-pixel edge and the focus
// frame, with a few pixels to spare each side, as the dialog units of a
// Windows dialog allow.
TControlSize ButtonSizeFor(const TFont& font, const std::string& caption) {
    const SIZE text = ScreenTextSize(font, caption);
    return {Unscaled(text.cx) + 16, Unscaled(text.cy) + 10};
}

// A check box's or radio button's mark (the menu check's size), the gap
// after it, and the focus frame drawn around the caption.
TControlSize CheckBoxSizeFor(const TFont& font, const std::string& caption) {
    const SIZE text = ScreenTextSize(font, caption);
    const int mark = Unscaled(GetSystemMetrics(SM_CXMENUCHECK));
    return {mark + 6 + Unscaled(text.cx) + 2, std::max(mark, Unscaled(text.cy)) + 4};
}

void TWinControl::SetFont(const TFont& font) {
    const auto handle = reinterpret_cast<WPARAM>(Win32Font(font, ScreenDpi()));
    SendMessageW(Win32Window(*this), WM_SETFONT, handle, TRUE);
    if (const auto* group = dynamic_cast<const TRadioGroup*>(this)) {
        for (HWND item : group->Native().buttons) {
            SendMessageW(item, WM_SETFONT, handle, TRUE);
        }
    }
}
