// Plays the user of the installer from outside it, in the same Wine session:
// goes through its pages with its buttons, fills in the phone library page,
// reads and answers its message boxes, and writes down what it saw.
//   installer_user.exe <script> <log>
// Script, one step a line:
//   await <text>      waits until the installer's title ends with the text
//                     (": Phone library"), then writes "page <title>"
//   next              clicks Next (I Agree, Install) on the page shown
//   cancel            clicks Cancel, and Yes if asked whether to quit
//   type <text>       puts the text into the page's file box
//   tick              ticks the page's check box
//   texts             writes "text <text>" for each text the page shows
//   box               waits for a message box, writes "box <text>" (its
//                     lines joined by "|") and answers OK
//   nobox             waits a moment; fails if a message box came up
// Then "done", or "failed <why>" and exit status 1.
#include "tests/windows/OtherWindows.h"
#include "tests/windows/ScriptPlayer.h"

#include <string>
#include <vector>
#include <windows.h>

namespace {

using other_windows::ClassOf;
using other_windows::Outcome;
using other_windows::ScriptLog;
using other_windows::Step;
using other_windows::TextOf;
using other_windows::Wide;

struct Found {
    std::vector<HWND> windows;
};

BOOL CALLBACK Collect(HWND window, LPARAM data) {
    reinterpret_cast<Found*>(data)->windows.push_back(window);
    return TRUE;
}

std::vector<HWND> TopLevel() {
    Found found;
    EnumWindows(&Collect, reinterpret_cast<LPARAM>(&found));
    return found.windows;
}

std::vector<HWND> Descendants(HWND parent) {
    Found found;
    EnumChildWindows(parent, &Collect, reinterpret_cast<LPARAM>(&found));
    return found.windows;
}

bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The installer's window: a visible dialog whose title holds "Setup" and
// which has a Cancel button.
HWND Installer() {
    for (HWND window : TopLevel()) {
        if (IsWindowVisible(window) && ClassOf(window) == "#32770" &&
            TextOf(window).find("Setup") != std::string::npos &&
            GetDlgItem(window, IDCANCEL) != nullptr && GetDlgItem(window, 0xFFFF) == nullptr) {
            return window;
        }
    }
    return nullptr;
}

// A message box of the installer: a dialog with its text in the static 0xFFFF.
HWND MessageBoxWindow() {
    for (HWND window : TopLevel()) {
        if (IsWindowVisible(window) && ClassOf(window) == "#32770" &&
            GetDlgItem(window, 0xFFFF) != nullptr) {
            return window;
        }
    }
    return nullptr;
}

HWND FirstOfClass(HWND parent, const std::string& name) {
    for (HWND child : Descendants(parent)) {
        if (ClassOf(child) == name && IsWindowVisible(child)) {
            return child;
        }
    }
    return nullptr;
}

HWND CheckBox(HWND parent) {
    for (HWND child : Descendants(parent)) {
        const LONG style = GetWindowLongW(child, GWL_STYLE);
        const LONG type = style & BS_TYPEMASK;
        if (ClassOf(child) == "Button" && IsWindowVisible(child) &&
            (type == BS_AUTOCHECKBOX || type == BS_CHECKBOX)) {
            return child;
        }
    }
    return nullptr;
}

void Press(HWND dialog, int id) {
    HWND button = GetDlgItem(dialog, id);
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(button));
}

template <typename Condition>
bool WaitFor(Condition condition, int milliseconds) {
    for (int waited = 0; waited < milliseconds; waited += 20) {
        if (condition()) {
            return true;
        }
        Sleep(20);
    }
    return condition();
}

Outcome Play(const Step& step, ScriptLog& log) {
    const std::string& verb = step.verb;
    const std::string& rest = step.rest;
    HWND installer = nullptr;
    // Every step but "box" works on the installer's window.
    if (verb != "box" && verb != "nobox" &&
        !WaitFor([&] { return (installer = Installer()) != nullptr; }, 60000)) {
        log.Line("failed\tno installer window for " + step.line);
        return Outcome::Failed;
    }
    if (verb == "await") {
        if (!WaitFor([&] { return EndsWith(TextOf(installer), rest); }, 60000)) {
            log.Line("failed\tthe title never ended with " + rest + " (" + TextOf(installer) + ")");
            return Outcome::Failed;
        }
        // The page's controls come with it; let it settle.
        Sleep(300);
        log.Line("page\t" + TextOf(installer));
    } else if (verb == "next") {
        Press(installer, IDOK);
    } else if (verb == "cancel") {
        // The installer quits at once, or first asks whether to: Yes.
        Press(installer, IDCANCEL);
        HWND box = nullptr;
        if (WaitFor([&] { return (box = MessageBoxWindow()) != nullptr || Installer() == nullptr; },
                    10000) &&
            box != nullptr) {
            Press(box, IDYES);
        }
    } else if (verb == "type") {
        HWND field = FirstOfClass(installer, "Edit");
        if (field == nullptr) {
            log.Line("failed\tno file box");
            return Outcome::Failed;
        }
        SendMessageTimeoutW(field, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(Wide(rest).c_str()),
                            SMTO_ABORTIFHUNG, 2000, nullptr);
    } else if (verb == "tick") {
        HWND box = CheckBox(installer);
        if (box == nullptr) {
            log.Line("failed\tno check box");
            return Outcome::Failed;
        }
        SendMessageTimeoutW(box, BM_SETCHECK, BST_CHECKED, 0, SMTO_ABORTIFHUNG, 2000, nullptr);
    } else if (verb == "texts") {
        for (HWND child : Descendants(installer)) {
            const std::string name = ClassOf(child);
            if (IsWindowVisible(child) && (name == "Static" || name == "Button")) {
                const std::string text = TextOf(child);
                if (!text.empty()) {
                    log.Line("text\t" + text);
                }
            }
        }
    } else if (verb == "box") {
        HWND box = nullptr;
        if (!WaitFor([&] { return (box = MessageBoxWindow()) != nullptr; }, 30000)) {
            log.Line("failed\tno message box");
            return Outcome::Failed;
        }
        std::string text = TextOf(GetDlgItem(box, 0xFFFF));
        for (char& c : text) {
            if (c == '\r') {
                c = '|';
            }
        }
        std::string joined;
        for (char c : text) {
            if (c != '\n') {
                joined += c;
            }
        }
        log.Line("box\t" + joined);
        Press(box, IDOK);
        WaitFor([&] { return MessageBoxWindow() == nullptr; }, 10000);
    } else if (verb == "nobox") {
        Sleep(1500);
        if (HWND box = MessageBoxWindow()) {
            log.Line("failed\ta message box came up: " + TextOf(GetDlgItem(box, 0xFFFF)));
            return Outcome::Failed;
        }
    } else {
        return Outcome::Unknown;
    }
    return Outcome::Next;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    return other_windows::PlayScript(
        argc, argv, "installer_user", [](ScriptLog&) { return true; }, &Play);
}
