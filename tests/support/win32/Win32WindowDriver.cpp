// The window tests' driver over the Windows API: clicks as BM_CLICK on an
// enabled, visible button (a press and release over it, run to the end of the
// command it starts), message boxes and file dialogs seen and answered from a
// thread timer that fires inside their modal loops, and the client area read
// back from the window.
#include "platform/Controls.h"
#include "platform/win32/Win32Native.h"
#include "tests/support/WindowDriver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <commctrl.h>
#include <commdlg.h>
#include <cstring>
#include <dlgs.h>
#include <optional>
#include <vector>

using namespace win32;

namespace {

// The dialogs of this thread that are up and enabled (the one on top takes
// input); "#32770" is the dialog class of message boxes and file dialogs.
BOOL CALLBACK KeepDialog(HWND window, LPARAM data) {
    wchar_t name[16] = {};
    GetClassNameW(window, name, 16);
    if (lstrcmpW(name, L"#32770") == 0 && IsWindowVisible(window) && IsWindowEnabled(window)) {
        *reinterpret_cast<HWND*>(data) = window;
        return FALSE;
    }
    return TRUE;
}

HWND TopDialog() {
    HWND found = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), &KeepDialog, reinterpret_cast<LPARAM>(&found));
    return found;
}

bool IsMessageBox(HWND dialog) {
    // Its text is the static with identifier 0xFFFF; a file dialog has a
    // file type list instead.
    return GetDlgItem(dialog, 0xFFFF) != nullptr && GetDlgItem(dialog, cmb1) == nullptr;
}

BoxIcon IconOf(HWND box) {
    // The icon is a static of its own with SS_ICON; no icon: hidden or none.
    for (HWND child = GetWindow(box, GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
        wchar_t name[16] = {};
        GetClassNameW(child, name, 16);
        if (lstrcmpiW(name, L"Static") != 0 ||
            (GetWindowLongW(child, GWL_STYLE) & 0x1F) != SS_ICON) {
            continue;
        }
        const auto icon = reinterpret_cast<HICON>(SendMessageW(child, STM_GETICON, 0, 0));
        if (icon == nullptr || !IsWindowVisible(child)) {
            continue;
        }
        return icon == LoadIconW(nullptr, IDI_HAND) ? BoxIcon::Error : BoxIcon::Other;
    }
    return BoxIcon::None;
}

std::string ComboItem(HWND combo, int index) {
    const LRESULT length = SendMessageW(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0);
    if (length < 0) {
        return std::string();
    }
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(index),
                 reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<std::size_t>(length));
    return Utf8Text(text);
}

// The file name box of an explorer-style dialog: an editable combo box
// (cmb13) or an edit (edt1).
HWND FileNameBox(HWND dialog) {
    HWND box = GetDlgItem(dialog, cmb13);
    return box != nullptr ? box : GetDlgItem(dialog, edt1);
}

SeenDialog SeeDialog(HWND dialog) {
    SeenDialog seen;
    seen.title = WindowText(dialog);
    HWND types = GetDlgItem(dialog, cmb1);
    const LRESULT count = SendMessageW(types, CB_GETCOUNT, 0, 0);
    for (int i = 0; i < count; ++i) {
        seen.filters.push_back(ComboItem(types, i));
    }
    const LRESULT selected = SendMessageW(types, CB_GETCURSEL, 0, 0);
    if (selected >= 0) {
        seen.selectedFilter = ComboItem(types, static_cast<int>(selected));
    }
    if (const auto* settings =
            static_cast<const OPENFILENAMEW*>(GetPropW(dialog, FileDialogSettingsProperty))) {
        seen.defaultExt = Utf8Text(settings->lpstrDefExt);
        seen.confirmOverwrite = (settings->Flags & OFN_OVERWRITEPROMPT) != 0;
    }
    seen.hasPreview = GetDlgItem(dialog, PreviewPaneId) != nullptr;
    seen.resizable = (GetWindowLongW(dialog, GWL_STYLE) & WS_THICKFRAME) != 0;
    // The OK button reads "Save" in a save dialog.
    seen.acceptsSave = WindowText(GetDlgItem(dialog, IDOK)).find("Save") != std::string::npos;
    std::wstring folder(32768, L'\0');
    const LRESULT length = SendMessageW(dialog, CDM_GETFOLDERPATH, folder.size(),
                                        reinterpret_cast<LPARAM>(folder.data()));
    folder.resize(length > 0 ? static_cast<std::size_t>(length - 1) : 0);
    seen.folder = Utf8Text(folder);
    const std::string name = WindowText(FileNameBox(dialog));
    if (!name.empty()) {
        seen.selectedFile = (name.find(':') != std::string::npos || name.rfind("\\\\", 0) == 0 ||
                             seen.folder.empty())
                                ? name
                                : seen.folder + (seen.folder.back() == '\\' ? "" : "\\") + name;
    }
    return seen;
}

void AnswerDialog(HWND dialog, const std::optional<DialogAnswer>& answer) {
    if (!answer) {
        PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
        return;
    }
    if (answer->filterChoice > 0) {
        HWND types = GetDlgItem(dialog, cmb1);
        SendMessageW(types, CB_SETCURSEL, static_cast<WPARAM>(answer->filterChoice - 1), 0);
        // As a pick from the list reports it: the end of the choice (Wine
        // acts on it), then the change.
        for (const WORD code : {WORD{CBN_SELENDOK}, WORD{CBN_SELCHANGE}}) {
            SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(cmb1, code),
                         reinterpret_cast<LPARAM>(types));
        }
    }
    // Typed as a Windows user types a path: with backslashes.
    std::string name = answer->fileName;
    std::replace(name.begin(), name.end(), '/', '\\');
    SetWindowTextW(FileNameBox(dialog), WideText(name).c_str());
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)));
}

// The popup menu of this thread that is up ("#32768" is the class of menus).
BOOL CALLBACK KeepMenu(HWND window, LPARAM data) {
    wchar_t name[16] = {};
    GetClassNameW(window, name, 16);
    if (lstrcmpW(name, L"#32768") == 0 && IsWindowVisible(window)) {
        *reinterpret_cast<HWND*>(data) = window;
        return FALSE;
    }
    return TRUE;
}

HWND TopMenu() {
    HWND found = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), &KeepMenu, reinterpret_cast<LPARAM>(&found));
    return found;
}

// A form of this thread shown modal: visible, enabled, running ShowModal.
BOOL CALLBACK KeepModalForm(HWND window, LPARAM data) {
    TForm* form = FormOfWindow(window);
    if (form != nullptr && form->Native().modal && IsWindowVisible(window) &&
        IsWindowEnabled(window)) {
        *reinterpret_cast<TForm**>(data) = form;
        return FALSE;
    }
    return TRUE;
}

TForm* TopModalForm() {
    TForm* found = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), &KeepModalForm, reinterpret_cast<LPARAM>(&found));
    return found;
}

// An item's text as the menu shows it: a doubled ampersand is one.
std::string MenuItemText(HMENU menu, UINT position) {
    wchar_t text[256] = {};
    GetMenuStringW(menu, position, text, 256, MF_BYPOSITION);
    std::wstring shown;
    for (const wchar_t* c = text; *c != L'\0'; ++c) {
        if (*c == L'&' && c[1] == L'&') {
            ++c;
        }
        shown += *c;
    }
    return Utf8Text(shown);
}

// Presses and releases a key of the keyboard in the menu's own loop.
void PostMenuKey(HWND menu, WPARAM key) {
    PostMessageW(menu, WM_KEYDOWN, key, 1);
    PostMessageW(menu, WM_KEYUP, key, 0xC0000001);
}

}  // namespace

struct ModalDriver::Impl {
    ModalDriver& owner;
    UINT_PTR timer = 0;
    HWND answered = nullptr;  // the last window answered, until it has gone
    HWND menuAnswered = nullptr;
    TForm* formSeen = nullptr;
    // The window of the form seen: a form made after it may be given the
    // same address (the next Picture dialog, say, opened through a file
    // dialog before a poll saw no form at all), never the same live window.
    HWND formSeenWindow = nullptr;
    bool inScript = false;

    static Impl* current;

    explicit Impl(ModalDriver& driver) : owner(driver) {
        current = this;
        timer = SetTimer(nullptr, 0, 10, &Impl::OnTimer);
    }
    ~Impl() {
        KillTimer(nullptr, timer);
        if (current == this) {
            current = nullptr;
        }
    }

    static void CALLBACK OnTimer(HWND, UINT, UINT_PTR, DWORD) {
        if (current != nullptr) {
            current->Poll();
        }
    }

    void AnswerMenu(HWND window) {
        const auto menu = reinterpret_cast<HMENU>(SendMessageW(window, MN_GETHMENU, 0, 0));
        SeenMenu seen;
        const int count = menu != nullptr ? GetMenuItemCount(menu) : 0;
        for (int i = 0; i < count; ++i) {
            seen.items.push_back(MenuItemText(menu, static_cast<UINT>(i)));
            seen.enabled.push_back((GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION) &
                                    (MF_GRAYED | MF_DISABLED)) == 0);
        }
        const std::optional<std::string> answer = owner.SawMenu(seen);
        menuAnswered = window;
        for (int i = 0; answer && i < count; ++i) {
            const std::string item = seen.items[static_cast<std::size_t>(i)];
            if (seen.enabled[static_cast<std::size_t>(i)] &&
                item.substr(0, item.find('\t')) == *answer) {
                // Down to the item, then Return, as a user does from the
                // keyboard; the highlight stops on greyed items too.
                for (int j = 0; j <= i; ++j) {
                    PostMenuKey(window, VK_DOWN);
                }
                PostMenuKey(window, VK_RETURN);
                return;
            }
        }
        PostMenuKey(window, VK_ESCAPE);
    }

    void Poll() {
        // F10 or Alt, released where nothing took it, puts the window in
        // menu mode (the title bar's menu, nothing shown yet): a user would
        // press Esc; a test that pressed them goes on.
        GUITHREADINFO thread{};
        thread.cbSize = sizeof thread;
        if (GetGUIThreadInfo(GetCurrentThreadId(), &thread) &&
            (thread.flags & GUI_INMENUMODE) != 0 && TopMenu() == nullptr) {
            EndMenu();
            return;
        }
        if (HWND menu = TopMenu(); menu != nullptr && menu != menuAnswered) {
            AnswerMenu(menu);
            return;
        }
        TForm* form = TopModalForm();
        if ((form == nullptr && TopDialog() == nullptr) ||
            (formSeen != nullptr && !IsWindow(formSeenWindow))) {
            // The form seen has gone: the next may be made where it was.
            formSeen = nullptr;
            formSeenWindow = nullptr;
        }
        if (form != nullptr && !inScript && form != formSeen && TopDialog() == nullptr) {
            formSeen = form;
            formSeenWindow = Win32Window(*form);
            const std::function<void(TForm&)> script = owner.SawForm(*form);
            inScript = true;
            if (script) {
                script(*form);
            }
            inScript = false;
            // A form the script left up is closed as a user closes it.
            if (form->ModalResult() == mrNone) {
                PostMessageW(Win32Window(*form), WM_CLOSE, 0, 0);
            }
            return;
        }
        HWND dialog = TopDialog();
        if (dialog == nullptr || dialog == answered) {
            return;
        }
        if (IsMessageBox(dialog)) {
            SeenBox seen;
            seen.caption = WindowText(dialog);
            seen.text = WindowText(GetDlgItem(dialog, 0xFFFF));
            seen.icon = IconOf(dialog);
            owner.SawBox(seen);
            answered = dialog;
            PostMessageW(dialog, WM_COMMAND, IDOK, 0);
            return;
        }
        if (GetDlgItem(dialog, cmb1) != nullptr || FileNameBox(dialog) != nullptr) {
            // Wait until the dialog has laid itself out and listed its folder.
            if (GetDlgItem(dialog, IDOK) == nullptr) {
                return;
            }
            const std::optional<DialogAnswer> answer = owner.SawDialog(SeeDialog(dialog));
            answered = dialog;
            AnswerDialog(dialog, answer);
        }
    }
};

ModalDriver::Impl* ModalDriver::Impl::current = nullptr;

ModalDriver::ModalDriver() : impl_(std::make_unique<Impl>(*this)) {}

ModalDriver::~ModalDriver() = default;

void Click(TButton& button) {
    HWND window = Win32Window(button);
    // A user's click reaches only an enabled button (the form itself may be
    // hidden: the tests drive it without showing it, as Qt's do).
    if ((GetWindowLongW(window, GWL_STYLE) & WS_VISIBLE) == 0 || !IsWindowEnabled(window)) {
        ProcessEvents();
        return;
    }
    // A press and release over it; the command runs inside.
    SendMessageW(window, BM_CLICK, 0, 0);
    ProcessEvents();
}

void ClickItem(TRadioGroup& group, int index) {
    const std::vector<HWND>& items = group.Native().buttons;
    if (index < 0 || index >= static_cast<int>(items.size())) {
        return;
    }
    HWND item = items[static_cast<std::size_t>(index)];
    if (IsWindowEnabled(item)) {
        SendMessageW(item, BM_CLICK, 0, 0);
    }
    ProcessEvents();
}

namespace {

// The size of the text in the window's own font, at the screen's scale.
SIZE CaptionSize(HWND window, const std::wstring& text) {
    HDC dc = GetDC(window);
    const auto font = reinterpret_cast<HFONT>(SendMessageW(window, WM_GETFONT, 0, 0));
    HGDIOBJ old = SelectObject(dc, font);
    SIZE size{};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    SelectObject(dc, old);
    ReleaseDC(window, dc);
    return size;
}

}  // namespace

// A push button draws its caption inside its two-pixel edge and a focus
// frame a pixel further in; a check box or radio button after its mark
// (the menu check's size) and a gap; a radio group's items lie inside its
// frame, the window after them among the form's children.
std::vector<CaptionRoom> MeasureCaptions(const TForm& form) {
    std::vector<CaptionRoom> rooms;
    HWND formWindow = Win32Window(form);
    // The client area the form asks for at the screen's scale: a window
    // larger than the session's display is cut to the display by Windows.
    const RECT client{0, 0, Scaled(form.ClientWidth()), Scaled(form.ClientHeight())};
    for (HWND child = GetWindow(formWindow, GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
        wchar_t className[32] = {};
        GetClassNameW(child, className, 32);
        const auto type = static_cast<DWORD>(GetWindowLongW(child, GWL_STYLE)) & BS_TYPEMASK;
        if (lstrcmpiW(className, L"BUTTON") != 0 || type == BS_GROUPBOX) {
            continue;
        }
        wchar_t text[256] = {};
        GetWindowTextW(child, text, 256);
        const SIZE size = CaptionSize(child, text);
        RECT r;
        GetClientRect(child, &r);
        CaptionRoom measured;
        measured.caption = Utf8Text(text);
        measured.textWidth = size.cx;
        measured.textHeight = size.cy;
        const bool mark = type == BS_AUTORADIOBUTTON || type == BS_RADIOBUTTON ||
                          type == BS_AUTOCHECKBOX || type == BS_CHECKBOX;
        measured.roomWidth =
            mark ? r.right - GetSystemMetrics(SM_CXMENUCHECK) - 4 : r.right - 2 * 3 - 2;
        measured.roomHeight = mark ? r.bottom : r.bottom - 2 * 3;
        RECT onForm;
        GetWindowRect(child, &onForm);
        MapWindowPoints(nullptr, formWindow, reinterpret_cast<POINT*>(&onForm), 2);
        measured.inside = onForm.left >= 0 && onForm.top >= 0 && onForm.right <= client.right &&
                          onForm.bottom <= client.bottom;
        rooms.push_back(measured);
    }
    return rooms;
}

// The window around the client area the form asks for, with the frame of
// its style: a window larger than the session's display is cut to the
// display by Windows, so the window's own rectangle would not tell.
ScreenSize WindowSize(const TForm& form) {
    HWND window = Win32Window(form);
    RECT r{0, 0, Scaled(form.ClientWidth()), Scaled(form.ClientHeight())};
    AdjustWindowRectEx(&r, static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongW(window, GWL_EXSTYLE)));
    return {r.right - r.left, r.bottom - r.top};
}

std::string WindowSystemName() {
    return "windows";
}

void ProcessEvents() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            continue;
        }
        if (HandleDialogKeys(message)) {
            continue;
        }
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

namespace {

void Send(std::vector<INPUT> inputs) {
    const UINT sent = SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
    if (sent != inputs.size()) {
        ADD_FAILURE() << "SendInput took " << sent << " of " << inputs.size() << " inputs, error "
                      << GetLastError();
    }
}

}  // namespace

ScreenPoint ScreenMiddle(const TButton& button) {
    RECT bounds{};
    GetWindowRect(Win32Window(button), &bounds);
    return {(bounds.left + bounds.right) / 2, (bounds.top + bounds.bottom) / 2};
}

void ClickFromOutside(const TButton& button) {
    ClickFromOutsideAt(ScreenMiddle(button));
}

void ClickFromOutsideAt(ScreenPoint point) {
    // Absolute coordinates run from 0 to 65535 over the primary screen.
    const int width = GetSystemMetrics(SM_CXSCREEN);
    const int height = GetSystemMetrics(SM_CYSCREEN);
    const LONG x = MulDiv(point.x, 65535, width - 1);
    const LONG y = MulDiv(point.y, 65535, height - 1);
    std::vector<INPUT> inputs(3);
    for (INPUT& input : inputs) {
        input.type = INPUT_MOUSE;
        input.mi.dx = x;
        input.mi.dy = y;
    }
    inputs[0].mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    inputs[1].mi.dwFlags = MOUSEEVENTF_LEFTDOWN | MOUSEEVENTF_ABSOLUTE;
    inputs[2].mi.dwFlags = MOUSEEVENTF_LEFTUP | MOUSEEVENTF_ABSOLUTE;
    Send(inputs);
}

void PressSpaceFromOutside() {
    std::vector<INPUT> inputs(2);
    for (INPUT& input : inputs) {
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = VK_SPACE;
    }
    inputs[1].ki.dwFlags = KEYEVENTF_KEYUP;
    Send(inputs);
}

void WaitUntilShown(TForm& form) {
    form.ShowFirstTime();
    HWND window = Win32Window(form);
    SetForegroundWindow(window);
    for (int tries = 0; tries < 200 && GetForegroundWindow() != window; ++tries) {
        ProcessEvents();
        Sleep(10);
    }
    if (GetForegroundWindow() != window) {
        ADD_FAILURE() << "the form did not come to the foreground";
    }
    ProcessEvents();
}

TPixelBuffer GrabClient(const TForm& form) {
    HWND window = Win32Window(form);
    const int width = form.ClientWidth();
    const int height = form.ClientHeight();
    TPixelBuffer pixels(width, height, 0xFF000000u);
    if (width <= 0 || height <= 0) {
        return pixels;
    }
    // Only a shown window has pixels: a hidden form is shown for the grab
    // (without taking the activation) and hidden again.
    const bool hidden = !IsWindowVisible(window);
    if (hidden) {
        ShowWindow(window, SW_SHOWNOACTIVATE);
    }
    RedrawWindow(window, nullptr, nullptr,
                 RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN | RDW_ERASE);
    ProcessEvents();
    // The client area as the window shows it, child windows included.
    {
        const WindowDc client(window);
        const MemoryDc memory(CreateCompatibleDC(client.get()));
        const BITMAPINFO info = TopDownBitmapInfo(width, height);
        void* bits = nullptr;
        const BitmapHandle bitmap(
            CreateDIBSection(client.get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
        if (client && memory && bitmap) {
            const SelectedObject selected(memory.get(), bitmap.get());
            BitBlt(memory.get(), 0, 0, width, height, client.get(), 0, 0, SRCCOPY);
            GdiFlush();
            const auto* source = static_cast<const std::uint32_t*>(bits);
            for (int y = 0; y < height; ++y) {
                for (int x = 0; x < width; ++x) {
                    pixels.At(x, y) = source[static_cast<std::size_t>(y) * width + x] | 0xFF000000u;
                }
            }
        }
    }
    if (hidden) {
        ShowWindow(window, SW_HIDE);
    }
    return pixels;
}

void Click(TCheckBox& box) {
    HWND window = Win32Window(box);
    if (IsWindowEnabled(window)) {
        SendMessageW(window, BM_CLICK, 0, 0);
    }
    ProcessEvents();
}

void MoveTrackBar(TTrackBar& bar, int position) {
    HWND window = Win32Window(bar);
    // As the control reports the end of a drag of its knob.
    SendMessageW(window, TBM_SETPOS, TRUE, position);
    const auto at = static_cast<WORD>(SendMessageW(window, TBM_GETPOS, 0, 0));
    SendMessageW(GetParent(window), WM_HSCROLL, MAKEWPARAM(TB_THUMBPOSITION, at),
                 reinterpret_cast<LPARAM>(window));
    ProcessEvents();
}

namespace {

LPARAM ClientPoint(int x, int y) {
    return MAKELPARAM(Scaled(x), Scaled(y));
}

}  // namespace

namespace {

// A DROPFILES block (shlobj.h) with the names, wide, each ended by a zero and
// the list by another, in memory the receiver frees (DragFinish) or the
// clipboard owns.
HGLOBAL DropBlock(const std::vector<std::string>& fileNames, POINT at) {
    std::wstring names;
    for (const std::string& name : fileNames) {
        names += WideText(name);
        names += L'\0';
    }
    names += L'\0';
    struct Header {
        DWORD files;
        POINT point;
        BOOL nonClient;
        BOOL wide;
    };
    const std::size_t size = sizeof(Header) + names.size() * sizeof(wchar_t);
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
    auto* bytes = static_cast<unsigned char*>(GlobalLock(memory));
    const Header header{sizeof(Header), at, FALSE, TRUE};
    std::memcpy(bytes, &header, sizeof header);
    std::memcpy(bytes + sizeof header, names.data(), names.size() * sizeof(wchar_t));
    GlobalUnlock(memory);
    return memory;
}

void SetClipboard(UINT format, HGLOBAL memory) {
    for (int attempt = 0; attempt < 10 && OpenClipboard(nullptr) == 0; ++attempt) {
        Sleep(20);
    }
    EmptyClipboard();
    SetClipboardData(format, memory);
    CloseClipboard();
}

HGLOBAL Memory(const void* data, std::size_t size) {
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, size == 0 ? 1 : size);
    if (size != 0) {
        std::memcpy(GlobalLock(memory), data, size);
        GlobalUnlock(memory);
    }
    return memory;
}

}  // namespace

void RightClick(TForm& form, int x, int y) {
    HWND window = Win32Window(form);
    PostMessageW(window, WM_RBUTTONDOWN, MK_RBUTTON, ClientPoint(x, y));
    PostMessageW(window, WM_RBUTTONUP, 0, ClientPoint(x, y));
    ProcessEvents();
}

void Drag(TForm& form, int x0, int y0, int x1, int y1) {
    HWND window = Win32Window(form);
    SendMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, ClientPoint(x0, y0));
    constexpr int steps = 4;
    for (int i = 1; i <= steps; ++i) {
        SendMessageW(window, WM_MOUSEMOVE, MK_LBUTTON,
                     ClientPoint(x0 + (x1 - x0) * i / steps, y0 + (y1 - y0) * i / steps));
    }
    SendMessageW(window, WM_LBUTTONUP, 0, ClientPoint(x1, y1));
    ProcessEvents();
}

namespace {

// The key's modifiers held in the thread's keyboard state while it lives (a
// posted key changes no state of its own), the state before given back at
// its end.
class HeldModifiers {
public:
    explicit HeldModifiers(const TKeyPress& key) {
        GetKeyboardState(saved_);
        BYTE held[256];
        std::copy(std::begin(saved_), std::end(saved_), std::begin(held));
        held[VK_SHIFT] = key.shift ? 0x80 : 0;
        held[VK_CONTROL] = key.ctrl ? 0x80 : 0;
        held[VK_MENU] = key.alt ? 0x80 : 0;
        SetKeyboardState(held);
    }
    ~HeldModifiers() { SetKeyboardState(saved_); }
    HeldModifiers(const HeldModifiers&) = delete;
    HeldModifiers& operator=(const HeldModifiers&) = delete;

private:
    BYTE saved_[256] = {};
};

// Posts the key's press, its release or both to the window with the focus,
// with its modifiers held, and lets them be handled.
void PostFocusedKey(const TKeyPress& key, bool down, bool up) {
    const HeldModifiers held(key);
    HWND focus = GetFocus();
    // F10 and what Alt holds are system keys.
    const bool system = key.alt || key.key == VK_F10;
    const LPARAM altBit = key.alt ? (LPARAM{1} << 29) : 0;
    if (down) {
        PostMessageW(focus, system ? WM_SYSKEYDOWN : WM_KEYDOWN, static_cast<WPARAM>(key.key),
                     1 | altBit);
    }
    if (up) {
        PostMessageW(focus, system ? WM_SYSKEYUP : WM_KEYUP, static_cast<WPARAM>(key.key),
                     static_cast<LPARAM>(0xC0000001u) | altBit);
    }
    ProcessEvents();
}

}  // namespace

void PressKey(TWinControl& control, const TKeyPress& key) {
    control.SetFocus();
    PostFocusedKey(key, true, true);
}

void PressKey(TForm& form, const TKeyPress& key) {
    form.FocusForm();
    PostFocusedKey(key, true, true);
}

void DoubleClick(TForm& form, int x, int y) {
    // A window class with CS_DBLCLKS gets the second press as the double
    // click itself.
    HWND window = Win32Window(form);
    SendMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, ClientPoint(x, y));
    SendMessageW(window, WM_LBUTTONUP, 0, ClientPoint(x, y));
    SendMessageW(window, WM_LBUTTONDBLCLK, MK_LBUTTON, ClientPoint(x, y));
    SendMessageW(window, WM_LBUTTONUP, 0, ClientPoint(x, y));
    ProcessEvents();
}

void KeyDown(TForm& form, const TKeyPress& key) {
    form.FocusForm();
    PostFocusedKey(key, true, false);
}

void KeyUp(TForm& form, const TKeyPress& key) {
    form.FocusForm();
    PostFocusedKey(key, false, true);
}

void TypeText(const std::string& text) {
    HWND focus = GetFocus();
    for (const wchar_t c : WideText(text)) {
        PostMessageW(focus, WM_CHAR, static_cast<WPARAM>(c), 1);
    }
    ProcessEvents();
}

void DropFiles(TForm& form, const std::vector<std::string>& fileNames, int x, int y) {
    // As Explorer and Wine's drops from X11 deliver it: posted to the window,
    // in client coordinates at the screen's scale.
    const POINT at{Scaled(x), Scaled(y)};
    PostMessageW(Win32Window(form), WM_DROPFILES,
                 reinterpret_cast<WPARAM>(DropBlock(fileNames, at)), 0);
    ProcessEvents();
}

void PutTextOnClipboard(const std::string& text) {
    const std::wstring wide = WideText(text) + L'\0';
    SetClipboard(CF_UNICODETEXT, Memory(wide.data(), wide.size() * sizeof(wchar_t)));
}

void PutImageOnClipboard(const std::string& type, const std::vector<std::uint8_t>& bytes) {
    if (type == "image/bmp") {
        // CF_DIB is a bitmap file without its 14-byte file header.
        const std::size_t skip = bytes.size() < 14 ? bytes.size() : 14;
        SetClipboard(CF_DIB, Memory(bytes.data() + skip, bytes.size() - skip));
    } else {
        SetClipboard(RegisterClipboardFormatW(L"PNG"), Memory(bytes.data(), bytes.size()));
    }
}

void PutFilesOnClipboard(const std::vector<std::string>& fileNames) {
    SetClipboard(CF_HDROP, DropBlock(fileNames, POINT{0, 0}));
}
