// The form over a top-level window: fixed client area, single border, system
// menu, minimise and close, owned by the hidden application window. The client
// area is painted by TForm::PaintClient through GDI, double-buffered.
#include "platform/win32/Win32Native.h"

#include <algorithm>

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
        HGDIOBJ oldFont = SelectObject(dc_, Win32Font(font, ScreenDpi()));
        SetBkMode(dc_, TRANSPARENT);
        SetTextColor(dc_, Win32Color(color));
        const std::wstring wide = WideText(text);
        DrawTextW(dc_, wide.c_str(), static_cast<int>(wide.size()), &r,
                  DT_LEFT | DT_TOP | DT_SINGLELINE | DT_NOPREFIX);
        SelectObject(dc_, oldFont);
    }

private:
    HDC dc_;
};

// Paints the whole client area into dc through a bitmap of its own, then
// copies it, so the window never shows a half-painted state.
void PaintBuffered(const TForm& form, HDC dc, const RECT& area) {
    RECT client;
    GetClientRect(Win32Window(form), &client);
    const int width = std::max<int>(client.right, 1);
    const int height = std::max<int>(client.bottom, 1);
    HDC memory = CreateCompatibleDC(dc);
    HBITMAP bitmap = CreateCompatibleBitmap(dc, width, height);
    if (memory == nullptr || bitmap == nullptr) {
        // Out of GDI resources: paint straight onto the window.
        if (memory != nullptr) {
            DeleteDC(memory);
        }
        GdiPainter painter(dc);
        form.PaintClient(painter);
        return;
    }
    HGDIOBJ old = SelectObject(memory, bitmap);
    GdiPainter painter(memory);
    form.PaintClient(painter);
    BitBlt(dc, area.left, area.top, area.right - area.left, area.bottom - area.top, memory,
           area.left, area.top, SRCCOPY);
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
}

TForm* FormOf(HWND window) {
    return reinterpret_cast<TForm*>(GetWindowLongPtrW(window, GWLP_USERDATA));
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

LRESULT HandleFormMessage(TForm& form, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    TForm::Impl& impl = form.Native();
    switch (message) {
        case WM_ERASEBKGND:
            return 1;  // WM_PAINT paints every pixel
        case WM_PAINT: {
            PAINTSTRUCT paint;
            HDC dc = BeginPaint(window, &paint);
            try {
                PaintBuffered(form, dc, paint.rcPaint);
            } catch (...) {
                // Nothing is shown for a paint that failed; the next one tries again.
            }
            EndPaint(window, &paint);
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
        case WM_CTLCOLORBTN:
            if (const TRadioGroup* group = RadioGroupOf(form, reinterpret_cast<HWND>(lParam))) {
                auto* dc = reinterpret_cast<HDC>(wParam);
                SetBkColor(dc, Win32Color(group->Color()));
                SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
                return reinterpret_cast<LRESULT>(group->Native().brush);
            }
            break;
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
    TForm* form = FormOf(window);
    if (form == nullptr || form->Native().window != window) {
        return DefWindowProcW(window, message, wParam, lParam);
    }
    return GuardedMessage(
        [&] { return HandleFormMessage(*form, window, message, wParam, lParam); });
}

// The window size for a client area of the given size at scale 1.
SIZE WindowSizeFor(int clientWidth, int clientHeight) {
    RECT r{0, 0, Scaled(clientWidth), Scaled(clientHeight)};
    AdjustWindowRectEx(&r, FormStyle, FALSE, FormExStyle);
    return SIZE{r.right - r.left, r.bottom - r.top};
}

HICON IconFromPixels(const TPixelBuffer& image) {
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
    HDC screen = GetDC(nullptr);
    HBITMAP color = CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS,
                                     &bits, nullptr, 0);
    ReleaseDC(nullptr, screen);
    if (color == nullptr) {
        return nullptr;
    }
    std::copy(image.Data(), image.Data() + static_cast<std::size_t>(image.Width()) * image.Height(),
              static_cast<std::uint32_t*>(bits));
    HBITMAP mask = CreateBitmap(image.Width(), image.Height(), 1, 1, nullptr);
    ICONINFO info{};
    info.fIcon = TRUE;
    info.hbmColor = color;
    info.hbmMask = mask;
    HICON icon = CreateIconIndirect(&info);
    DeleteObject(color);
    DeleteObject(mask);
    return icon;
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
    TForm::Impl& impl = form.Native();
    const RECT r = ScaledRect(bounds);
    HWND child = CreateWindowExW(
        0, L"BUTTON", WideText(text).c_str(), WS_CHILD | WS_VISIBLE | style, r.left, r.top,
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

bool win32::HandleDialogKeys(MSG& message) {
    if (message.hwnd == nullptr || message.message < WM_KEYFIRST || message.message > WM_KEYLAST) {
        return false;
    }
    HWND root = GetAncestor(message.hwnd, GA_ROOT);
    if (root == nullptr) {
        return false;
    }
    wchar_t className[32] = {};
    GetClassNameW(root, className, 32);
    if (lstrcmpW(className, FormWindowClass) != 0) {
        return false;
    }
    return IsDialogMessageW(root, &message) != FALSE;
}

TForm::TForm() : impl_(std::make_unique<Impl>()) {
    RegisterWindowClass(FormWindowClass, FormWindowProc, true);
    // Created hidden; controls are its children from their construction on.
    impl_->window =
        CreateWindowExW(FormExStyle, FormWindowClass, L"", FormStyle, CW_USEDEFAULT, CW_USEDEFAULT,
                        100, 100, Win32ApplicationWindow(), nullptr, Win32Instance(), this);
    if (impl_->window == nullptr) {
        throw std::runtime_error("Error creating window");
    }
}

TForm::~TForm() {
    DestroyControls();
    SetWindowLongPtrW(impl_->window, GWLP_USERDATA, 0);
    DestroyWindow(impl_->window);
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
    if (big != nullptr) {
        if (HICON icon = IconFromPixels(*big)) {
            SendMessageW(impl_->window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
        }
    }
    if (small != nullptr) {
        if (HICON icon = IconFromPixels(*small)) {
            SendMessageW(impl_->window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
        }
    }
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
