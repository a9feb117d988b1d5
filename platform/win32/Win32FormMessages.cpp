// The form's window procedure (paint, clicks, colours, the mouse, context
// menus, activation, drops, close) and its keys: the form's key preview
// first, then the dialog manager's keys (Tab, arrows, Return and Space on
// buttons), with the default button of a dialog.
#include "platform/win32/Win32Native.h"

#include <commctrl.h>

using namespace win32;

const wchar_t* const win32::FormWindowClass = L"VelmoranForm";

namespace {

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
    return TMouseEvent{action, button, Unscaled(x), Unscaled(y), GetKeyState(VK_SHIFT) < 0};
}

// The button of a press or release message: the left's and the right's
// message given, any other the middle's.
TMouseEvent::Button ButtonOf(UINT message, UINT left, UINT right) {
    return message == left    ? TMouseEvent::Button::Left
           : message == right ? TMouseEvent::Button::Right
                              : TMouseEvent::Button::Middle;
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
            const TMouseEvent::Button button = ButtonOf(message, WM_LBUTTONDOWN, WM_RBUTTONDOWN);
            // The moves until the release come here, also from beyond the window.
            SetCapture(window);
            form.MouseInput(MouseEventOf(TMouseEvent::Action::Down, button, lParam));
            return 0;
        }
        case WM_LBUTTONDBLCLK: {
            // The second press is a press as well, then the double click.
            SetCapture(window);
            const TMouseEvent event =
                MouseEventOf(TMouseEvent::Action::Down, TMouseEvent::Button::Left, lParam);
            form.MouseInput(event);
            form.DoubleClick(event.x, event.y);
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
            const TMouseEvent::Button button = ButtonOf(message, WM_LBUTTONUP, WM_RBUTTONUP);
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

}  // namespace

LRESULT CALLBACK win32::FormWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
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

TForm* win32::FormOfWindow(HWND window) {
    wchar_t className[32] = {};
    GetClassNameW(window, className, 32);
    if (lstrcmpW(className, FormWindowClass) != 0) {
        return nullptr;
    }
    TForm::Impl* impl = NativeOf(window);
    return impl != nullptr ? impl->form : nullptr;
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
                          (message.lParam & (LPARAM{1} << 29)) != 0 || GetKeyState(VK_MENU) < 0,
                          (message.lParam & (LPARAM{1} << 30)) != 0};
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
    if (message.message == WM_KEYUP) {
        form->KeyReleased(TKeyPress{static_cast<int>(message.wParam), GetKeyState(VK_SHIFT) < 0,
                                    GetKeyState(VK_CONTROL) < 0, GetKeyState(VK_MENU) < 0});
    }
    // Printable text a key no handler took typed, as the layout made it (a
    // control key with Ctrl types a control character, below the space).
    if (message.message == WM_CHAR && message.wParam >= 0x20 && message.wParam != 0x7F) {
        const wchar_t typed = static_cast<wchar_t>(message.wParam);
        if (form->TextTyped(Utf8Text(std::wstring(1, typed)))) {
            return true;
        }
    }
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
