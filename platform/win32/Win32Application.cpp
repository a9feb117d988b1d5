// The application object over the Windows API: the hidden application window
// that owns the forms and carries the taskbar entry with the application
// title, the message loop, message boxes over MessageBoxW, and the guard that
// keeps C++ exceptions inside every window procedure.
#include "platform/win32/Win32Native.h"

#include <new>
#include <vector>

using namespace win32;

namespace {

constexpr const wchar_t* ApplicationWindowClass = L"VelmoranApplication";
// Posted to the application window by RunWhenShown.
constexpr UINT RunQueuedMessage = WM_APP + 1;

// Runs what RunWhenShown queued, over the main form painted first.
void RunQueued() {
    if (Application == nullptr) {
        return;
    }
    std::vector<std::function<void()>> commands = std::move(Application->Native().whenShown);
    Application->Native().whenShown.clear();
    TForm* form = Application->MainForm();
    if (form == nullptr) {
        return;
    }
    UpdateWindow(Win32Window(*form));
    for (const std::function<void()>& command : commands) {
        form->RunCommand(command);
    }
}

LRESULT CALLBACK ApplicationWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CLOSE:
            // Closing the taskbar entry closes the main form, as its close
            // box does.
            if (Application != nullptr && Application->MainForm() != nullptr) {
                PostMessageW(Win32Window(*Application->MainForm()), WM_CLOSE, 0, 0);
            }
            return 0;
        case RunQueuedMessage:
            RunQueued();
            return 0;
        case WM_ACTIVATE:
            // The entry activated from the taskbar: the form (or the box over
            // it) takes the activation.
            if (LOWORD(wParam) != WA_INACTIVE) {
                HWND popup = GetLastActivePopup(window);
                if (popup != window && IsWindowEnabled(popup) && IsWindowVisible(popup)) {
                    SetActiveWindow(popup);
                    return 0;
                }
            }
            break;
        default:
            break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

void ShowBox(const std::string& text, const std::string& caption, UINT icon) {
    HWND previous = GetActiveWindow();
    HWND owner = previous;
    if (owner == nullptr && Application != nullptr && Application->MainForm() != nullptr) {
        owner = Win32Window(*Application->MainForm());
    }
    {
        DisabledTaskWindows others(owner);
        MessageBoxW(owner, WideText(text).c_str(), WideText(caption).c_str(),
                    MB_OK | icon | MB_APPLMODAL | MB_SETFOREGROUND);
    }
    if (previous != nullptr && IsWindow(previous)) {
        SetActiveWindow(previous);
    }
}

}  // namespace

void TApplication::DiscardPendingInput() {
    // Under Wine the display's events become messages only when the thread
    // looks at its queue: one look that waits for nothing and takes nothing
    // out comes first. Then the input messages of every window of the
    // thread go, each range emptied; the rest stays queued for the loop.
    MsgWaitForMultipleObjectsEx(0, nullptr, 0, QS_ALLINPUT, 0);
    constexpr UINT InputRanges[][2] = {
        {WM_KEYFIRST, WM_KEYLAST},
        {WM_MOUSEFIRST, WM_MOUSELAST},
        {WM_NCMOUSEMOVE, WM_NCXBUTTONDBLCLK},
    };
    MSG message;
    for (const auto& range : InputRanges) {
        while (PeekMessageW(&message, nullptr, range[0], range[1], PM_REMOVE)) {
        }
    }
}

win32::DisabledTaskWindows::DisabledTaskWindows(HWND owner) {
    EnumThreadWindows(GetCurrentThreadId(), &DisabledTaskWindows::Visit,
                      reinterpret_cast<LPARAM>(this));
    // Room for every window first: each one disabled is also listed to be
    // enabled again.
    disabled_.reserve(found_.size());
    for (HWND window : found_) {
        if (window != owner && IsWindowEnabled(window) && IsWindowVisible(window)) {
            EnableWindow(window, FALSE);
            disabled_.push_back(window);
        }
    }
}

win32::DisabledTaskWindows::~DisabledTaskWindows() {
    for (HWND window : disabled_) {
        if (IsWindow(window)) {
            EnableWindow(window, TRUE);
        }
    }
}

BOOL CALLBACK win32::DisabledTaskWindows::Visit(HWND window, LPARAM self) noexcept {
    try {
        reinterpret_cast<DisabledTaskWindows*>(self)->found_.push_back(window);
        return TRUE;
    } catch (...) {
        return FALSE;  // out of memory: the enumeration stops here
    }
}

HINSTANCE win32::Win32Instance() {
    return GetModuleHandleW(nullptr);
}

void win32::RegisterWindowClass(const wchar_t* name, WNDPROC procedure, bool withIcon,
                                int extraBytes, UINT style) {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    if (GetClassInfoExW(Win32Instance(), name, &windowClass)) {
        return;
    }
    windowClass = WNDCLASSEXW{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.cbWndExtra = extraBytes;
    windowClass.style = style;
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = Win32Instance();
    if (withIcon) {
        windowClass.hIcon = LoadIconW(Win32Instance(), MAKEINTRESOURCEW(1));
    }
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.lpszClassName = name;
    RegisterClassExW(&windowClass);
}

BITMAPINFO win32::TopDownBitmapInfo(int width, int height) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    return info;
}

int win32::ScreenDpi() {
    static const int dpi = [] {
        const WindowDc screen(nullptr);
        const int value = screen ? GetDeviceCaps(screen.get(), LOGPIXELSY) : 0;
        return value > 0 ? value : 96;
    }();
    return dpi;
}

HWND win32::Win32ApplicationWindow() {
    return Application != nullptr ? Application->Native().window : nullptr;
}

void win32::ShowMessageError() noexcept {
    // Shown by the application's handler; nothing leaves the procedure, not
    // even an error of showing it.
    try {
        if (Application != nullptr) {
            Application->Guard([] { throw; });
        }
    } catch (...) {
    }
}

std::unique_ptr<TApplication::Impl, TApplication::NativeDeleter> TApplication::NewNative(
    int& /*argc*/, char** /*argv*/) {
    std::unique_ptr<Impl, NativeDeleter> impl(new Impl);
    // The program scales its own layout and fonts (ScreenDpi); without this
    // a scaled screen would show it blurred, or under Wine, clipped.
    SetProcessDPIAware();
    RegisterWindowClass(ApplicationWindowClass, ApplicationWindowProc, true);
    impl->window = CreateWindowExW(0, ApplicationWindowClass, L"",
                                   WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, 0, 0, 0, 0,
                                   nullptr, nullptr, Win32Instance(), nullptr);
    return impl;
}

void TApplication::NativeDeleter::operator()(Impl* impl) const {
    if (impl->window != nullptr) {
        DestroyWindow(impl->window);
    }
    delete impl;
}

void TApplication::Initialize() {}

void TApplication::SetTitle(const std::string& title) {
    title_ = title;
    SetWindowTextW(impl_->window, WideText(title).c_str());
}

void TApplication::SetDesktopEntry(const std::string& /*name*/) {
    // Windows matches a window to its program by the program file itself.
}

std::vector<std::string> TApplication::Arguments() const {
    // The wide-character start-up (-municode) parsed the command line into
    // __wargv; a program started through main has none there.
    std::vector<std::string> arguments;
    if (__wargv != nullptr) {
        for (int i = 1; i < __argc; ++i) {
            arguments.push_back(Utf8Text(__wargv[i]));
        }
    }
    return arguments;
}

void TApplication::RunWhenShown(std::function<void()> command) {
    impl_->whenShown.push_back(std::move(command));
    // Posted messages come before painting, so RunQueued paints the form
    // first; Run shows it before it reads the first message.
    PostMessageW(impl_->window, RunQueuedMessage, 0, 0);
}

int TApplication::Run() {
    if (mainForm_ == nullptr) {
        return 0;
    }
    // The taskbar entry: the application window, visible without a size,
    // centred where the form will be.
    const int x = GetSystemMetrics(SM_CXSCREEN) / 2;
    const int y = GetSystemMetrics(SM_CYSCREEN) / 2;
    SetWindowPos(impl_->window, nullptr, x, y, 0, 0, SWP_NOZORDER | SWP_NOACTIVATE);
    ShowWindow(impl_->window, SW_SHOWNOACTIVATE);
    mainForm_->ShowFirstTime();
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (HandleDialogKeys(message)) {
            continue;
        }
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return message.message == WM_QUIT ? static_cast<int>(message.wParam) : 0;
}

void TApplication::ShowErrorBox(const std::string& message) {
    ShowBox(ErrorBoxText(message), title_, MB_ICONSTOP);
}

void TApplication::MessageBox(const std::string& text, const std::string& caption) {
    ShowBox(text, caption, 0);
}
