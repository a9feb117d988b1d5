// The Windows backend's side of the face: what each face class holds (its
// Impl), the conversions between the face's small types and the Windows API's,
// and the screen's scale. For the backend's own sources and for the Win32 test
// support (tests/support/win32/); nothing above platform/ includes it.
#pragma once

#include "platform/Application.h"
#include "platform/ColorValue.h"
#include "platform/Controls.h"
#include "platform/FileDrops.h"
#include "platform/Rect.h"
#include "platform/win32/Win32Handles.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>
#include <windows.h>

// The imaging component's factory, declared in wincodec.h; the sources that
// use it include that.
struct IWICImagingFactory;

// windows.h names its wide functions by macros; the face has members of the
// same names (TApplication::MessageBox, TFormPainter::DrawText).
#undef MessageBox
#undef DrawText

// The backend's own helpers are in namespace win32; the face's classes and
// what each holds (its Impl) keep the face's names.
namespace win32 {

// --- text: UTF-8 in the face, UTF-16 at the Windows API ------------------------

std::wstring WideText(const std::string& text);
std::string Utf8Text(const std::wstring& text);
std::string Utf8Text(const wchar_t* text);
// A window's text (SetWindowTextW's counterpart) in UTF-8.
std::string WindowText(HWND window);

// --- colours: a colour value 0x00BBGGRR is a COLORREF as it stands ------------

inline COLORREF Win32Color(TColorValue value) {
    return static_cast<COLORREF>(value) & 0x00FFFFFFu;
}

// --- scale ----------------------------------------------------------------------

// The screen's dots per inch (96 at scale 1); the program is DPI aware and
// scales its layout and fonts by ScreenDpi() / 96 itself.
int ScreenDpi();
inline int Scaled(int value) {
    return MulDiv(value, ScreenDpi(), 96);
}
inline RECT ScaledRect(const TRect& r) {
    return RECT{Scaled(r.Left), Scaled(r.Top), Scaled(r.Right()), Scaled(r.Bottom())};
}

// The GDI font for a face font at the screen's scale (dpi 96: as asked), kept
// for the whole run. MS Sans Serif is one of Windows' (and Wine's) own fonts.
HFONT Win32Font(const TFont& font, int dpi);

// The property of a file dialog's window that holds the OPENFILENAMEW it was
// opened with, for whoever looks at the window (the test driver does).
constexpr const wchar_t* FileDialogSettingsProperty = L"VelmoranFileDialog";
// The control identifier of the picture dialogs' preview pane.
constexpr int PreviewPaneId = 0x5A00;

// --- the window classes ---------------------------------------------------------

// The module's instance handle.
HINSTANCE Win32Instance();

// Registers a window class of the program's, once; later calls do nothing.
// Arrow cursor; the program's icon where withIcon; extraBytes per window;
// the class styles (CS_DBLCLKS) in style.
void RegisterWindowClass(const wchar_t* name, WNDPROC procedure, bool withIcon, int extraBytes = 0,
                         UINT style = 0);

// The header of a top-down 32-bit bitmap of the given size: the layout of a
// TPixelBuffer as it stands, for StretchDIBits and CreateDIBSection.
BITMAPINFO TopDownBitmapInfo(int width, int height);

// The windows that stand for a form's named graphic controls before a screen
// reader (Win32Accessible.cpp).
struct AccessibleGraphics;
struct AccessibleGraphicsDeleter {
    void operator()(AccessibleGraphics* graphics) const;
};

// Control identifiers of the form's children start here, clear of IDOK and
// IDCANCEL, which the dialog manager sends for Return and Escape.
constexpr int FirstControlId = 100;

}  // namespace win32

struct TForm::Impl {
    TForm* form = nullptr;  // the form the window is of
    HWND window = nullptr;
    int clientWidth = 0;  // at scale 1
    int clientHeight = 0;
    bool shownOnce = false;
    HWND lastFocus = nullptr;  // restored when the form is activated again
    int nextId = win32::FirstControlId;
    bool modal = false;  // a ShowModal is running
    // The icons the window shows (SetIcon); they go after the window.
    win32::IconHandle bigIcon;
    win32::IconHandle smallIcon;
    // The form's colour, for its check boxes and sliders; made when first asked for.
    win32::BrushHandle background;
    // What a drop of files runs (AcceptFileDrops); none: drops are not taken.
    std::function<void(const TFileDrop&)> onDrop;
    // The named graphic controls' windows (TForm::ShowAccessible).
    std::unique_ptr<win32::AccessibleGraphics, win32::AccessibleGraphicsDeleter> accessibleGraphics;
};

// A windowed control's child window of the form (a radio group's frame),
// destroyed with the control.
struct TWinControl::Window {
    HWND window = nullptr;
    TRect bounds;  // at scale 1, as created
    // What BN_CLICKED of the window (or of a group's item) runs; the window
    // points to it.
    std::function<void()> onClicked;
};

struct TRadioGroup::Impl {
    std::vector<HWND> buttons;  // the items, above the frame
    win32::BrushHandle brush;   // the group's colour
};

struct TApplication::Impl {
    // The hidden application window: it owns the forms, so the taskbar entry
    // is its own and shows the application title.
    HWND window = nullptr;
    // What RunWhenShown queued, run when the application window takes the
    // message posted with it.
    std::vector<std::function<void()>> whenShown;
};

namespace win32 {

// Creates a child window of the form (of the window class, with the style) at
// the bounds given at scale 1, with the form's font and a control identifier
// of its own. onClicked, when given, runs when the window reports BN_CLICKED
// (a button) or a move of the user's (a track bar, WM_HSCROLL); it must
// outlive the window.
HWND CreateChildWindow(TForm& form, const wchar_t* windowClass, const std::string& text,
                       DWORD style, const TRect& bounds, const std::function<void()>* onClicked);
// The same for a BUTTON of the given style.
HWND CreateChildButton(TForm& form, const std::string& text, DWORD style, const TRect& bounds,
                       const std::function<void()>* onClicked);

// The window class of the program's forms and its window procedure
// (Win32FormMessages.cpp).
extern const wchar_t* const FormWindowClass;
LRESULT CALLBACK FormWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// The form a window of the program's form class belongs to; none for any
// other window.
TForm* FormOfWindow(HWND window);

// Paints the whole client area into dc through a bitmap of its own, then
// copies the area asked for, so the window never shows a half-painted state
// (Win32FormPainting.cpp).
void PaintBuffered(const TForm& form, HDC dc, const RECT& area);
// The form's colour as a brush, for the controls that paint their own
// background (check boxes, track bars); the form keeps it.
HBRUSH BackgroundBrush(TForm& form);
// Whether the window is the control's own or, for a radio group, one of its
// items.
bool HoldsWindow(const TWinControl& control, HWND window);

// The window of a form, and the window a control is reached by.
inline HWND Win32Window(const TForm& form) {
    return form.Native().window;
}
inline HWND Win32Window(const TWinControl& control) {
    return control.NativeWindow().window;
}
// The hidden application window, or none before the application exists.
HWND Win32ApplicationWindow();

// While a message box or a file dialog is up, every other window of the
// program is disabled, as the box's owner is (the box disables that one
// itself); the windows are enabled again afterwards. Short of memory, the
// windows listed so far are disabled: the box still shows.
class DisabledTaskWindows {
public:
    explicit DisabledTaskWindows(HWND owner);
    ~DisabledTaskWindows();
    DisabledTaskWindows(const DisabledTaskWindows&) = delete;
    DisabledTaskWindows& operator=(const DisabledTaskWindows&) = delete;

private:
    static BOOL CALLBACK Visit(HWND window, LPARAM self) noexcept;
    std::vector<HWND> found_;
    std::vector<HWND> disabled_;
};

// The form's WM_DROPFILES: the files' names and the point read from the drop
// (an HDROP), which is then released, and the form's drop handler run as a
// command of the form.
void HandleDroppedFiles(TForm& form, HANDLE drop);

// The Windows Imaging Component's factory for the program's one thread, made
// with the first use (ole32 loaded then, COM started for the thread), the
// same one for the rest of the run; none when the component cannot be had.
// The reader's and the clipboard's pictures both use it.
IWICImagingFactory* ImagingFactory();

// Handles the message for the form's dialog keys (Tab, arrows, Space on a
// focused button) when it is one; true when handled. Used by every message
// loop of the program.
bool HandleDialogKeys(MSG& message);

// Called in a catch block of a window procedure: shows the exception being
// handled in the error box, by the application's handler.
void ShowMessageError() noexcept;
// Runs a window procedure's work so that no C++ exception leaves it: an error
// is shown in the error box and the message counts as handled. A template, so
// that nothing that could fail (a std::function's allocation) happens
// outside the try.
template <class Work>
LRESULT GuardedMessage(Work&& work) noexcept {
    try {
        return work();
    } catch (...) {
        ShowMessageError();
    }
    return 0;
}

// A function of a loaded library by its name, as the pointer type it is
// declared with (decltype(&Function)); null where there is no library or it
// has no such function. The cast from FARPROC is the documented use of
// GetProcAddress.
template <typename Pointer>
Pointer LibraryFunction(HMODULE library, const char* name) {
    return library == nullptr
               ? nullptr
               : reinterpret_cast<Pointer>(reinterpret_cast<void*>(GetProcAddress(library, name)));
}

}  // namespace win32
