// The form over a top-level window: fixed client area, single border, system
// menu, minimise and close, owned by the hidden application window. Here its
// window's making and layout, its caption and icon, showing it and its modal
// loop; its messages and keys are in Win32FormMessages.cpp, its painting in
// Win32FormPainting.cpp.
#include "platform/win32/Win32Native.h"

#include <algorithm>
#include <stdexcept>

using namespace win32;

namespace {

// Shows a window text just set (the caption) at once, as Windows does, also
// under Wine and while a command holds the thread; handles no message.
void ShowWindowTextNow() {
    // Wine draws the caption into the window's picture, and hands that and
    // the new name to the X server, only when the thread next looks at its
    // queue; a command that holds the thread (a transfer waiting on the
    // serial line) would show its status only when it ends. A look that
    // waits for nothing takes no message out and dispatches none, so no
    // command can start meanwhile. Windows has drawn the caption already.
    MsgWaitForMultipleObjectsEx(0, nullptr, 0, QS_ALLINPUT, 0);
}
constexpr DWORD FormStyle =
    WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
constexpr DWORD FormExStyle = WS_EX_CONTROLPARENT;

// The window size for a client area of the given size at scale 1.
SIZE WindowSizeFor(int clientWidth, int clientHeight) {
    RECT r{0, 0, Scaled(clientWidth), Scaled(clientHeight)};
    AdjustWindowRectEx(&r, FormStyle, FALSE, FormExStyle);
    return SIZE{r.right - r.left, r.bottom - r.top};
}

// An icon of the picture, with its alpha; none where GDI cannot make it.
IconHandle IconFromPixels(const TPixelBuffer& image) {
    BITMAPV5HEADER header{};
    header.bV5Size = sizeof header;
    header.bV5Width = image.Width();
    header.bV5Height = -image.Height();
    header.bV5Planes = 1;
    header.bV5BitCount = 32;
    header.bV5Compression = BI_BITFIELDS;
    header.bV5RedMask = 0x00FF0000;
    header.bV5GreenMask = 0x0000FF00;
    header.bV5BlueMask = 0x000000FF;
    header.bV5AlphaMask = 0xFF000000;
    void* bits = nullptr;
    const BitmapHandle color = [&] {
        const WindowDc screen(nullptr);
        return BitmapHandle(CreateDIBSection(screen.get(), reinterpret_cast<BITMAPINFO*>(&header),
                                             DIB_RGB_COLORS, &bits, nullptr, 0));
    }();
    if (!color) {
        return IconHandle();
    }
    std::copy(image.Data(), image.Data() + static_cast<std::size_t>(image.Width()) * image.Height(),
              static_cast<std::uint32_t*>(bits));
    const BitmapHandle mask(CreateBitmap(image.Width(), image.Height(), 1, 1, nullptr));
    ICONINFO info{};
    info.fIcon = TRUE;
    info.hbmColor = color.get();
    info.hbmMask = mask.get();
    // The icon holds copies of both bitmaps.
    return IconHandle(CreateIconIndirect(&info));
}

// The icon of the size nearest to the one asked, bigger preferred.
const TPixelBuffer* NearestSize(const std::vector<TPixelBuffer>& sizes, int wanted) {
    const TPixelBuffer* best = nullptr;
    for (const TPixelBuffer& image : sizes) {
        if (image.Empty()) {
            continue;
        }
        if (best == nullptr || (best->Width() < wanted && image.Width() > best->Width()) ||
            (image.Width() >= wanted && image.Width() < best->Width())) {
            best = &image;
        }
    }
    return best;
}

}  // namespace

HWND win32::CreateChildButton(TForm& form, const std::string& text, DWORD style,
                              const TRect& bounds, const std::function<void()>* onClicked) {
    return CreateChildWindow(form, L"BUTTON", text, style, bounds, onClicked);
}

HWND win32::CreateChildWindow(TForm& form, const wchar_t* windowClass, const std::string& text,
                              DWORD style, const TRect& bounds,
                              const std::function<void()>* onClicked) {
    TForm::Impl& impl = form.Native();
    const RECT r = ScaledRect(bounds);
    HWND child = CreateWindowExW(
        0, windowClass, WideText(text).c_str(), WS_CHILD | WS_VISIBLE | style, r.left, r.top,
        r.right - r.left, r.bottom - r.top, impl.window,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(impl.nextId++)), Win32Instance(), nullptr);
    if (child == nullptr) {
        throw std::runtime_error("Error creating window");
    }
    SendMessageW(child, WM_SETFONT,
                 reinterpret_cast<WPARAM>(Win32Font(DefaultControlFont(), ScreenDpi())), FALSE);
    SetWindowLongPtrW(child, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(onClicked));
    return child;
}

std::unique_ptr<TForm::Impl, TForm::NativeDeleter> TForm::NewNative(TForm& form) {
    // Double clicks are told apart (WM_LBUTTONDBLCLK) for TForm::DoubleClick.
    RegisterWindowClass(FormWindowClass, FormWindowProc, true, 0, CS_DBLCLKS);
    std::unique_ptr<Impl, NativeDeleter> impl(new Impl);
    impl->form = &form;
    // Created hidden; controls are its children from their construction on.
    impl->window =
        CreateWindowExW(FormExStyle, FormWindowClass, L"", FormStyle, CW_USEDEFAULT, CW_USEDEFAULT,
                        100, 100, Win32ApplicationWindow(), nullptr, Win32Instance(), impl.get());
    if (impl->window == nullptr) {
        throw std::runtime_error("Error creating window");
    }
    return impl;
}

// The icons go after the window that shows them.
void TForm::NativeDeleter::operator()(Impl* impl) const {
    if (impl->window != nullptr) {
        SetWindowLongPtrW(impl->window, GWLP_USERDATA, 0);
        DestroyWindow(impl->window);
    }
    delete impl;
}

void TForm::SetClientSize(int width, int height) {
    impl_->clientWidth = width;
    impl_->clientHeight = height;
    const SIZE size = WindowSizeFor(width, height);
    SetWindowPos(impl_->window, nullptr, 0, 0, size.cx, size.cy,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

int TForm::ClientWidth() const {
    return impl_->clientWidth;
}

int TForm::ClientHeight() const {
    return impl_->clientHeight;
}

void TForm::SetCaption(const std::string& caption) {
    caption_ = caption;
    // Redraws the title bar before it returns, also while a command keeps
    // the thread busy; no input is handled meanwhile.
    SetWindowTextW(impl_->window, WideText(caption).c_str());
    ShowWindowTextNow();
}

void TForm::SetIcon(const std::vector<TPixelBuffer>& sizes) {
    const TPixelBuffer* big = NearestSize(sizes, GetSystemMetrics(SM_CXICON));
    const TPixelBuffer* small = NearestSize(sizes, GetSystemMetrics(SM_CXSMICON));
    // The window only points to its icons: the form keeps them, and each
    // one replaced goes once the window shows its successor.
    const auto show = [this](const TPixelBuffer* image, WPARAM kind, IconHandle& kept) {
        if (image == nullptr) {
            return;
        }
        if (IconHandle icon = IconFromPixels(*image)) {
            SendMessageW(impl_->window, WM_SETICON, kind, reinterpret_cast<LPARAM>(icon.get()));
            kept = std::move(icon);
        }
    };
    show(big, ICON_BIG, impl_->bigIcon);
    show(small, ICON_SMALL, impl_->smallIcon);
}

bool TForm::HasIcon() const {
    return SendMessageW(impl_->window, WM_GETICON, ICON_BIG, 0) != 0 ||
           SendMessageW(impl_->window, WM_GETICON, ICON_SMALL, 0) != 0;
}

std::vector<TWinControl*> TForm::TabOrder() const {
    // The order the dialog manager moves through with Tab: the child windows
    // in their order, each tab stop once; a group's items are one stop.
    std::vector<TWinControl*> order;
    for (HWND child = GetWindow(impl_->window, GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
        if ((GetWindowLongW(child, GWL_STYLE) & WS_TABSTOP) == 0) {
            continue;
        }
        for (TWinControl* control : WinControls()) {
            if (HoldsWindow(*control, child) &&
                std::find(order.begin(), order.end(), control) == order.end()) {
                order.push_back(control);
            }
        }
    }
    return order;
}

void TForm::ShowFirstTime() {
    HWND window = impl_->window;
    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    RECT frame;
    GetWindowRect(window, &frame);
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;
    const int left = work.left + (work.right - work.left - width) / 2;
    const int top = work.top + (work.bottom - work.top - height) / 2;
    SetWindowPos(window, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    ShowWindow(window, SW_SHOW);
    SetForegroundWindow(window);
    UpdateWindow(window);
    if (!impl_->shownOnce) {
        impl_->shownOnce = true;
        // The focus on the first control in tab order.
        const std::vector<TWinControl*> order = TabOrder();
        if (!order.empty()) {
            order.front()->SetFocus();
            impl_->lastFocus = GetFocus();
        }
    }
}

bool TForm::Visible() const {
    return IsWindowVisible(impl_->window) != FALSE;
}

void TForm::Invalidate(const TRect& rect) {
    if (rect.Empty()) {
        return;
    }
    const RECT r = ScaledRect(rect);
    InvalidateRect(impl_->window, &r, FALSE);
}

void TForm::Invalidate() {
    InvalidateRect(impl_->window, nullptr, FALSE);
}

int TForm::ShowModal() {
    HWND window = impl_->window;
    TForm* main = Application != nullptr ? Application->MainForm() : nullptr;
    HWND owner = main != nullptr && main != this ? Win32Window(*main) : Win32ApplicationWindow();
    HWND previous = GetActiveWindow();
    // A dialog of its owner: a title bar with close only, kept above it.
    SetWindowLongW(window, GWL_STYLE, GetWindowLongW(window, GWL_STYLE) & ~WS_MINIMIZEBOX);
    SetWindowLongPtrW(window, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(owner));
    RECT over{};
    if (owner != nullptr && IsWindowVisible(owner)) {
        GetWindowRect(owner, &over);
    } else {
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &over, 0);
    }
    RECT frame;
    GetWindowRect(window, &frame);
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;
    SetWindowPos(window, nullptr, (over.left + over.right - width) / 2,
                 (over.top + over.bottom - height) / 2, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
    modalResult_ = mrNone;
    bool quit = false;
    WPARAM quitCode = 0;
    {
        // Every other window of the program takes no input meanwhile.
        const DisabledTaskWindows others(window);
        impl_->modal = true;
        ShowWindow(window, SW_SHOW);
        SetForegroundWindow(window);
        UpdateWindow(window);
        const std::vector<TWinControl*> order = TabOrder();
        if (focusFormAtShow_) {
            FocusForm();
        } else if (!order.empty()) {
            order.front()->SetFocus();
        }
        MSG message;
        while (modalResult_ == mrNone) {
            if (GetMessageW(&message, nullptr, 0, 0) <= 0) {
                // The program is ending: the dialog ends as cancelled and the
                // loop around it sees the quit too.
                quit = true;
                quitCode = message.wParam;
                modalResult_ = mrCancel;
                break;
            }
            if (HandleDialogKeys(message)) {
                continue;
            }
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        impl_->modal = false;
    }
    // The owner is enabled again before the dialog goes, so it is the one
    // the system activates.
    ShowWindow(window, SW_HIDE);
    if (previous != nullptr && IsWindow(previous)) {
        SetActiveWindow(previous);
    } else if (owner != nullptr) {
        SetActiveWindow(owner);
    }
    if (quit) {
        PostQuitMessage(static_cast<int>(quitCode));
    }
    return modalResult_;
}

void TForm::SetModalResult(int result) {
    modalResult_ = result;
    // Wakes the modal loop, which looks at the result after each message.
    if (impl_->modal) {
        PostMessageW(impl_->window, WM_NULL, 0, 0);
    }
}

void TForm::FocusForm() {
    ::SetFocus(impl_->window);
}

int PopupMenu(TForm& form, const std::vector<TMenuItem>& items, int x, int y) {
    HMENU menu = CreatePopupMenu();
    if (menu == nullptr) {
        throw std::runtime_error("Error creating window");
    }
    for (std::size_t i = 0; i < items.size(); ++i) {
        // An ampersand is shown as it stands, not taken as a mnemonic; the
        // keys go in the menu's column for them, after a tab.
        std::wstring text;
        for (const wchar_t c : WideText(items[i].caption)) {
            text += c;
            if (c == L'&') {
                text += L'&';
            }
        }
        if (!items[i].shortCut.empty()) {
            text += L'\t' + WideText(items[i].shortCut);
        }
        AppendMenuW(menu, MF_STRING | (items[i].enabled ? 0 : MF_GRAYED), i + 1, text.c_str());
    }
    HWND window = Win32Window(form);
    POINT at{Scaled(x), Scaled(y)};
    ClientToScreen(window, &at);
    // The menu closes when the user clicks elsewhere only while its owner is
    // the foreground window.
    SetForegroundWindow(window);
    const BOOL chosen = TrackPopupMenuEx(
        menu, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_LEFTALIGN | TPM_TOPALIGN | TPM_NONOTIFY, at.x,
        at.y, window, nullptr);
    DestroyMenu(menu);
    return chosen > 0 ? static_cast<int>(chosen) - 1 : -1;
}
