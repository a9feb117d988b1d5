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

}  // namespace

struct ModalDriver::Impl {
    ModalDriver& owner;
    UINT_PTR timer = 0;
    HWND answered = nullptr;  // the last window answered, until it has gone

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

    void Poll() {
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
    HDC client = GetDC(window);
    HDC memory = CreateCompatibleDC(client);
    const BITMAPINFO info = TopDownBitmapInfo(width, height);
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(client, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, client, 0, 0, SRCCOPY);
    GdiFlush();
    const auto* source = static_cast<const std::uint32_t*>(bits);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            pixels.At(x, y) = source[static_cast<std::size_t>(y) * width + x] | 0xFF000000u;
        }
    }
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(window, client);
    if (hidden) {
        ShowWindow(window, SW_HIDE);
    }
    return pixels;
}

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
