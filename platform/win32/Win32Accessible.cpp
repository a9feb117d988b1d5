// What a screen reader meets of the form on Windows: the accessible names and
// descriptions of the controls and an accessible object of its own for each
// named graphic control, through Active Accessibility (oleacc).
//
// A screen reader asks a window for its object with WM_GETOBJECT; a window
// that does not answer gets the system's standard object, which takes a
// control's name from its text. For a control named otherwise (a track bar,
// which has no text, a radio group's frame, which shows none, a button whose
// caption repeats) the window answers with an object of ours that gives the
// name and description and leaves everything else (role, state, place,
// default action) to the standard object of the same window. A named graphic
// control, which has no window of its own, gets one: an empty child window
// over its bounds whose window region is empty, so that it takes no part in
// the form's painting (the form clips its children) nor in its mouse input,
// and answers as a graphic.
//
// oleacc is loaded with the first question, so a program that is never asked
// never loads it; where it is missing, the window answers nothing and the
// system's own object stands. A track bar's window procedure is subclassed
// through comctl32's SetWindowSubclass, which chains with comctl32's own
// subclasses of it (replacing the procedure by hand hung Wine's track bar);
// every other control's procedure, the system's own, is replaced by hand, so
// that a form without track bars (the main window) never loads comctl32,
// which under Wine brings COM's libraries in with it.
#include "platform/win32/Win32Native.h"

#include <commctrl.h>
#include <map>
#include <memory>
#include <new>
#include <oleacc.h>
#include <stdexcept>
#include <string>

using namespace win32;

namespace {

// IAccessible's interface identifier, as oleacc.h declares it; spelt out so
// that the program does not link oleacc's import library.
constexpr IID AccessibleIid = {
    0x618736e0, 0x3c3d, 0x11cf, {0x81, 0x0c, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};

struct OleAcc {
    decltype(&CreateStdAccessibleObject) createStandard = nullptr;
    decltype(&LresultFromObject) lresultFromObject = nullptr;
    decltype(&SysAllocStringLen) allocString = nullptr;  // oleaut32's
};

// oleacc's two functions, loaded once; null where the system has none. COM
// is started for the program's one thread then: the object goes to whoever
// asked through COM's marshalling.
const OleAcc* LoadOleAcc() {
    static const OleAcc* const loaded = []() -> const OleAcc* {
        const auto initialize = LibraryFunction<decltype(&CoInitializeEx)>(
            LoadLibraryW(L"ole32.dll"), "CoInitializeEx");
        if (initialize == nullptr) {
            return nullptr;
        }
        // S_FALSE (already started) and RPC_E_CHANGED_MODE (started in
        // another mode) both leave COM usable on this thread.
        initialize(nullptr, COINIT_APARTMENTTHREADED);
        const HMODULE library = LoadLibraryW(L"oleacc.dll");
        if (library == nullptr) {
            return nullptr;
        }
        static OleAcc calls;
        calls.createStandard = LibraryFunction<decltype(&CreateStdAccessibleObject)>(
            library, "CreateStdAccessibleObject");
        calls.lresultFromObject =
            LibraryFunction<decltype(&LresultFromObject)>(library, "LresultFromObject");
        const HMODULE automation = LoadLibraryW(L"oleaut32.dll");
        if (automation != nullptr) {
            calls.allocString =
                LibraryFunction<decltype(&SysAllocStringLen)>(automation, "SysAllocStringLen");
        }
        if (calls.createStandard == nullptr || calls.lresultFromObject == nullptr ||
            calls.allocString == nullptr) {
            return nullptr;
        }
        return &calls;
    }();
    return loaded;
}

// A string the asker frees, as IAccessible's answers are.
BSTR Bstr(const std::string& text) {
    const std::wstring wide = WideText(text);
    return LoadOleAcc()->allocString(wide.data(), static_cast<UINT>(wide.size()));
}

bool IsSelf(const VARIANT& child) {
    return child.vt == VT_I4 && child.lVal == CHILDID_SELF;
}

// The standard object of a window with another name, description and,
// where given, role; every other question goes to the standard object.
class NamedAccessible final : public IAccessible {
public:
    NamedAccessible(IAccessible* standard, std::string name, std::string description, long role)
        : standard_(standard),
          name_(std::move(name)),
          description_(std::move(description)),
          role_(role) {}
    NamedAccessible(const NamedAccessible&) = delete;
    NamedAccessible& operator=(const NamedAccessible&) = delete;

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        if (object == nullptr) {
            return E_POINTER;
        }
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch) ||
            IsEqualIID(iid, AccessibleIid)) {
            *object = static_cast<IAccessible*>(this);
            AddRef();
            return S_OK;
        }
        // The standard object's children and window (IEnumVARIANT,
        // IOleWindow) are its own.
        return standard_->QueryInterface(iid, object);
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++references_); }
    ULONG STDMETHODCALLTYPE Release() override {
        const long left = --references_;
        if (left == 0) {
            standard_->Release();
            delete this;
        }
        return static_cast<ULONG>(left);
    }

    // IDispatch
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
        return standard_->GetTypeInfoCount(count);
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID locale, ITypeInfo** info) override {
        return standard_->GetTypeInfo(index, locale, info);
    }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID locale,
                                            DISPID* ids) override {
        return standard_->GetIDsOfNames(iid, names, count, locale, ids);
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID iid, LCID locale, WORD flags,
                                     DISPPARAMS* parameters, VARIANT* result, EXCEPINFO* exception,
                                     UINT* argument) override {
        return standard_->Invoke(id, iid, locale, flags, parameters, result, exception, argument);
    }

    // IAccessible: what is ours.
    HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* name) override {
        if (!IsSelf(child) || name_.empty()) {
            return standard_->get_accName(child, name);
        }
        return Text(name_, name);
    }
    HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT child, BSTR* description) override {
        if (!IsSelf(child) || description_.empty()) {
            return standard_->get_accDescription(child, description);
        }
        return Text(description_, description);
    }
    HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* role) override {
        if (!IsSelf(child) || role_ == 0) {
            return standard_->get_accRole(child, role);
        }
        if (role == nullptr) {
            return E_POINTER;
        }
        role->vt = VT_I4;
        role->lVal = role_;
        return S_OK;
    }

    // IAccessible: the standard object's.
    HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** parent) override {
        return standard_->get_accParent(parent);
    }
    HRESULT STDMETHODCALLTYPE get_accChildCount(long* count) override {
        return standard_->get_accChildCount(count);
    }
    HRESULT STDMETHODCALLTYPE get_accChild(VARIANT child, IDispatch** object) override {
        return standard_->get_accChild(child, object);
    }
    HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR* value) override {
        return standard_->get_accValue(child, value);
    }
    HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT* state) override {
        return standard_->get_accState(child, state);
    }
    HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT child, BSTR* help) override {
        return standard_->get_accHelp(child, help);
    }
    HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* file, VARIANT child, long* topic) override {
        return standard_->get_accHelpTopic(file, child, topic);
    }
    HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT child, BSTR* keys) override {
        return standard_->get_accKeyboardShortcut(child, keys);
    }
    HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* child) override {
        return standard_->get_accFocus(child);
    }
    HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* children) override {
        return standard_->get_accSelection(children);
    }
    HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR* action) override {
        return standard_->get_accDefaultAction(child, action);
    }
    HRESULT STDMETHODCALLTYPE accSelect(long how, VARIANT child) override {
        return standard_->accSelect(how, child);
    }
    HRESULT STDMETHODCALLTYPE accLocation(long* left, long* top, long* width, long* height,
                                          VARIANT child) override {
        return standard_->accLocation(left, top, width, height, child);
    }
    HRESULT STDMETHODCALLTYPE accNavigate(long direction, VARIANT start, VARIANT* end) override {
        return standard_->accNavigate(direction, start, end);
    }
    HRESULT STDMETHODCALLTYPE accHitTest(long left, long top, VARIANT* child) override {
        return standard_->accHitTest(left, top, child);
    }
    HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT child) override {
        return standard_->accDoDefaultAction(child);
    }
    HRESULT STDMETHODCALLTYPE put_accName(VARIANT child, BSTR name) override {
        return standard_->put_accName(child, name);
    }
    HRESULT STDMETHODCALLTYPE put_accValue(VARIANT child, BSTR value) override {
        return standard_->put_accValue(child, value);
    }

private:
    ~NamedAccessible() = default;

    static HRESULT Text(const std::string& text, BSTR* out) {
        if (out == nullptr) {
            return E_POINTER;
        }
        *out = Bstr(text);
        return *out != nullptr ? S_OK : E_OUTOFMEMORY;
    }

    IAccessible* standard_;
    std::string name_;
    std::string description_;
    long role_;
    long references_ = 1;
};

// The answer to WM_GETOBJECT for a window's client: our object over the
// standard one, or 0 (the system's own) where oleacc is missing or fails.
LRESULT AnswerGetObject(HWND window, WPARAM wParam, LPARAM lParam, const std::string& name,
                        const std::string& description, long role) {
    if (static_cast<long>(lParam) != static_cast<long>(OBJID_CLIENT) ||
        (name.empty() && description.empty() && role == 0)) {
        return 0;
    }
    const OleAcc* oleacc = LoadOleAcc();
    if (oleacc == nullptr) {
        return 0;
    }
    IAccessible* standard = nullptr;
    if (FAILED(oleacc->createStandard(window, OBJID_CLIENT, AccessibleIid,
                                      reinterpret_cast<void**>(&standard))) ||
        standard == nullptr) {
        return 0;
    }
    auto* named = new (std::nothrow) NamedAccessible(standard, name, description, role);
    if (named == nullptr) {
        standard->Release();
        return 0;
    }
    // The result holds its own reference (or none, on failure).
    const LRESULT result = oleacc->lresultFromObject(AccessibleIid, wParam, named);
    named->Release();
    return result > 0 ? result : 0;
}

// --- windowed controls: their window procedure subclassed for WM_GETOBJECT -----

// The common controls' subclassing (comctl32, loaded for the track bars
// anyway): each subclass has its own data and chains to the
// next, whoever else subclasses the window.
struct Subclassing {
    decltype(&SetWindowSubclass) set = nullptr;
    decltype(&RemoveWindowSubclass) remove = nullptr;
    decltype(&DefSubclassProc) next = nullptr;
};

const Subclassing* LoadSubclassing() {
    static const Subclassing* const loaded = []() -> const Subclassing* {
        const HMODULE library = LoadLibraryW(L"comctl32.dll");
        if (library == nullptr) {
            return nullptr;
        }
        static Subclassing calls;
        calls.set = LibraryFunction<decltype(&SetWindowSubclass)>(library, "SetWindowSubclass");
        calls.remove =
            LibraryFunction<decltype(&RemoveWindowSubclass)>(library, "RemoveWindowSubclass");
        calls.next = LibraryFunction<decltype(&DefSubclassProc)>(library, "DefSubclassProc");
        if (calls.set == nullptr || calls.remove == nullptr || calls.next == nullptr) {
            return nullptr;
        }
        return &calls;
    }();
    return loaded;
}

// A named control's answer to WM_GETOBJECT: our object, or 0 for the
// system's own (no control, or oleacc missing).
LRESULT AnswerForNamed(HWND window, WPARAM wParam, LPARAM lParam, const TWinControl* control) {
    if (control == nullptr) {
        return 0;
    }
    return GuardedMessage([&] {
        return AnswerGetObject(window, wParam, lParam, control->AccessibleName(),
                               control->AccessibleDescription(), 0);
    });
}

constexpr UINT_PTR NamedControlSubclass = 0x5641;  // "VA"

LRESULT CALLBACK NamedControlProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                       UINT_PTR id, DWORD_PTR data) noexcept {
    const Subclassing& subclassing = *LoadSubclassing();
    if (message == WM_GETOBJECT) {
        if (const LRESULT answer =
                AnswerForNamed(window, wParam, lParam, reinterpret_cast<const TWinControl*>(data));
            answer != 0) {
            return answer;
        }
    }
    if (message == WM_NCDESTROY) {
        subclassing.remove(window, &NamedControlProcedure, id);
    }
    return subclassing.next(window, message, wParam, lParam);
}

// A control of the system's own classes: its procedure replaced by hand,
// the one it had and the control kept in the window's properties until the
// window goes.
constexpr const wchar_t* NamedProcedureProperty = L"VelmoranNamedProcedure";
constexpr const wchar_t* NamedControlProperty = L"VelmoranNamedControl";

LRESULT CALLBACK NamedSystemControlProcedure(HWND window, UINT message, WPARAM wParam,
                                             LPARAM lParam) noexcept {
    const auto original = reinterpret_cast<WNDPROC>(GetPropW(window, NamedProcedureProperty));
    if (message == WM_GETOBJECT) {
        if (const LRESULT answer = AnswerForNamed(
                window, wParam, lParam,
                static_cast<const TWinControl*>(GetPropW(window, NamedControlProperty)));
            answer != 0) {
            return answer;
        }
    }
    if (message == WM_NCDESTROY) {
        SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(original));
        RemovePropW(window, NamedProcedureProperty);
        RemovePropW(window, NamedControlProperty);
    }
    return CallWindowProcW(original, window, message, wParam, lParam);
}

bool IsTrackBar(HWND window) {
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    return lstrcmpiW(name, TRACKBAR_CLASSW) == 0;
}

// Where comctl32 is missing (a track bar could not have been made), the
// control keeps the system's own object.
void AnswerForControl(const TWinControl& control) {
    HWND window = Win32Window(control);
    if (window == nullptr) {
        return;
    }
    if (IsTrackBar(window)) {
        if (const Subclassing* subclassing = LoadSubclassing()) {
            subclassing->set(window, &NamedControlProcedure, NamedControlSubclass,
                             reinterpret_cast<DWORD_PTR>(&control));
        }
        return;
    }
    if (GetPropW(window, NamedProcedureProperty) != nullptr) {
        return;  // already answering
    }
    SetPropW(window, NamedControlProperty, const_cast<TWinControl*>(&control));
    SetPropW(window, NamedProcedureProperty,
             reinterpret_cast<HANDLE>(GetWindowLongPtrW(window, GWLP_WNDPROC)));
    SetWindowLongPtrW(window, GWLP_WNDPROC,
                      reinterpret_cast<LONG_PTR>(&NamedSystemControlProcedure));
}

// --- graphic controls: a window of their own ------------------------------------

constexpr const wchar_t* GraphicWindowClass = L"VelmoranAccessibleGraphic";

// What a graphic control's window answers; the form holds it.
struct GraphicObject {
    HWND window = nullptr;
    std::string name;
    std::string description;
};

LRESULT CALLBACK GraphicProcedure(HWND window, UINT message, WPARAM wParam,
                                  LPARAM lParam) noexcept {
    switch (message) {
        case WM_GETOBJECT: {
            const auto* object =
                reinterpret_cast<const GraphicObject*>(GetWindowLongPtrW(window, GWLP_USERDATA));
            if (object != nullptr) {
                const LRESULT answer = GuardedMessage([&] {
                    return AnswerGetObject(window, wParam, lParam, object->name,
                                           object->description, ROLE_SYSTEM_GRAPHIC);
                });
                if (answer != 0) {
                    return answer;
                }
            }
            break;
        }
        case WM_NCHITTEST:
            return HTTRANSPARENT;
        case WM_ERASEBKGND:
            return 1;
        case WM_PAINT: {
            PAINTSTRUCT paint;
            BeginPaint(window, &paint);
            EndPaint(window, &paint);
            return 0;
        }
        default:
            break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

// The graphic controls' windows of a form, by control, and the one made last.
struct win32::AccessibleGraphics {
    std::map<const TGraphicControl*, std::unique_ptr<GraphicObject>> objects;
    HWND lastWindow = nullptr;
};

void win32::AccessibleGraphicsDeleter::operator()(AccessibleGraphics* graphics) const {
    delete graphics;
}

void TWinControl::SetAccessibleName(const std::string& name) {
    accessibleName_ = name;
    AnswerForControl(*this);
    NotifyWinEvent(EVENT_OBJECT_NAMECHANGE, Win32Window(*this), OBJID_CLIENT, CHILDID_SELF);
}

void TWinControl::SetAccessibleDescription(const std::string& description) {
    accessibleDescription_ = description;
    AnswerForControl(*this);
    NotifyWinEvent(EVENT_OBJECT_DESCRIPTIONCHANGE, Win32Window(*this), OBJID_CLIENT, CHILDID_SELF);
}

void TForm::ShowAccessible(const TGraphicControl& control) {
    if (!impl_->accessibleGraphics) {
        impl_->accessibleGraphics.reset(new AccessibleGraphics);
    }
    auto& objects = impl_->accessibleGraphics->objects;
    auto found = objects.find(&control);
    if (control.AccessibleName().empty()) {
        if (found != objects.end()) {
            if (impl_->accessibleGraphics->lastWindow == found->second->window) {
                impl_->accessibleGraphics->lastWindow = nullptr;
            }
            DestroyWindow(found->second->window);
            objects.erase(found);
        }
        return;
    }
    if (found == objects.end()) {
        RegisterWindowClass(GraphicWindowClass, GraphicProcedure, false);
        auto object = std::make_unique<GraphicObject>();
        const RECT r = ScaledRect(control.BoundsRect());
        // Above the windowed controls, in the order named: a screen reader
        // meets the pictures first. (No tab stop: the tab order stays.)
        object->window =
            CreateWindowExW(WS_EX_TRANSPARENT | WS_EX_NOACTIVATE, GraphicWindowClass, L"",
                            WS_CHILD | WS_VISIBLE, r.left, r.top, r.right - r.left,
                            r.bottom - r.top, impl_->window, nullptr, Win32Instance(), nullptr);
        if (object->window == nullptr) {
            throw std::runtime_error("Error creating window");
        }
        // An empty region: the window covers nothing of the form's painting
        // and takes no mouse input, while its rectangle stays the control's.
        SetWindowRgn(object->window, CreateRectRgn(0, 0, 0, 0), FALSE);
        HWND& last = impl_->accessibleGraphics->lastWindow;
        SetWindowPos(object->window, last != nullptr ? last : HWND_TOP, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        last = object->window;
        SetWindowLongPtrW(object->window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(object.get()));
        found = objects.emplace(&control, std::move(object)).first;
    }
    GraphicObject& object = *found->second;
    const RECT r = ScaledRect(control.BoundsRect());
    SetWindowPos(object.window, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    if (object.name != control.AccessibleName()) {
        object.name = control.AccessibleName();
        NotifyWinEvent(EVENT_OBJECT_NAMECHANGE, object.window, OBJID_CLIENT, CHILDID_SELF);
    }
    if (object.description != control.AccessibleDescription()) {
        object.description = control.AccessibleDescription();
        NotifyWinEvent(EVENT_OBJECT_DESCRIPTIONCHANGE, object.window, OBJID_CLIENT, CHILDID_SELF);
    }
}
