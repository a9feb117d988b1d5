// The form over a top-level window: fixed client area, single border, system
// menu, minimise and close, owned by the hidden application window. The client
// area is painted by TForm::PaintClient through GDI, double-buffered.
#include "platform/win32/Win32Native.h"

#include <algorithm>
#include <commctrl.h>
#include <stdexcept>

using namespace win32;

namespace {

constexpr const wchar_t* FormWindowClass = L"VelmoranForm";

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

// The face's painter over a GDI device context at the screen's scale.
class GdiPainter final : public TFormPainter {
public:
    explicit GdiPainter(HDC dc) : dc_(dc) {}

    void FillRect(const TRect& rect, TColorValue color) override {
        if (rect.Empty()) {
            return;
        }
        const RECT r = ScaledRect(rect);
        SetDCBrushColor(dc_, Win32Color(color));
        ::FillRect(dc_, &r, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
    }

    void DrawImage(int left, int top, const TPixelBuffer& image, const TRect& clip) override {
        if (image.Empty() || clip.Empty()) {
            return;
        }
        const int saved = SaveDC(dc_);
        const RECT c = ScaledRect(clip);
        IntersectClipRect(dc_, c.left, c.top, c.right, c.bottom);
        // The buffer is a top-down 32-bit DIB as it stands; on a scaled
        // screen each pixel becomes a sharp block.
        const BITMAPINFO info = TopDownBitmapInfo(image.Width(), image.Height());
        SetStretchBltMode(dc_, COLORONCOLOR);
        StretchDIBits(dc_, Scaled(left), Scaled(top), Scaled(left + image.Width()) - Scaled(left),
                      Scaled(top + image.Height()) - Scaled(top), 0, 0, image.Width(),
                      image.Height(), image.Data(), &info, DIB_RGB_COLORS, SRCCOPY);
        RestoreDC(dc_, saved);
    }

    void DrawText(const TRect& rect, const std::string& text, const TFont& font,
                  TColorValue color) override {
        if (rect.Empty() || text.empty()) {
            return;
        }
        RECT r = ScaledRect(rect);
        const std::wstring wide = WideText(text);
        const SelectedObject selected(dc_, Win32Font(font, ScreenDpi()));
        SetBkMode(dc_, TRANSPARENT);
        SetTextColor(dc_, Win32Color(color));
        DrawTextW(dc_, wide.c_str(), static_cast<int>(wide.size()), &r,
                  DT_LEFT | DT_TOP | DT_SINGLELINE | DT_NOPREFIX);
    }

private:
    HDC dc_;
};

// Paints the whole client area into dc through a bitmap of its own, then
// copies it, so the window never shows a half-painted state. The bitmap and
// its DC go on every path, also when painting throws.
void PaintBuffered(const TForm& form, HDC dc, const RECT& area) {
    RECT client;
    GetClientRect(Win32Window(form), &client);
    const int width = std::max<int>(client.right, 1);
    const int height = std::max<int>(client.bottom, 1);
    const MemoryDc memory(CreateCompatibleDC(dc));
    const BitmapHandle bitmap(memory ? CreateCompatibleBitmap(dc, width, height) : nullptr);
    if (!bitmap) {
        // Out of GDI resources: paint straight onto the window.
        GdiPainter painter(dc);
        form.PaintClient(painter);
        return;
    }
    const SelectedObject selected(memory.get(), bitmap.get());
    GdiPainter painter(memory.get());
    form.PaintClient(painter);
    BitBlt(dc, area.left, area.top, area.right - area.left, area.bottom - area.top, memory.get(),
           area.left, area.top, SRCCOPY);
}

// What the form's window is made for: the Impl it was created with.
TForm::Impl* NativeOf(HWND window) {
    return reinterpret_cast<TForm::Impl*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

// A point of the client area at the screen's scale, at scale 1.
int Unscaled(int value) {
    return MulDiv(value, 96, ScreenDpi());
}

TMouseEvent MouseEventOf(TMouseEvent::Action action, TMouseEvent::Button button, LPARAM lParam) {
    // Signed: a drag held beyond the window reports points left of or above it.
    const int x = static_cast<short>(LOWORD(lParam));
    const int y = static_cast<short>(HIWORD(lParam));
    return TMouseEvent{action, button, Unscaled(x), Unscaled(y)};
}

// The form's colour as a brush, for the controls that paint their own
// background (check boxes, track bars).
HBRUSH BackgroundBrush(TForm& form) {
    TForm::Impl& impl = form.Native();
    if (!impl.background) {
        impl.background.Reset(CreateSolidBrush(Win32Color(form.Color())));
    }
    return impl.background.get();
}

// The control whose window sent a notification: its handler, if any.
const std::function<void()>* ClickHandlerOf(HWND child) {
    return reinterpret_cast<const std::function<void()>*>(GetWindowLongPtrW(child, GWLP_USERDATA));
}

// The radio group an item window belongs to, for its colour.
const TRadioGroup* RadioGroupOf(const TForm& form, HWND child) {
    for (const TWinControl* control : form.WinControls()) {
        if (HoldsWindow(*control, child)) {
            return dynamic_cast<const TRadioGroup*>(control);
        }
    }
    return nullptr;
}

// A check box or track bar of the form, which paints its own background.
bool LiesOnFormColor(const TForm& form, HWND child) {
    for (const TWinControl* control : form.WinControls()) {
        if (Win32Window(*control) == child) {
            return dynamic_cast<const TCheckBox*>(control) != nullptr ||
                   dynamic_cast<const TTrackBar*>(control) != nullptr;
        }
    }
    return false;
}

LRESULT HandleFormMessage(TForm::Impl& impl, HWND window, UINT message, WPARAM wParam,
                          LPARAM lParam) {
    TForm& form = *impl.form;
    switch (message) {
        case WM_ERASEBKGND:
            return 1;  // WM_PAINT paints every pixel
        case WM_PAINT: {
            const PaintDc paint(window);
            try {
                PaintBuffered(form, paint.get(), paint.Area());
            } catch (...) {
                // Nothing is shown for a paint that failed; the next one tries again.
            }
            return 0;
        }
        case WM_PRINTCLIENT: {
            RECT client;
            GetClientRect(window, &client);
            PaintBuffered(form, reinterpret_cast<HDC>(wParam), client);
            return 0;
        }
        case WM_COMMAND:
            if (HIWORD(wParam) == BN_CLICKED && lParam != 0) {
                if (const auto* handler = ClickHandlerOf(reinterpret_cast<HWND>(lParam))) {
                    (*handler)();
                }
                return 0;
            }
            break;
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLORBTN: {
            auto* dc = reinterpret_cast<HDC>(wParam);
            if (const TRadioGroup* group = RadioGroupOf(form, reinterpret_cast<HWND>(lParam))) {
                SetBkColor(dc, Win32Color(group->Color()));
                SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
                return reinterpret_cast<LRESULT>(group->Native().brush.get());
            }
            // Check boxes and track bars lie on the form's colour; the other
            // controls keep the system's.
            if (LiesOnFormColor(form, reinterpret_cast<HWND>(lParam))) {
                SetBkColor(dc, Win32Color(form.Color()));
                SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
                return reinterpret_cast<LRESULT>(BackgroundBrush(form));
            }
            break;
        }
        case WM_HSCROLL:
            // A track bar the user moved; the end of a move reports no new
            // position.
            if (lParam != 0 && LOWORD(wParam) != TB_ENDTRACK) {
                if (const auto* handler = ClickHandlerOf(reinterpret_cast<HWND>(lParam))) {
                    (*handler)();
                }
                return 0;
            }
            break;
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
        case WM_MBUTTONDOWN: {
            const TMouseEvent::Button button = message == WM_LBUTTONDOWN ? TMouseEvent::Button::Left
                                               : message == WM_RBUTTONDOWN
                                                   ? TMouseEvent::Button::Right
                                                   : TMouseEvent::Button::Middle;
            // The moves until the release come here, also from beyond the window.
            SetCapture(window);
            form.MouseInput(MouseEventOf(TMouseEvent::Action::Down, button, lParam));
            return 0;
        }
        case WM_MOUSEMOVE:
            if ((wParam & (MK_LBUTTON | MK_RBUTTON | MK_MBUTTON)) != 0) {
                form.MouseInput(
                    MouseEventOf(TMouseEvent::Action::Move, TMouseEvent::Button::None, lParam));
            }
            return 0;
        case WM_LBUTTONUP:
        case WM_RBUTTONUP:
        case WM_MBUTTONUP: {
            const TMouseEvent::Button button = message == WM_LBUTTONUP ? TMouseEvent::Button::Left
                                               : message == WM_RBUTTONUP
                                                   ? TMouseEvent::Button::Right
                                                   : TMouseEvent::Button::Middle;
            if ((wParam & (MK_LBUTTON | MK_RBUTTON | MK_MBUTTON)) == 0 && GetCapture() == window) {
                ReleaseCapture();
            }
            form.MouseInput(MouseEventOf(TMouseEvent::Action::Up, button, lParam));
            // The system turns a right release into WM_CONTEXTMENU.
            break;
        }
        case WM_CONTEXTMENU:
            // Asked for with the mouse over the form itself; the keyboard's
            // ways (lParam -1) reach the key preview, and a control's request
            // stops here.
            if (reinterpret_cast<HWND>(wParam) == window && lParam != -1) {
                POINT at{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
                ScreenToClient(window, &at);
                form.ContextPopup(Unscaled(at.x), Unscaled(at.y));
            }
            return 0;
        case WM_ACTIVATE:
            // As the dialog manager does: the focus leaves with the
            // activation and comes back to the same control.
            if (LOWORD(wParam) == WA_INACTIVE) {
                HWND focus = GetFocus();
                if (focus != nullptr && IsChild(window, focus)) {
                    impl.lastFocus = focus;
                }
            } else if (impl.lastFocus != nullptr && IsWindow(impl.lastFocus) &&
                       IsWindowEnabled(impl.lastFocus)) {
                SetFocus(impl.lastFocus);
                return 0;
            }
            break;
        case WM_SYSCOMMAND:
            // Minimising the form minimises the application: its taskbar
            // entry stays, and restoring it shows the form again.
            if ((wParam & 0xFFF0) == SC_MINIMIZE && Win32ApplicationWindow() != nullptr &&
                IsWindowVisible(Win32ApplicationWindow())) {
                ShowWindow(Win32ApplicationWindow(), SW_MINIMIZE);
                return 0;
            }
            break;
        case WM_DROPFILES:
            HandleDroppedFiles(form, reinterpret_cast<HANDLE>(wParam));
            return 0;
        case WM_CLOSE:
            // A modal form ends as its Cancel would.
            if (impl.modal) {
                if (form.ModalResult() == mrNone) {
                    form.SetModalResult(mrCancel);
                }
                return 0;
            }
            // Nothing is asked or saved: the window goes, and with the main
            // form the program ends.
            ShowWindow(window, SW_HIDE);
            if (Application != nullptr && Application->MainForm() == &form) {
                PostQuitMessage(0);
            }
            return 0;
        default:
            break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

LRESULT CALLBACK FormWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(window, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    // Until CreateWindowExW returns, and from the window's destruction on,
    // the window is not yet, or no longer, the form's.
    TForm::Impl* native = NativeOf(window);
    if (native == nullptr || native->window != window) {
        return DefWindowProcW(window, message, wParam, lParam);
    }
    return GuardedMessage(
        [&] { return HandleFormMessage(*native, window, message, wParam, lParam); });
}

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

TForm* win32::FormOfWindow(HWND window) {
    wchar_t className[32] = {};
    GetClassNameW(window, className, 32);
    if (lstrcmpW(className, FormWindowClass) != 0) {
        return nullptr;
    }
    TForm::Impl* impl = NativeOf(window);
    return impl != nullptr ? impl->form : nullptr;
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

namespace {

// A key pressed in a form: to the form's key preview first. True when a
// handler took it.
bool PreviewKey(TForm& form, const MSG& message) {
    if (message.message != WM_KEYDOWN && message.message != WM_SYSKEYDOWN) {
        return false;
    }
    const int key = static_cast<int>(message.wParam);
    // The modifiers alone are no key of their own.
    switch (key) {
        case VK_SHIFT:
        case VK_CONTROL:
        case VK_MENU:
        case VK_LWIN:
        case VK_RWIN:
            return false;
        default:
            break;
    }
    const TKeyPress press{key, GetKeyState(VK_SHIFT) < 0, GetKeyState(VK_CONTROL) < 0,
                          (message.lParam & (LPARAM{1} << 29)) != 0 || GetKeyState(VK_MENU) < 0};
    return form.PreviewKey(press);
}

}  // namespace

void TForm::ShowDefaultButton(TButton* button) {
    // The dialog manager's default push button: drawn with its heavy frame.
    // The form's key preview presses it (TForm::PreviewKey) before
    // IsDialogMessage sees Return, so the two cannot disagree.
    for (TWinControl* control : WinControls()) {
        if (dynamic_cast<TButton*>(control) != nullptr) {
            SendMessageW(Win32Window(*control), BM_SETSTYLE,
                         control == button ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, TRUE);
        }
    }
}

bool win32::HandleDialogKeys(MSG& message) {
    if (message.hwnd == nullptr || message.message < WM_KEYFIRST || message.message > WM_KEYLAST) {
        return false;
    }
    HWND root = GetAncestor(message.hwnd, GA_ROOT);
    if (root == nullptr) {
        return false;
    }
    TForm* form = FormOfWindow(root);
    if (form == nullptr) {
        return false;
    }
    // The release of a key a handler took goes nowhere either: the system
    // would act on it (F10's release opens the window's menu, the Menu key's
    // asks the control for its context menu).
    static WPARAM takenKey = 0;
    if ((message.message == WM_KEYUP || message.message == WM_SYSKEYUP) && takenKey != 0 &&
        message.wParam == takenKey) {
        takenKey = 0;
        return true;
    }
    if (PreviewKey(*form, message)) {
        takenKey = message.wParam;
        return true;
    }
    return IsDialogMessageW(root, &message) != FALSE;
}

std::unique_ptr<TForm::Impl, TForm::NativeDeleter> TForm::NewNative(TForm& form) {
    RegisterWindowClass(FormWindowClass, FormWindowProc, true);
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
        if (!order.empty()) {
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
