// The file dialogs over GetOpenFileNameW and GetSaveFileNameW (explorer
// style), with a preview pane beside the file list for the picture dialogs.
// Nothing of ours is kept between runs: the dialog opens in the folder of the
// file of its last use in this run; before that it names no folder, and opens
// where the system's dialogs do (the folder Windows remembers for the
// program, or the user's Documents). While it is up, every window of the
// program is disabled, as under a message box; it can be resized.
//
// comdlg32.dll is loaded when the first dialog opens, not with the program:
// importing it makes Windows load shell32 and the libraries it needs before
// the first window shows (under Wine about 4 MiB and tens of milliseconds of
// start-up for dialogs a run may never open).
#include "platform/Dialogs.h"
#include "platform/FileFailures.h"
#include "platform/PictureFormats.h"
#include "platform/win32/Win32Native.h"

#include <algorithm>
#include <cderr.h>
#include <commdlg.h>
#include <new>
#include <optional>
#include <vector>

using namespace win32;

namespace {

// --- comdlg32, loaded on first use ---------------------------------------------------

struct CommonDialogs {
    decltype(&GetOpenFileNameW) open = nullptr;
    decltype(&GetSaveFileNameW) save = nullptr;
    decltype(&CommDlgExtendedError) error = nullptr;
};

// The three functions, or null ones when comdlg32.dll cannot be loaded (which
// Windows always has).
const CommonDialogs& Comdlg32() {
    static const CommonDialogs functions = [] {
        CommonDialogs loaded;
        const HMODULE library = LoadLibraryW(L"comdlg32.dll");
        if (library != nullptr) {
            loaded.open = LibraryFunction<decltype(&GetOpenFileNameW)>(library, "GetOpenFileNameW");
            loaded.save = LibraryFunction<decltype(&GetSaveFileNameW)>(library, "GetSaveFileNameW");
            loaded.error =
                LibraryFunction<decltype(&CommDlgExtendedError)>(library, "CommDlgExtendedError");
        }
        if (loaded.open == nullptr || loaded.save == nullptr || loaded.error == nullptr) {
            return CommonDialogs{};
        }
        return loaded;
    }();
    return functions;
}

// --- the preview pane ---------------------------------------------------------------

constexpr const wchar_t* PreviewClass = L"VelmoranPicturePreview";
constexpr int PreviewImageSize = 160;  // the image's square, at scale 1
constexpr int PreviewWidth = PreviewImageSize + 16;

struct PreviewState {
    std::optional<TPixelBuffer> image;
    std::wstring path;
};

void PaintPreview(HWND window, HDC dc) {
    const auto* state = reinterpret_cast<const PreviewState*>(GetWindowLongPtrW(window, 0));
    RECT client;
    GetClientRect(window, &client);
    FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
    RECT frame{0, 0, Scaled(PreviewImageSize), Scaled(PreviewImageSize)};
    DrawEdge(dc, &frame, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
    if (state == nullptr || !state->image || state->image->Empty()) {
        return;
    }
    const TPixelBuffer& image = *state->image;
    // Scaled down to fit, never up; centred.
    const int box = frame.right - frame.left;
    int width = image.Width();
    int height = image.Height();
    if (width > box || height > box) {
        if (width >= height) {
            height = std::max(1, MulDiv(height, box, width));
            width = box;
        } else {
            width = std::max(1, MulDiv(width, box, height));
            height = box;
        }
    }
    const BITMAPINFO info = TopDownBitmapInfo(image.Width(), image.Height());
    SetStretchBltMode(dc, COLORONCOLOR);
    StretchDIBits(dc, frame.left + (box - width) / 2, frame.top + (box - height) / 2, width, height,
                  0, 0, image.Width(), image.Height(), image.Data(), &info, DIB_RGB_COLORS,
                  SRCCOPY);
    // Its size below it.
    const std::wstring size =
        std::to_wstring(image.Width()) + L" x " + std::to_wstring(image.Height());
    RECT text{0, Scaled(PreviewImageSize + 4), client.right, client.bottom};
    HGDIOBJ old = SelectObject(dc, Win32Font(DefaultControlFont(), ScreenDpi()));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    DrawTextW(dc, size.c_str(), static_cast<int>(size.size()), &text,
              DT_CENTER | DT_TOP | DT_SINGLELINE | DT_NOPREFIX);
    SelectObject(dc, old);
}

LRESULT CALLBACK PreviewProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_NCCREATE: {
            // Short of memory the pane is not made; the dialog works without.
            auto* state = new (std::nothrow) PreviewState;
            if (state == nullptr) {
                return FALSE;
            }
            SetWindowLongPtrW(window, 0, reinterpret_cast<LONG_PTR>(state));
            break;
        }
        case WM_NCDESTROY:
            delete reinterpret_cast<PreviewState*>(GetWindowLongPtrW(window, 0));
            SetWindowLongPtrW(window, 0, 0);
            break;
        case WM_ERASEBKGND:
            return 1;
        case WM_PAINT: {
            PAINTSTRUCT paint;
            HDC dc = BeginPaint(window, &paint);
            try {
                PaintPreview(window, dc);
            } catch (...) {
                // A preview never fails: nothing more is shown.
            }
            EndPaint(window, &paint);
            return 0;
        }
        default:
            break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// Shows the file the dialog has selected now, or nothing.
void UpdatePreview(HWND dialog) {
    HWND pane = GetDlgItem(dialog, PreviewPaneId);
    if (pane == nullptr) {
        return;
    }
    auto* state = reinterpret_cast<PreviewState*>(GetWindowLongPtrW(pane, 0));
    if (state == nullptr) {
        return;
    }
    std::wstring path(32768, L'\0');
    const LRESULT length =
        SendMessageW(dialog, CDM_GETFILEPATH, path.size(), reinterpret_cast<LPARAM>(path.data()));
    path.resize(length > 0 ? static_cast<std::size_t>(length - 1) : 0);
    if (path == state->path) {
        return;
    }
    state->path = path;
    const DWORD attributes =
        path.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(path.c_str());
    state->image.reset();
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        state->image = LoadPreviewImage(Utf8Text(path));
    }
    InvalidateRect(pane, nullptr, FALSE);
}

// Widens the dialog and puts the pane in the new room on its right.
void AddPreviewPane(HWND dialog) {
    RegisterWindowClass(PreviewClass, PreviewProc, false, sizeof(LONG_PTR));
    RECT window;
    GetWindowRect(dialog, &window);
    RECT client;
    GetClientRect(dialog, &client);
    const int extra = Scaled(PreviewWidth);
    // Wider by the pane, and moved left as far as needed to stay on the
    // work area.
    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    const int width = window.right - window.left + extra;
    const int left = std::max<int>(work.left, std::min<int>(window.left, work.right - width));
    SetWindowPos(dialog, nullptr, left, window.top, width, window.bottom - window.top,
                 SWP_NOZORDER);
    const int top = Scaled(8);
    CreateWindowExW(0, PreviewClass, L"", WS_CHILD | WS_VISIBLE, client.right, top,
                    extra - Scaled(8), Scaled(PreviewImageSize + 24), dialog,
                    reinterpret_cast<HMENU>(static_cast<INT_PTR>(PreviewPaneId)), Win32Instance(),
                    nullptr);
}

// Keeps the pane at the right edge of a dialog the user has resized (the
// dialog moves its own controls with that edge).
void KeepPreviewPaneRight(HWND dialog) {
    HWND pane = GetDlgItem(dialog, PreviewPaneId);
    if (pane == nullptr) {
        return;
    }
    RECT client;
    GetClientRect(dialog, &client);
    SetWindowPos(pane, nullptr, client.right - Scaled(PreviewWidth), Scaled(8), 0, 0,
                 SWP_NOZORDER | SWP_NOSIZE | SWP_NOACTIVATE);
}

// The hook dialog is an empty child of the file dialog: it publishes the
// dialog's settings and, for a picture dialog, carries the preview.
UINT_PTR CALLBACK DialogHook(HWND hook, UINT message, WPARAM /*wParam*/, LPARAM lParam) {
    try {
        HWND dialog = GetParent(hook);
        switch (message) {
            case WM_INITDIALOG: {
                auto* settings = reinterpret_cast<OPENFILENAMEW*>(lParam);
                SetPropW(dialog, FileDialogSettingsProperty, settings);
                return TRUE;
            }
            case WM_NOTIFY: {
                const auto* notify = reinterpret_cast<const OFNOTIFYW*>(lParam);
                const bool preview = notify->lpOFN != nullptr && notify->lpOFN->lCustData != 0;
                if (notify->hdr.code == CDN_INITDONE && preview) {
                    AddPreviewPane(dialog);
                    UpdatePreview(dialog);
                } else if ((notify->hdr.code == CDN_SELCHANGE ||
                            notify->hdr.code == CDN_FOLDERCHANGE) &&
                           preview) {
                    UpdatePreview(dialog);
                }
                return 0;
            }
            case WM_SIZE:
                // The dialog resizes its hook dialog with itself.
                KeepPreviewPaneRight(dialog);
                return 0;
            case WM_DESTROY:
                RemovePropW(dialog, FileDialogSettingsProperty);
                return 0;
            default:
                return 0;
        }
    } catch (...) {
        // A preview never fails the dialog.
        return 0;
    }
}

// "description\0patterns\0...\0\0", patterns of one choice joined by ';'.
std::wstring FilterText(const TFileDialog& dialog) {
    std::wstring text;
    for (const TFileDialog::Choice& choice : dialog.Choices()) {
        text += WideText(choice.description);
        text += L'\0';
        std::string patterns;
        for (const std::string& pattern : choice.patterns) {
            patterns += (patterns.empty() ? "" : ";") + pattern;
        }
        text += WideText(patterns);
        text += L'\0';
    }
    if (!text.empty()) {
        text += L'\0';
    }
    return text;
}

// Whether the last part of a path has no extension ("name", not "name.bmp").
bool LacksExtension(const std::wstring& path) {
    const std::size_t nameStart = path.find_last_of(L"\\/:");
    const std::size_t dot = path.find_last_of(L'.');
    return dot == std::wstring::npos || (nameStart != std::wstring::npos && dot < nameStart);
}

// The folder of the file chosen last in this run; empty before the first.
std::wstring FolderOfLastFile(const std::string& lastFile) {
    const std::string folder = lastFile.empty() ? std::string() : file_routines::FolderOf(lastFile);
    return folder == "." ? std::wstring() : WideText(folder);
}

}  // namespace

bool TFileDialog::Execute() {
    const std::wstring filter = FilterText(*this);
    const std::wstring title = WideText(title_);
    const std::wstring defaultExt = WideText(defaultExt_);
    // The last file chosen in this run names the folder to open in. Before
    // that, none is named: the current folder may well be the program's own
    // (a shortcut's working folder), where a user keeps no files.
    const std::wstring initialFolder = FolderOfLastFile(fileName_);
    std::vector<wchar_t> file(32768, L'\0');
    const std::wstring lastFile = WideText(fileName_);
    if (lastFile.size() < file.size()) {
        std::copy(lastFile.begin(), lastFile.end(), file.begin());
    }

    OPENFILENAMEW settings{};
    settings.lStructSize = sizeof settings;
    settings.hwndOwner = Win32Window(owner_);
    settings.hInstance = Win32Instance();
    settings.lpstrFilter = filter.empty() ? nullptr : filter.c_str();
    const int choices = static_cast<int>(Choices().size());
    settings.nFilterIndex =
        static_cast<DWORD>(filterIndex_ >= 1 && filterIndex_ <= choices ? filterIndex_ : 1);
    settings.lpstrFile = file.data();
    settings.nMaxFile = static_cast<DWORD>(file.size());
    settings.lpstrInitialDir = initialFolder.empty() ? nullptr : initialFolder.c_str();
    settings.lpstrTitle = title.c_str();
    settings.lpstrDefExt = defaultExt.empty() ? nullptr : defaultExt.c_str();
    // The default options only: no read-only check box, no question before
    // replacing a file, a name of a file that does not exist accepted.
    settings.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_NOCHANGEDIR | OFN_DONTADDTORECENT |
                     OFN_ENABLEHOOK | OFN_ENABLESIZING;
    settings.lpfnHook = DialogHook;
    settings.lCustData = preview_ ? 1 : 0;

    const CommonDialogs& dialogs = Comdlg32();
    if (dialogs.open == nullptr) {
        return false;  // as if cancelled: nothing was chosen
    }
    const auto show = kind_ == Kind::Open ? dialogs.open : dialogs.save;
    BOOL chosen = FALSE;
    {
        // The dialog disables its owner only: the others, the application
        // window with the taskbar entry among them, are held as well.
        DisabledTaskWindows others(settings.hwndOwner);
        chosen = show(&settings);
        if (!chosen && dialogs.error() == FNERR_INVALIDFILENAME) {
            // The name kept from the last use no longer fits (its folder is
            // gone): open without it.
            file.assign(file.size(), L'\0');
            chosen = show(&settings);
        }
    }
    if (!chosen) {
        return false;
    }
    // The dialog leaves a name typed without an extension as it is when a file
    // of that name exists; the default extension is appended all the same.
    std::wstring chosenFile = file.data();
    if (!defaultExt.empty() && LacksExtension(chosenFile)) {
        chosenFile += L'.' + defaultExt;
    }
    fileName_ = Utf8Text(chosenFile);
    filterIndex_ = static_cast<int>(settings.nFilterIndex);
    return true;
}
