// What only the Win32 backend can show of the main window: its window styles
// and owner (the hidden application window with the taskbar entry), where it
// first shows, the dialog keys, the message boxes' modality, and that painting
// and icons keep no GDI objects behind.
#include "platform/Dialogs.h"
#include "platform/win32/Win32Native.h"
#include "tests/support/GuiTestSupport.h"

#include <algorithm>
#include <cwctype>
#include <new>
#include <string>

using namespace win32;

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
    // Not the first control, which has the focus when the form shows: the
    // focus goes back to the clicked one, so Return and Space work on.
    Form1->Button5->SetOnClick([] { throw 42; });  // not even a std::exception
    Click(*Form1->Button5);
    ASSERT_EQ(driver.boxes.size(), 1u);
    EXPECT_EQ(driver.boxes[0].text, "Unexpected error.");
    EXPECT_EQ(driver.boxes[0].callsSoFar, "disabled");
    EXPECT_TRUE(IsWindowEnabled(FormWindow()));
    EXPECT_EQ(GetActiveWindow(), FormWindow());
    EXPECT_TRUE(Form1->Button5->Focused()) << "the focus is on " << GetFocus();
    // The window goes on taking clicks.
    Form1->Button5->SetOnClick([] { Application->MessageBox("Unable to read", "Error"); });
    Click(*Form1->Button5);
    ASSERT_EQ(driver.boxes.size(), 2u);
    EXPECT_EQ(driver.boxes[1].callsSoFar, "disabled");
    EXPECT_EQ(GetActiveWindow(), FormWindow());
    EXPECT_TRUE(Form1->Button5->Focused()) << "the focus is on " << GetFocus();
}

// "form enabled, application disabled": the program's windows as a dialog
// finds them.
std::string ProgramWindowStates() {
    const auto state = [](HWND window) {
        return std::string(IsWindowEnabled(window) ? "enabled" : "disabled");
    };
    return "form " + state(FormWindow()) + ", application " + state(Win32ApplicationWindow());
}

// A folder as one name: lower case, '\\' between parts, no separator at the end.
std::string SameFolder(std::string folder) {
    std::replace(folder.begin(), folder.end(), '/', '\\');
    std::transform(folder.begin(), folder.end(), folder.begin(),
                   [](char c) { return static_cast<char>(std::towlower(c)); });
    while (folder.size() > 3 && folder.back() == '\\') {
        folder.pop_back();
    }
    return folder;
}

// A file dialog holds every window of the program as a box does, the
// application window with the taskbar entry too; it can be resized. It names
// no folder until a file has been chosen with it (the current folder may be
// the program's own): a new dialog opens where the system remembers, here the
// folder of the file chosen with the first; the first again opens where its
// file was chosen.
TEST_F(MainWindowTest, FileDialogsHoldTheProgramAndOpenWhereTheUserChose) {
    Form1->ShowFirstTime();
    ProcessEvents();
    // Shown as the message loop shows it: without a size, for the taskbar.
    HWND application = Win32ApplicationWindow();
    ASSERT_NE(application, nullptr);
    SetWindowPos(application, nullptr, 0, 0, 0, 0, SWP_NOZORDER | SWP_NOACTIVATE);
    ShowWindow(application, SW_SHOWNOACTIVATE);
    const filetest::TempFolder current;
    std::wstring previous(32768, L'\0');
    previous.resize(GetCurrentDirectoryW(static_cast<DWORD>(previous.size()), previous.data()));
    ASSERT_TRUE(SetCurrentDirectoryW(WideText(current.path()).c_str()));

    TSaveDialog first(*Form1);
    TSaveDialog other(*Form1);
    for (TFileDialog* dialog : {&first, &other}) {
        dialog->SetFilter("Section files (*.sec)|*.sec");
        dialog->SetDefaultExt("sec");
    }
    ModalDriver driver;
    driver.callLog = &ProgramWindowStates;
    driver.Choose(dir / "chosen.sec");
    const bool chosen = first.Execute();
    const bool again = first.Execute();     // cancelled
    const bool otherOne = other.Execute();  // cancelled
    SetCurrentDirectoryW(previous.c_str());
    ShowWindow(application, SW_HIDE);

    EXPECT_TRUE(chosen);
    EXPECT_FALSE(again);
    EXPECT_FALSE(otherOne);
    ASSERT_EQ(driver.dialogs.size(), 3u);
    EXPECT_EQ(driver.dialogs[0].callsSoFar, "form disabled, application disabled");
    EXPECT_TRUE(driver.dialogs[0].resizable);
    EXPECT_EQ(SameFolder(driver.dialogs[1].folder), SameFolder(dir.path()));
    EXPECT_EQ(SameFolder(driver.dialogs[2].folder), SameFolder(dir.path()))
        << "the current folder is " << current.path();
    EXPECT_EQ(ProgramWindowStates(), "form enabled, application enabled");
}

// The GDI objects the process holds. Wine's GetGuiResources counts nothing
// (it returns 0); there the low word of a GDI handle alone names its entry in
// the process's handle table, so the live entries are counted one by one.
DWORD GdiObjectCount() {
    if (const DWORD counted = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS); counted != 0) {
        return counted;
    }
    DWORD live = 0;
    for (ULONG_PTR entry = 1; entry <= 0xFFFF; ++entry) {
        if (GetObjectType(reinterpret_cast<HGDIOBJ>(entry)) != 0) {
            ++live;
        }
    }
    return live;
}

// Paints the whole client area now, through the form's WM_PAINT.
void PaintNow(const TForm& form) {
    InvalidateRect(Win32Window(form), nullptr, FALSE);
    UpdateWindow(Win32Window(form));
}

int failedPaints = 0;

// A control whose painting fails halfway, as it would short of memory.
class FailingControl final : public TGraphicControl {
public:
    using TGraphicControl::TGraphicControl;
    void Paint(TFormPainter& painter) const override {
        painter.FillRect(BoundsRect(), 0x0000FF);
        ++failedPaints;
        throw std::bad_alloc();
    }
};

TEST_F(MainWindowTest, PaintingKeepsNoGdiObjects) {
    {
        // The count sees an object kept: the checks below can fail.
        const DWORD before = GdiObjectCount();
        const BrushHandle brush(CreateSolidBrush(0x123456));
        ASSERT_EQ(GdiObjectCount(), before + 1);
    }
    TForm failing;
    failing.SetClientSize(200, 100);
    failing.AddGraphic<TLabel>()->SetCaption("Painted before the failure");
    failing.AddGraphic<FailingControl>()->SetBounds(10, 40, 50, 20);
    struct Case {
        const char* what;
        TForm* form;
    };
    for (const Case& painted :
         {Case{"the main window", Form1}, Case{"a failing paint", &failing}}) {
        SCOPED_TRACE(painted.what);
        painted.form->ShowFirstTime();
        // The first paint makes what is kept for the whole run (fonts).
        PaintNow(*painted.form);
        const DWORD before = GdiObjectCount();
        for (int i = 0; i < 40; ++i) {
            PaintNow(*painted.form);
        }
        EXPECT_EQ(GdiObjectCount(), before);
    }
    EXPECT_GE(failedPaints, 41);
}

TEST_F(MainWindowTest, ReplacedIconsGo) {
    std::vector<TPixelBuffer> sizes;
    for (int size : {16, 32, 48}) {
        sizes.emplace_back(size, size, 0xFF336699u);
    }
    Form1->SetIcon(sizes);
    const DWORD before = GdiObjectCount();
    for (int i = 0; i < 20; ++i) {
        Form1->SetIcon(sizes);
    }
    EXPECT_TRUE(Form1->HasIcon());
    EXPECT_EQ(GdiObjectCount(), before);
}

}  // namespace
