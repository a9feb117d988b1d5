// What only the Win32 backend can show of the main window: its window styles
// and owner (the hidden application window with the taskbar entry), where it
// first shows, the dialog keys, and the message boxes' modality.
#include "platform/win32/Win32Native.h"
#include "tests/support/GuiTestSupport.h"

#include <string>

namespace {

HWND FormWindow() {
    return Win32Window(*Form1);
}

void PressKey(WPARAM key) {
    HWND focus = GetFocus();
    PostMessageW(focus, WM_KEYDOWN, key, 1);
    PostMessageW(focus, WM_KEYUP, key, 0xC0000001);
    ProcessEvents();
}

TEST_F(MainWindowTest, FixedSingleBorderOwnedByTheApplicationWindow) {
    const LONG style = GetWindowLongW(FormWindow(), GWL_STYLE);
    EXPECT_EQ(style & (WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX),
              WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX);
    EXPECT_EQ(style & (WS_MAXIMIZEBOX | WS_THICKFRAME | WS_VSCROLL | WS_HSCROLL), 0);
    // The taskbar entry is the application window's: it keeps the title while
    // the caption serves as status line.
    HWND application = Win32ApplicationWindow();
    ASSERT_NE(application, nullptr);
    EXPECT_EQ(GetWindow(FormWindow(), GW_OWNER), application);
    Form1->SetCaption("Reading NVM entry ...");
    EXPECT_EQ(WindowText(FormWindow()), "Reading NVM entry ...");
    EXPECT_EQ(WindowText(application), "Velmoran");
}

TEST_F(MainWindowTest, FirstShownCentredOnTheWorkArea) {
    Form1->ShowFirstTime();
    ProcessEvents();
    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    RECT window;
    GetWindowRect(FormWindow(), &window);
    EXPECT_NEAR((window.left + window.right) / 2, (work.left + work.right) / 2, 1);
    EXPECT_NEAR((window.top + window.bottom) / 2, (work.top + work.bottom) / 2, 1);
}

TEST_F(MainWindowTest, TabAndArrowKeysMoveAsInADialog) {
    Form1->ShowFirstTime();
    ProcessEvents();
    ASSERT_TRUE(Form1->Button4->Focused());
    PressKey(VK_TAB);
    EXPECT_TRUE(Form1->Button5->Focused());
    // Into the port choice: the focus goes to the checked item, the arrow
    // keys move the check.
    Form1->Button9->SetFocus();
    PressKey(VK_TAB);  // Button1..3 are disabled at start: skipped
    EXPECT_TRUE(Form1->RadioGroup1->Focused());
    EXPECT_EQ(Form1->RadioGroup1->ItemIndex(), 3);
    PressKey(VK_DOWN);
    EXPECT_EQ(Form1->RadioGroup1->ItemIndex(), 4);
    PressKey(VK_TAB);
    EXPECT_TRUE(Form1->Button11->Focused());
}

HWND boxOwner = nullptr;
std::string OwnerState() {
    return IsWindowEnabled(boxOwner) ? "enabled" : "disabled";
}

TEST_F(MainWindowTest, BoxesAreModalAndGiveTheActivationBack) {
    Form1->ShowFirstTime();
    ProcessEvents();
    ASSERT_EQ(GetActiveWindow(), FormWindow());
    boxOwner = FormWindow();
    ModalDriver driver;
    driver.callLog = &OwnerState;
    Form1->Button4->SetOnClick([] { throw 42; });  // not even a std::exception
    Click(*Form1->Button4);
    ASSERT_EQ(driver.boxes.size(), 1u);
    EXPECT_EQ(driver.boxes[0].text, "Unexpected error.");
    EXPECT_EQ(driver.boxes[0].callsSoFar, "disabled");
    EXPECT_TRUE(IsWindowEnabled(FormWindow()));
    EXPECT_EQ(GetActiveWindow(), FormWindow());
    // The window goes on taking clicks.
    Form1->Button4->SetOnClick([] { Application->MessageBox("Unable to read", "Error"); });
    Click(*Form1->Button4);
    ASSERT_EQ(driver.boxes.size(), 2u);
    EXPECT_EQ(driver.boxes[1].callsSoFar, "disabled");
    EXPECT_EQ(GetActiveWindow(), FormWindow());
}

}  // namespace
