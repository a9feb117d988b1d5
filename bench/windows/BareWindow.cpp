// bench_bare_window: the start-up benchmark's reference under Windows, a bare
// Win32 window with one push button. It has the main window's client size
// (280 x 300), frame styles and caption, and is centred on the work area and
// shown as the main window is; nothing else. It runs until it is closed.
//
// Built a second time as bench_bare_window_dialogs, which also imports the
// common file dialogs (comdlg32) as the program does, and shows one only when
// started with --open: what loading that library alone costs at start-up.
#include <windows.h>

#ifdef BENCH_FILE_DIALOGS
#include <commdlg.h>
#endif

namespace {

constexpr DWORD WindowStyle =
    WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
constexpr DWORD WindowExStyle = WS_EX_CONTROLPARENT;

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR commandLine, int) {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = WindowProc;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = L"BenchBareWindow";
    if (RegisterClassW(&windowClass) == 0) {
        return 1;
    }
    RECT frame{0, 0, 280, 300};
    AdjustWindowRectEx(&frame, WindowStyle, FALSE, WindowExStyle);
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;
    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    const int left = work.left + (work.right - work.left - width) / 2;
    const int top = work.top + (work.bottom - work.top - height) / 2;
    HWND window =
        CreateWindowExW(WindowExStyle, windowClass.lpszClassName, L"Velmoran " VELMORAN_VERSION,
                        WindowStyle, left, top, width, height, nullptr, nullptr, instance, nullptr);
    if (window == nullptr) {
        return 1;
    }
    CreateWindowExW(0, L"BUTTON", L"Load BMP", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON,
                    16, 16, 89, 25, window, nullptr, instance, nullptr);
    ShowWindow(window, SW_SHOW);
    UpdateWindow(window);
#ifdef BENCH_FILE_DIALOGS
    if (lstrcmpW(commandLine, L"--open") == 0) {
        wchar_t file[MAX_PATH] = L"";
        OPENFILENAMEW open{};
        open.lStructSize = sizeof open;
        open.hwndOwner = window;
        open.lpstrFile = file;
        open.nMaxFile = MAX_PATH;
        GetOpenFileNameW(&open);
    }
#else
    (void)commandLine;
#endif
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return 0;
}
