// Buttons and radio groups as BUTTON child windows of the form; fonts and text
// measuring over GDI.
#include "platform/win32/Win32Native.h"

#include <algorithm>
#include <commctrl.h>
#include <map>
#include <stdexcept>
#include <tuple>

using namespace win32;

// --- fonts ------------------------------------------------------------------------

HFONT win32::Win32Font(const TFont& font, int dpi) {
    static std::map<std::tuple<std::string, int, int>, HFONT> fonts;
    const auto key = std::make_tuple(font.Name, font.PixelSize, dpi);
    const auto it = fonts.find(key);
    if (it != fonts.end()) {
        return it->second;
    }
    // A negative height asks for the character height, as the face gives it.
    HFONT handle =
        CreateFontW(-MulDiv(font.PixelSize, dpi, 96), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                    DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                    DEFAULT_PITCH | FF_SWISS, WideText(font.Name).c_str());
    if (handle == nullptr) {
        handle = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    }
    fonts.emplace(key, handle);
    return handle;
}

int TextWidth(const TFont& font, const std::string& text) {
    if (text.empty()) {
        return 0;
    }
    const std::wstring wide = WideText(text);
    const WindowDc screen(nullptr);
    const SelectedObject selected(screen.get(), Win32Font(font, 96));
    SIZE size{};
    GetTextExtentPoint32W(screen.get(), wide.c_str(), static_cast<int>(wide.size()), &size);
    return size.cx;
}

// --- every windowed control --------------------------------------------------------

void TWinControl::WindowDeleter::operator()(Window* window) const {
    if (window != nullptr && window->window != nullptr) {
        DestroyWindow(window->window);
    }
    delete window;
}

TRect TWinControl::BoundsRect() const {
    return window_->bounds;
}

bool TWinControl::Enabled() const {
    return IsWindowEnabled(window_->window) != FALSE;
}

void TWinControl::SetEnabled(bool enabled) {
    EnableWindow(window_->window, enabled ? TRUE : FALSE);
}

bool TWinControl::Visible() const {
    return IsWindowVisible(window_->window) != FALSE;
}

bool TWinControl::Focused() const {
    return GetFocus() == window_->window;
}

void TWinControl::SetFocus() {
    ::SetFocus(window_->window);
}

bool win32::HoldsWindow(const TWinControl& control, HWND window) {
    if (window == Win32Window(control)) {
        return true;
    }
    const auto* group = dynamic_cast<const TRadioGroup*>(&control);
    if (group == nullptr) {
        return false;
    }
    const std::vector<HWND>& items = group->Native().buttons;
    return std::find(items.begin(), items.end(), window) != items.end();
}

// --- button -------------------------------------------------------------------------

TButton::TButton(TForm& owner, const std::string& caption, int left, int top, int width, int height)
    : TWinControl(owner), caption_(caption) {
    auto* native = new Window{nullptr, TRect{left, top, width, height}, [this] { Clicked(); }};
    SetNativeWindow(native);
    // Each button is a group of its own, so the arrow keys stay within the
    // radio group's items.
    native->window = CreateChildButton(owner, caption, BS_PUSHBUTTON | WS_TABSTOP | WS_GROUP,
                                       native->bounds, &native->onClicked);
}

// --- radio group --------------------------------------------------------------------

namespace {

// The group box paints its own background in the group's colour and an etched
// frame without a caption; the items lie above it.
LRESULT CALLBACK RadioFrameProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    const auto* group =
        reinterpret_cast<const TRadioGroup*>(GetPropW(window, L"VelmoranRadioGroup"));
    switch (message) {
        case WM_ERASEBKGND:
            return 1;
        case WM_PAINT:
        case WM_PRINTCLIENT: {
            PAINTSTRUCT paint{};
            HDC dc =
                message == WM_PAINT ? BeginPaint(window, &paint) : reinterpret_cast<HDC>(wParam);
            RECT r;
            GetClientRect(window, &r);
            if (group != nullptr) {
                FillRect(dc, &r, group->Native().brush.get());
            }
            // The frame as a caption-less group box draws it: two pixels
            // below the top, etched.
            r.top += Scaled(2);
            DrawEdge(dc, &r, EDGE_ETCHED, BF_RECT);
            if (message == WM_PAINT) {
                EndPaint(window, &paint);
            }
            return 0;
        }
        case WM_NCHITTEST:
            return HTTRANSPARENT;
        default:
            break;
    }
    const auto original = reinterpret_cast<WNDPROC>(GetPropW(window, L"VelmoranRadioFrameProc"));
    return CallWindowProcW(original, window, message, wParam, lParam);
}

}  // namespace

TRadioGroup::TRadioGroup(TForm& owner, const std::vector<std::string>& items, int left, int top,
                         int width, int height)
    : TWinControl(owner), items_(items), impl_(std::make_unique<Impl>()) {
    impl_->brush.Reset(CreateSolidBrush(Win32Color(color_)));
    // An item clicked: the checked item becomes the group's tab stop.
    auto* native = new Window{nullptr, TRect{left, top, width, height}, [this] {
                                  SetItemIndex(ItemIndex());
                                  Clicked();
                              }};
    SetNativeWindow(native);
    // The items: one column sharing the height evenly below a thin frame;
    // the first starts the group and is its tab stop until another is
    // checked.
    const int margin = 6;
    const int count = static_cast<int>(items.size());
    const int itemHeight = count > 0 ? (height - 2 * margin) / count : 0;
    for (int i = 0; i < count; ++i) {
        const DWORD style = BS_AUTORADIOBUTTON | (i == 0 ? WS_GROUP | WS_TABSTOP : 0);
        HWND item = CreateChildButton(
            owner, items[static_cast<std::size_t>(i)], style,
            TRect{left + 8, top + margin + i * itemHeight, width - 12, itemHeight},
            &native->onClicked);
        impl_->buttons.push_back(item);
    }
    // The frame comes after its items among the form's children, so it lies
    // below them and is no stop of the dialog keys; it ends the items' group.
    HWND frame = CreateChildButton(owner, "", BS_GROUPBOX | WS_GROUP, native->bounds, nullptr);
    native->window = frame;
    SetPropW(frame, L"VelmoranRadioGroup", this);
    SetPropW(frame, L"VelmoranRadioFrameProc",
             reinterpret_cast<HANDLE>(GetWindowLongPtrW(frame, GWLP_WNDPROC)));
    SetWindowLongPtrW(frame, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(RadioFrameProc));
    SetWindowPos(frame, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    SetWindowLongW(frame, GWL_STYLE, GetWindowLongW(frame, GWL_STYLE) | WS_CLIPSIBLINGS);
}

// The items go first; the frame, the control's own window, goes after them.
TRadioGroup::~TRadioGroup() {
    for (HWND item : impl_->buttons) {
        DestroyWindow(item);
    }
    if (HWND frame = Win32Window(*this); frame != nullptr) {
        SetWindowLongPtrW(frame, GWLP_WNDPROC,
                          reinterpret_cast<LONG_PTR>(GetPropW(frame, L"VelmoranRadioFrameProc")));
        RemovePropW(frame, L"VelmoranRadioGroup");
        RemovePropW(frame, L"VelmoranRadioFrameProc");
    }
}

int TRadioGroup::ItemIndex() const {
    for (std::size_t i = 0; i < impl_->buttons.size(); ++i) {
        if (SendMessageW(impl_->buttons[i], BM_GETCHECK, 0, 0) == BST_CHECKED) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

void TRadioGroup::CheckItem(int index) {
    for (std::size_t i = 0; i < impl_->buttons.size(); ++i) {
        HWND item = impl_->buttons[i];
        const bool checked = static_cast<int>(i) == index;
        SendMessageW(item, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
        // The checked item is the group's tab stop.
        LONG style = GetWindowLongW(item, GWL_STYLE);
        style = checked ? (style | WS_TABSTOP) : (style & ~WS_TABSTOP);
        SetWindowLongW(item, GWL_STYLE, style);
    }
}

void TRadioGroup::ShowColor() {
    // The frame and the items ask for the new brush when they paint next.
    impl_->brush.Reset(CreateSolidBrush(Win32Color(color_)));
    InvalidateRect(Win32Window(*this), nullptr, TRUE);
    for (HWND item : impl_->buttons) {
        InvalidateRect(item, nullptr, TRUE);
    }
}

// The items are windows of their own beside the frame: they are enabled with
// it, and the focus goes to the checked one.
void TRadioGroup::SetEnabled(bool enabled) {
    TWinControl::SetEnabled(enabled);
    for (HWND item : impl_->buttons) {
        EnableWindow(item, enabled ? TRUE : FALSE);
    }
}

bool TRadioGroup::Focused() const {
    HWND focus = GetFocus();
    for (HWND item : impl_->buttons) {
        if (item == focus) {
            return true;
        }
    }
    return TWinControl::Focused();
}

void TRadioGroup::SetFocus() {
    const int index = ItemIndex();
    if (!impl_->buttons.empty()) {
        ::SetFocus(impl_->buttons[static_cast<std::size_t>(index >= 0 ? index : 0)]);
    }
}

// --- check box -------------------------------------------------------------------

TCheckBox::TCheckBox(TForm& owner, const std::string& caption, int left, int top, int width,
                     int height)
    : TWinControl(owner), caption_(caption) {
    auto* native = new Window{nullptr, TRect{left, top, width, height}, [this] { Clicked(); }};
    SetNativeWindow(native);
    native->window = CreateChildButton(owner, caption, BS_AUTOCHECKBOX | WS_TABSTOP | WS_GROUP,
                                       native->bounds, &native->onClicked);
}

bool TCheckBox::Checked() const {
    return SendMessageW(Win32Window(*this), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void TCheckBox::SetChecked(bool checked) {
    SendMessageW(Win32Window(*this), BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

// --- track bar -------------------------------------------------------------------

namespace {

// The common controls' track bar class, registered once. comctl32 is loaded
// with the first track bar, not when the program starts: the main window
// needs none.
bool TrackBarClassReady() {
    static const bool ready = [] {
        const HMODULE library = LoadLibraryW(L"comctl32.dll");
        if (library == nullptr) {
            return false;
        }
        const auto initialize =
            LibraryFunction<decltype(&InitCommonControlsEx)>(library, "InitCommonControlsEx");
        INITCOMMONCONTROLSEX classes{sizeof(INITCOMMONCONTROLSEX), ICC_BAR_CLASSES};
        return initialize != nullptr && initialize(&classes) != FALSE;
    }();
    return ready;
}

}  // namespace

TTrackBar::TTrackBar(TForm& owner, int min, int max, int left, int top, int width, int height)
    : TWinControl(owner), min_(min), max_(max) {
    if (!TrackBarClassReady()) {
        throw std::runtime_error("Error creating window");
    }
    auto* native = new Window{nullptr, TRect{left, top, width, height}, [this] { Changed(); }};
    SetNativeWindow(native);
    native->window = CreateChildWindow(
        owner, TRACKBAR_CLASSW, "", TBS_HORZ | TBS_BOTTOM | TBS_AUTOTICKS | WS_TABSTOP | WS_GROUP,
        native->bounds, &native->onClicked);
    HWND bar = native->window;
    SendMessageW(bar, TBM_SETRANGEMIN, FALSE, min);
    SendMessageW(bar, TBM_SETRANGEMAX, FALSE, max);
    SendMessageW(bar, TBM_SETLINESIZE, 0, 1);
    SendMessageW(bar, TBM_SETPAGESIZE, 0, std::max(1, (max - min) / 10));
    SendMessageW(bar, TBM_SETTICFREQ, static_cast<WPARAM>(std::max(1, (max - min) / 10)), 0);
    SendMessageW(bar, TBM_SETPOS, TRUE, min);
}

int TTrackBar::Position() const {
    return static_cast<int>(SendMessageW(Win32Window(*this), TBM_GETPOS, 0, 0));
}

void TTrackBar::SetPosition(int position) {
    SendMessageW(Win32Window(*this), TBM_SETPOS, TRUE, std::clamp(position, min_, max_));
}
