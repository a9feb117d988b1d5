// Buttons and radio groups as BUTTON child windows of the form; fonts and text
// measuring over GDI.
#include "platform/win32/Win32Native.h"

#include <map>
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
    HDC screen = GetDC(nullptr);
    HGDIOBJ old = SelectObject(screen, Win32Font(font, 96));
    const std::wstring wide = WideText(text);
    SIZE size{};
    GetTextExtentPoint32W(screen, wide.c_str(), static_cast<int>(wide.size()), &size);
    SelectObject(screen, old);
    ReleaseDC(nullptr, screen);
    return size.cx;
}

// --- button -------------------------------------------------------------------------

TButton::TButton(TForm& owner, const std::string& caption, int left, int top, int width, int height)
    : impl_(new Impl{owner, nullptr, caption, TRect{left, top, width, height}, {}}) {
    // Each button is a group of its own, so the arrow keys stay within the
    // radio group's items.
    impl_->window = CreateChildButton(owner, caption, BS_PUSHBUTTON | WS_TABSTOP | WS_GROUP,
                                      impl_->bounds, &impl_->onClick);
    AddWinControl(owner, *this, {impl_->window});
}

TButton::~TButton() {
    RemoveWinControl(impl_->owner, *this);
    DestroyWindow(impl_->window);
}

void TButton::SetOnClick(std::function<void()> handler) {
    TForm& form = impl_->owner;
    impl_->onClick = [&form, command = std::move(handler)] {
        if (command) {
            form.RunCommand(command);
        }
    };
}

const std::string& TButton::Caption() const {
    return impl_->caption;
}

TRect TButton::BoundsRect() const {
    return impl_->bounds;
}

bool TButton::Enabled() const {
    return IsWindowEnabled(impl_->window) != FALSE;
}

void TButton::SetEnabled(bool enabled) {
    EnableWindow(impl_->window, enabled ? TRUE : FALSE);
}

bool TButton::Visible() const {
    return IsWindowVisible(impl_->window) != FALSE;
}

bool TButton::Focused() const {
    return GetFocus() == impl_->window;
}

void TButton::SetFocus() {
    ::SetFocus(impl_->window);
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
                FillRect(dc, &r, group->Native().brush);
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
    : impl_(new Impl{owner,
                     nullptr,
                     {},
                     items,
                     TRect{left, top, width, height},
                     0xC0C0C0,
                     CreateSolidBrush(Win32Color(0xC0C0C0)),
                     {}}) {
    impl_->onItemClicked = [this] { SetItemIndex(ItemIndex()); };
    // The items: one column sharing the height evenly below a thin frame;
    // the first starts the group and is its tab stop until another is
    // checked.
    const int margin = 6;
    const int count = static_cast<int>(items.size());
    const int itemHeight = count > 0 ? (height - 2 * margin) / count : 0;
    std::vector<HWND> windows;
    for (int i = 0; i < count; ++i) {
        const DWORD style = BS_AUTORADIOBUTTON | (i == 0 ? WS_GROUP | WS_TABSTOP : 0);
        HWND item = CreateChildButton(
            owner, items[static_cast<std::size_t>(i)], style,
            TRect{left + 8, top + margin + i * itemHeight, width - 12, itemHeight},
            &impl_->onItemClicked);
        impl_->buttons.push_back(item);
    }
    // The frame comes after its items among the form's children, so it lies
    // below them and is no stop of the dialog keys; it ends the items' group.
    impl_->frame = CreateChildButton(owner, "", BS_GROUPBOX | WS_GROUP, impl_->bounds, nullptr);
    SetPropW(impl_->frame, L"VelmoranRadioGroup", this);
    SetPropW(impl_->frame, L"VelmoranRadioFrameProc",
             reinterpret_cast<HANDLE>(GetWindowLongPtrW(impl_->frame, GWLP_WNDPROC)));
    SetWindowLongPtrW(impl_->frame, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(RadioFrameProc));
    SetWindowPos(impl_->frame, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    SetWindowLongW(impl_->frame, GWL_STYLE,
                   GetWindowLongW(impl_->frame, GWL_STYLE) | WS_CLIPSIBLINGS);
    windows.push_back(impl_->frame);
    windows.insert(windows.end(), impl_->buttons.begin(), impl_->buttons.end());
    AddWinControl(owner, *this, windows);
}

TRadioGroup::~TRadioGroup() {
    RemoveWinControl(impl_->owner, *this);
    for (HWND item : impl_->buttons) {
        DestroyWindow(item);
    }
    SetWindowLongPtrW(
        impl_->frame, GWLP_WNDPROC,
        reinterpret_cast<LONG_PTR>(GetPropW(impl_->frame, L"VelmoranRadioFrameProc")));
    RemovePropW(impl_->frame, L"VelmoranRadioGroup");
    RemovePropW(impl_->frame, L"VelmoranRadioFrameProc");
    DestroyWindow(impl_->frame);
    DeleteObject(impl_->brush);
}

int TRadioGroup::ItemIndex() const {
    for (std::size_t i = 0; i < impl_->buttons.size(); ++i) {
        if (SendMessageW(impl_->buttons[i], BM_GETCHECK, 0, 0) == BST_CHECKED) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

void TRadioGroup::SetItemIndex(int index) {
    if (index < 0 || index >= Count()) {
        return;
    }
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

int TRadioGroup::Count() const {
    return static_cast<int>(impl_->items.size());
}

const std::string& TRadioGroup::Item(int index) const {
    return impl_->items.at(static_cast<std::size_t>(index));
}

void TRadioGroup::SetColor(TColorValue value) {
    impl_->color = value;
    HBRUSH old = impl_->brush;
    impl_->brush = CreateSolidBrush(Win32Color(value));
    DeleteObject(old);
    InvalidateRect(impl_->frame, nullptr, TRUE);
    for (HWND item : impl_->buttons) {
        InvalidateRect(item, nullptr, TRUE);
    }
}

TColorValue TRadioGroup::Color() const {
    return impl_->color;
}

TRect TRadioGroup::BoundsRect() const {
    return impl_->bounds;
}

bool TRadioGroup::Enabled() const {
    return IsWindowEnabled(impl_->frame) != FALSE;
}

void TRadioGroup::SetEnabled(bool enabled) {
    EnableWindow(impl_->frame, enabled ? TRUE : FALSE);
    for (HWND item : impl_->buttons) {
        EnableWindow(item, enabled ? TRUE : FALSE);
    }
}

bool TRadioGroup::Visible() const {
    return IsWindowVisible(impl_->frame) != FALSE;
}

bool TRadioGroup::Focused() const {
    HWND focus = GetFocus();
    for (HWND item : impl_->buttons) {
        if (item == focus) {
            return true;
        }
    }
    return focus == impl_->frame;
}

void TRadioGroup::SetFocus() {
    const int index = ItemIndex();
    if (!impl_->buttons.empty()) {
        ::SetFocus(impl_->buttons[static_cast<std::size_t>(index >= 0 ? index : 0)]);
    }
}
