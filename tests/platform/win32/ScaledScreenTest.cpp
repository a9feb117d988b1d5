// The main window on the screen the Wine session has now, at scale 1 or
// scaled (scaled_screen.sh sets 96, 120 or 144 dots per inch first): the
// client area and every control grow by dpi / 96, and no text is cut off.
#include "platform/win32/Win32Native.h"
#include "tests/support/GuiTestSupport.h"

#include <cstdlib>

using namespace win32;

namespace {

SIZE TextSize(HFONT font, const std::string& text) {
    HDC screen = GetDC(nullptr);
    HGDIOBJ old = SelectObject(screen, font);
    const std::wstring wide = WideText(text);
    SIZE size{};
    GetTextExtentPoint32W(screen, wide.c_str(), static_cast<int>(wide.size()), &size);
    SelectObject(screen, old);
    ReleaseDC(nullptr, screen);
    return size;
}

RECT ClientOf(HWND window) {
    RECT r;
    GetClientRect(window, &r);
    return r;
}

TEST_F(MainWindowTest, ScaledByTheScreensDotsPerInch) {
    const char* expected = std::getenv("VELMORAN_EXPECTED_DPI");
    ASSERT_NE(expected, nullptr) << "run through scaled_screen.sh";
    const int dpi = std::atoi(expected);
    ASSERT_EQ(ScreenDpi(), dpi);
    Form1->ShowFirstTime();
    ProcessEvents();
    const RECT client = ClientOf(Win32Window(*Form1));
    EXPECT_EQ(client.right, MulDiv(280, dpi, 96));
    EXPECT_EQ(client.bottom, MulDiv(300, dpi, 96));
    // The face still answers at scale 1.
    EXPECT_EQ(Form1->ClientWidth(), 280);
    EXPECT_EQ(Form1->Button11->BoundsRect(), (TRect{201, 135, 72, 25}));
}

TEST_F(MainWindowTest, NoTextCutOff) {
    const int dpi = ScreenDpi();
    Form1->ShowFirstTime();
    ProcessEvents();
    // Buttons: the caption with a frame of 3 pixels (at scale 1) each side.
    for (HWND child = GetWindow(Win32Window(*Form1), GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
        const std::string text = WindowText(child);
        if (text.empty()) {
            continue;
        }
        SCOPED_TRACE(text);
        const auto font = reinterpret_cast<HFONT>(SendMessageW(child, WM_GETFONT, 0, 0));
        ASSERT_NE(font, nullptr);
        const SIZE size = TextSize(font, text);
        const RECT r = ClientOf(child);
        const LONG style = GetWindowLongW(child, GWL_STYLE) & BS_TYPEMASK;
        // A radio item's text follows its check mark (13 pixels and a gap).
        const int used =
            size.cx + (style == BS_AUTORADIOBUTTON ? MulDiv(17, dpi, 96) : 2 * MulDiv(3, dpi, 96));
        EXPECT_LE(used, r.right) << size.cx << " pixels of text in " << r.right;
        EXPECT_LE(size.cy, r.bottom);
    }
    // The footer label, in the font it is drawn with, within its bounds.
    const TRect label = Form1->Label1->BoundsRect();
    const SIZE size = TextSize(Win32Font(Form1->Label1->Font(), dpi), Form1->Label1->Caption());
    EXPECT_LE(size.cx, Scaled(label.Right()) - Scaled(label.Left));
    EXPECT_LE(size.cy, Scaled(label.Bottom()) - Scaled(label.Top) + MulDiv(2, dpi, 96));
}

}  // namespace
