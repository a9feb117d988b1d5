// Plays the user of velmoran.exe from outside it, in the same Wine session:
// finds its window, clicks its buttons, answers its file dialogs and message
// boxes as a script says, photographs its client area, writes down what it
// saw, and closes the window. The program itself carries nothing for tests.
//   velmoran_user.exe <script> <log>
// Script, one step a line (the form of the Linux build's preloaded driver):
//   choose <file name>        the answer to the next file dialog
//   cancel                    the next file dialog is cancelled
//   click <button text>[ <n>] the n-th button from the top with that text
//                             (default 1), a port's radio button too;
//                             returns once its command has
//   grab <file.bmp>           the client area as shown, as a 24-bit bitmap
//   await <file>              waits until the file is there and not empty
//                             (another program watching the window is ready)
//   close                     closes the window
//   locate <button text>[ <n>] writes where the button's middle is on the
//                             screen, for input given from outside Wine
// Log, one line each, fields split by tabs:
//   window <caption>          when the window is found
//   dialog <title>            a file dialog (then answered)
//   box <caption> <icon: none, critical, other> <text>
//   status <caption>          each caption shown while a click's command runs
//   painted <caption>         that caption's title bar, as the screen shows
//                             it, changed while it was the window's text
//   caption <caption>         after each click
//   took <button text> <ms>   how long each click's command ran
//   where <button text> <x> <y>  the button's middle on the screen
//   done | failed <why>
#include "tests/windows/OtherWindows.h"
#include "tests/windows/ScriptPlayer.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// windows.h comes before the other Windows headers.
// clang-format off
#include <windows.h>
#include <commdlg.h>
#include <dlgs.h>
// clang-format on

namespace {

using other_windows::ClassOf;
using other_windows::Outcome;
using other_windows::Step;
using other_windows::TextOf;
using other_windows::Utf8;
using other_windows::Wide;
using Log = other_windows::ScriptLog;

// EnumThreadWindows' visitor: keeps the first dialog that takes input.
BOOL CALLBACK KeepDialog(HWND window, LPARAM data) {
    if (ClassOf(window) == "#32770" && IsWindowVisible(window) && IsWindowEnabled(window)) {
        *reinterpret_cast<HWND*>(data) = window;
        return FALSE;
    }
    return TRUE;
}

// The program's dialog on top (a message box or a file dialog), if any.
HWND ProgramDialog(DWORD thread) {
    HWND found = nullptr;
    EnumThreadWindows(thread, &KeepDialog, reinterpret_cast<LPARAM>(&found));
    return found;
}

std::string IconName(HWND box) {
    for (HWND child = GetWindow(box, GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
        if (ClassOf(child) != "Static" || (GetWindowLongW(child, GWL_STYLE) & 0x1F) != SS_ICON ||
            !IsWindowVisible(child)) {
            continue;
        }
        DWORD_PTR icon = 0;
        SendMessageTimeoutW(child, STM_GETICON, 0, 0, SMTO_ABORTIFHUNG, 2000, &icon);
        if (icon == 0) {
            continue;
        }
        return reinterpret_cast<HICON>(icon) == LoadIconW(nullptr, IDI_HAND) ? "critical" : "other";
    }
    return "none";
}

struct Answer {
    bool cancel = false;
    std::string file;
};

// Answers one dialog; false when there was none.
bool AnswerDialog(DWORD thread, std::deque<Answer>& answers, Log& log) {
    HWND dialog = ProgramDialog(thread);
    if (dialog == nullptr) {
        return false;
    }
    if (GetDlgItem(dialog, 0xFFFF) != nullptr && GetDlgItem(dialog, cmb1) == nullptr) {
        log.Line("box\t" + TextOf(dialog) + '\t' + IconName(dialog) + '\t' +
                 TextOf(GetDlgItem(dialog, 0xFFFF)));
        PostMessageW(dialog, WM_COMMAND, IDOK, 0);
    } else {
        HWND name = GetDlgItem(dialog, cmb13);
        if (name == nullptr) {
            name = GetDlgItem(dialog, edt1);
        }
        if (name == nullptr || GetDlgItem(dialog, IDOK) == nullptr) {
            return true;  // not laid out yet
        }
        log.Line("dialog\t" + TextOf(dialog));
        Answer answer{true, {}};
        if (!answers.empty()) {
            answer = answers.front();
            answers.pop_front();
        }
        if (answer.cancel) {
            PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
        } else {
            const std::wstring file = Wide(answer.file);
            DWORD_PTR ignored = 0;
            SendMessageTimeoutW(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(file.c_str()),
                                SMTO_ABORTIFHUNG, 2000, &ignored);
            PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                         reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)));
        }
    }
    // Wait until it has gone, so it is not answered twice.
    for (int i = 0; i < 500 && IsWindow(dialog) && IsWindowVisible(dialog); ++i) {
        Sleep(10);
    }
    return true;
}

std::vector<HWND> ButtonsNamed(HWND form, const std::string& text) {
    std::vector<HWND> found;
    for (HWND child = GetWindow(form, GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
        if (ClassOf(child) == "Button" && TextOf(child) == text) {
            found.push_back(child);
        }
    }
    std::sort(found.begin(), found.end(), [](HWND a, HWND b) {
        RECT ra, rb;
        GetWindowRect(a, &ra);
        GetWindowRect(b, &rb);
        return ra.top < rb.top;
    });
    return found;
}

// "<button text>[ <n>]" taken apart: the text, and n (1 when not given).
std::pair<std::string, int> ButtonAndNumber(std::string text) {
    int n = 1;
    const std::size_t space = text.find_last_of(' ');
    if (space != std::string::npos && space + 1 < text.size() &&
        text.find_first_not_of("0123456789", space + 1) == std::string::npos) {
        n = std::stoi(text.substr(space + 1));
        text.erase(space);
    }
    return {text, n};
}

// "<button text>[ <n>]": the n-th button from the top with that text; null
// when there is none.
HWND ButtonOf(HWND form, const std::string& text) {
    const auto [name, n] = ButtonAndNumber(text);
    const std::vector<HWND> buttons = ButtonsNamed(form, name);
    if (n < 1 || static_cast<int>(buttons.size()) < n) {
        return nullptr;
    }
    return buttons[static_cast<std::size_t>(n - 1)];
}

// The header of an uncompressed RGB bitmap of the given size; a negative
// height is a top-down one.
BITMAPINFO BitmapInfo(int width, int height, WORD bitCount) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = bitCount;
    info.bmiHeader.biCompression = BI_RGB;
    return info;
}

// The title bar's pixels as the screen shows them (what the window system
// has been given, not what the program holds).
std::vector<std::uint32_t> TitleBar(HWND form) {
    RECT window;
    GetWindowRect(form, &window);
    POINT client{0, 0};
    ClientToScreen(form, &client);
    const int width = window.right - window.left;
    const int height = client.y - window.top;
    if (width <= 0 || height <= 0) {
        return {};
    }
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info = BitmapInfo(width, -height, 32);  // top-down
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, screen, window.left, window.top, SRCCOPY);
    GdiFlush();
    const auto* p = static_cast<const std::uint32_t*>(bits);
    std::vector<std::uint32_t> pixels(p, p + static_cast<std::size_t>(width) * height);
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return pixels;
}

bool Grab(HWND form, const std::string& file) {
    RECT client;
    GetClientRect(form, &client);
    POINT origin{0, 0};
    ClientToScreen(form, &origin);
    const int width = client.right;
    const int height = client.bottom;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info = BitmapInfo(width, height, 24);  // bottom-up, as the file keeps it
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, screen, origin.x, origin.y, SRCCOPY);
    GdiFlush();
    const DWORD stride = ((static_cast<DWORD>(width) * 3 + 3) / 4) * 4;
    const DWORD size = stride * static_cast<DWORD>(height);
    BITMAPFILEHEADER header{};
    header.bfType = 0x4D42;
    header.bfOffBits = sizeof header + sizeof info.bmiHeader;
    header.bfSize = header.bfOffBits + size;
    info.bmiHeader.biSizeImage = size;
    std::ofstream out(Wide(file).c_str(), std::ios::binary);
    out.write(reinterpret_cast<const char*>(&header), sizeof header);
    out.write(reinterpret_cast<const char*>(&info.bmiHeader), sizeof info.bmiHeader);
    out.write(static_cast<const char*>(bits), size);
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return static_cast<bool>(out);
}

// The program's window and its thread, found before the first step, and the
// answers for its file dialogs still to come.
struct Session {
    HWND form = nullptr;
    DWORD thread = 0;
    std::deque<Answer> answers;
};

bool FindForm(Session& session, Log& log) {
    HWND form = nullptr;
    for (int i = 0; i < 1000 && form == nullptr; ++i) {
        HWND candidate = FindWindowW(L"VelmoranForm", nullptr);
        if (candidate != nullptr && IsWindowVisible(candidate)) {
            form = candidate;
        } else {
            Sleep(20);
        }
    }
    if (form == nullptr) {
        log.Line("failed\tno window");
        return false;
    }
    session.form = form;
    session.thread = GetWindowThreadProcessId(form, nullptr);
    // The window shows before its program has settled into its message loop
    // (activation and focus are still being handed around): a click sent in
    // that moment can be lost, as a user's can. Wait until the program
    // answers messages and its window is the active one.
    for (int i = 0; i < 250; ++i) {
        DWORD_PTR answer = 0;
        if (SendMessageTimeoutW(form, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 1000, &answer) != 0 &&
            GetForegroundWindow() == form) {
            break;
        }
        Sleep(20);
    }
    Sleep(200);
    log.Line("window\t" + TextOf(form));
    return true;
}

Outcome Play(Session& session, const Step& step, Log& log) {
    const HWND form = session.form;
    const DWORD thread = session.thread;
    std::deque<Answer>& answers = session.answers;
    const std::string& verb = step.verb;
    const std::string& rest = step.rest;
    if (verb == "choose") {
        answers.push_back(Answer{false, rest});
    } else if (verb == "cancel") {
        answers.push_back(Answer{true, {}});
    } else if (verb == "locate") {
        HWND button = ButtonOf(form, rest);
        if (button == nullptr) {
            log.Line("failed\tno button " + rest);
            return Outcome::Failed;
        }
        RECT bounds{};
        GetWindowRect(button, &bounds);
        log.Line("where\t" + rest + '\t' + std::to_string((bounds.left + bounds.right) / 2) + '\t' +
                 std::to_string((bounds.top + bounds.bottom) / 2));
    } else if (verb == "click") {
        HWND button = ButtonOf(form, rest);
        if (button == nullptr) {
            log.Line("failed\tno button " + rest);
            return Outcome::Failed;
        }
        const std::string name = ButtonAndNumber(rest).first;
        // The click runs the command on the program's thread; this one
        // answers what the command opens meanwhile.
        std::atomic<bool> returned{false};
        // The caption before the click, read while the program's thread
        // is free: a request sent once the command runs would be
        // answered only after it, and the statuses shown meanwhile
        // missed.
        std::string shown = TextOf(form);
        // The button's notice to the form, as a click sends it. A
        // simulated mouse click (BM_CLICK) needs the mouse capture, which
        // Wine may take back while activation is still moving after a
        // dialog closes, and the click is then lost.
        // A radio button (a port) checks itself when clicked, and only a
        // real click does that: it gets one.
        const bool radio = (GetWindowLongW(button, GWL_STYLE) & BS_TYPEMASK) == BS_AUTORADIOBUTTON;
        const ULONGLONG clicked = GetTickCount64();
        std::thread clicker([&] {
            if (radio) {
                SendMessageW(button, BM_CLICK, 0, 0);
            } else {
                SendMessageW(GetParent(button), WM_COMMAND,
                             MAKEWPARAM(GetDlgCtrlID(button), BN_CLICKED),
                             reinterpret_cast<LPARAM>(button));
            }
            returned = true;
        });
        // The caption as the window shows it while the command holds the
        // program's thread: read without a message to that thread.
        // The title bar as it showed the text before; a status is
        // painted when the bar changes while the status is the text.
        std::vector<std::uint32_t> bar = TitleBar(form);
        bool painted = true;
        while (!returned) {
            wchar_t caption[256] = {};
            InternalGetWindowText(form, caption, 256);
            if (Utf8(caption) != shown) {
                shown = Utf8(caption);
                log.Line("status\t" + shown);
                painted = false;
            }
            if (!painted) {
                std::vector<std::uint32_t> now = TitleBar(form);
                if (now != bar) {
                    painted = true;
                    bar = std::move(now);
                    log.Line("painted\t" + shown);
                }
            }
            if (!AnswerDialog(thread, answers, log)) {
                Sleep(2);
            }
        }
        clicker.join();
        log.Line("took\t" + name + '\t' + std::to_string(GetTickCount64() - clicked));
        log.Line("caption\t" + TextOf(form));
    } else if (verb == "grab") {
        RedrawWindow(form, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        Sleep(300);
        if (!Grab(form, rest)) {
            log.Line("failed\tcannot write " + rest);
            return Outcome::Failed;
        }
    } else if (verb == "await") {
        bool there = false;
        for (int i = 0; i < 3000 && !there; ++i) {
            WIN32_FILE_ATTRIBUTE_DATA data{};
            there = GetFileAttributesExW(Wide(rest).c_str(), GetFileExInfoStandard, &data) &&
                    (data.nFileSizeLow != 0 || data.nFileSizeHigh != 0);
            if (!there) {
                Sleep(10);
            }
        }
        if (!there) {
            log.Line("failed\tnothing in " + rest);
            return Outcome::Failed;
        }
    } else if (verb == "close") {
        PostMessageW(form, WM_CLOSE, 0, 0);
    } else {
        return Outcome::Unknown;
    }
    return Outcome::Next;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    Session session;
    return other_windows::PlayScript(
        argc, argv, "velmoran_user", [&](Log& log) { return FindForm(session, log); },
        [&](const Step& step, Log& log) { return Play(session, step, log); });
}
