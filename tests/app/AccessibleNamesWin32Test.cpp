// What a screen reader reads of the window, the Picture dialog and the Touch
// up editor on
// Windows, through Active Accessibility as a screen reader asks for it:
// AccessibleObjectFromWindow on each child window of the form, then the
// object's role, name and description. No button, radio button, check box,
// slider, graphic or group without a name; each picture described by its
// state after Load BMP and after Clear; a button pressed through its default
// action does what a click does, where the system's oleacc has that action.
#include "app/PictureDialog.h"
#include "app/TouchUpDialog.h"
#include "platform/win32/Win32Native.h"
#include "tests/support/BmpBytes.h"
#include "tests/support/GuiTestSupport.h"

#include <gtest/gtest.h>

#include <oleacc.h>
#include <ostream>
#include <string>
#include <vector>

using namespace win32;

namespace {

// IAccessible's interface identifier, as oleacc.h declares it.
constexpr IID AccessibleIid = {
    0x618736e0, 0x3c3d, 0x11cf, {0x81, 0x0c, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};

// oleacc and oleaut32 as a screen reader uses them.
struct Accessibility {
    decltype(&AccessibleObjectFromWindow) objectFromWindow = nullptr;
    decltype(&SysFreeString) freeString = nullptr;
    HMODULE oleacc = LoadLibraryW(L"oleacc.dll");
    HMODULE oleaut = LoadLibraryW(L"oleaut32.dll");

    Accessibility() {
        if (oleacc != nullptr && oleaut != nullptr) {
            objectFromWindow = reinterpret_cast<decltype(&AccessibleObjectFromWindow)>(
                reinterpret_cast<void*>(GetProcAddress(oleacc, "AccessibleObjectFromWindow")));
            freeString = reinterpret_cast<decltype(&SysFreeString)>(
                reinterpret_cast<void*>(GetProcAddress(oleaut, "SysFreeString")));
        }
    }
};

const Accessibility& Oleacc() {
    static const Accessibility accessibility;
    return accessibility;
}

// What a screen reader hears of one child window.
struct Heard {
    HWND window = nullptr;
    long role = 0;
    std::string name;
    std::string description;
    std::string className;
};

std::ostream& operator<<(std::ostream& out, const Heard& heard) {
    return out << heard.className << " role " << heard.role << " name \"" << heard.name
               << "\" description \"" << heard.description << '"';
}

VARIANT Self() {
    VARIANT self{};
    self.vt = VT_I4;
    self.lVal = CHILDID_SELF;
    return self;
}

// The text of an answer, freed. (Called after the question: a call as an
// argument beside its BSTR would read the BSTR before it is answered.)
std::string Take(HRESULT result, BSTR text) {
    std::string taken;
    if (result == S_OK && text != nullptr) {
        taken = Utf8Text(std::wstring(text));
    }
    if (text != nullptr) {
        Oleacc().freeString(text);
    }
    return taken;
}

IAccessible* ObjectOf(HWND window) {
    IAccessible* object = nullptr;
    if (FAILED(Oleacc().objectFromWindow(window, static_cast<DWORD>(OBJID_CLIENT), AccessibleIid,
                                         reinterpret_cast<void**>(&object)))) {
        return nullptr;
    }
    return object;
}

Heard Hear(HWND window) {
    Heard heard;
    heard.window = window;
    wchar_t className[64] = {};
    GetClassNameW(window, className, 64);
    heard.className = Utf8Text(className);
    IAccessible* object = ObjectOf(window);
    if (object == nullptr) {
        return heard;
    }
    VARIANT role{};
    if (object->get_accRole(Self(), &role) == S_OK && role.vt == VT_I4) {
        heard.role = role.lVal;
    }
    BSTR text = nullptr;
    HRESULT result = object->get_accName(Self(), &text);
    heard.name = Take(result, text);
    text = nullptr;
    result = object->get_accDescription(Self(), &text);
    heard.description = Take(result, text);
    object->Release();
    return heard;
}

// Every child window of the form, in the order a screen reader meets them.
std::vector<Heard> HearChildren(const TForm& form) {
    std::vector<Heard> heard;
    for (HWND child = GetWindow(Win32Window(form), GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
        heard.push_back(Hear(child));
    }
    return heard;
}

const Heard* Find(const std::vector<Heard>& heard, const std::string& name) {
    for (const Heard& h : heard) {
        if (h.name == name) {
            return &h;
        }
    }
    return nullptr;
}

// The roles a screen reader stops at, which must never be nameless.
bool NeedsName(long role) {
    switch (role) {
        case ROLE_SYSTEM_PUSHBUTTON:
        case ROLE_SYSTEM_RADIOBUTTON:
        case ROLE_SYSTEM_CHECKBUTTON:
        case ROLE_SYSTEM_SLIDER:
        case ROLE_SYSTEM_GRAPHIC:
        case ROLE_SYSTEM_GROUPING:
        case ROLE_SYSTEM_CLIENT:
            return true;
        default:
            return false;
    }
}

void ExpectEveryControlNamed(const std::vector<Heard>& heard, const std::string& where) {
    EXPECT_FALSE(heard.empty()) << where;
    for (const Heard& h : heard) {
        EXPECT_NE(h.role, 0) << where << ": no accessible object for " << h;
        if (NeedsName(h.role)) {
            EXPECT_FALSE(h.name.empty()) << where << ": nameless " << h;
        }
    }
}

bool RunsOnWine() {
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

struct Expected {
    const char* name;
    long role;
    const char* description;  // null: any
};

void ExpectControls(const std::vector<Heard>& heard, const std::vector<Expected>& expected,
                    const std::string& where) {
    for (const Expected& e : expected) {
        const Heard* h = Find(heard, e.name);
        if (h == nullptr) {
            ADD_FAILURE() << where << ": nothing named \"" << e.name << '"';
            continue;
        }
        // Wine's standard object calls every control's window a client
        // area: it knows no buttons, radio buttons, check boxes, sliders or
        // groups (Windows' own does). Our graphics are ours on both.
        if (!(RunsOnWine() && h->role == ROLE_SYSTEM_CLIENT && e.role != ROLE_SYSTEM_GRAPHIC)) {
            EXPECT_EQ(h->role, e.role) << where << ": " << *h;
        }
        if (e.description != nullptr) {
            EXPECT_EQ(h->description, e.description) << where << ": " << *h;
        }
    }
}

class AccessibleNames : public MainWindowTest {
protected:
    void SetUp() override {
        ASSERT_NE(Oleacc().objectFromWindow, nullptr) << "no oleacc.dll or oleaut32.dll";
        MainWindowTest::SetUp();
    }
};

TEST_F(AccessibleNames, EveryControlOfTheWindowHasAName) {
    const std::vector<Heard> heard = HearChildren(*Form1);
    ExpectEveryControlNamed(heard, "main window");
    ExpectControls(heard,
                   {
                       {"Picture 1", ROLE_SYSTEM_GRAPHIC, "empty"},
                       {"Picture 2", ROLE_SYSTEM_GRAPHIC, "empty"},
                       {"Picture 3", ROLE_SYSTEM_GRAPHIC, "empty"},
                       {"Clear picture 1", ROLE_SYSTEM_PUSHBUTTON, nullptr},
                       {"Load BMP into picture 2", ROLE_SYSTEM_PUSHBUTTON, nullptr},
                       {"Save BMP of picture 3", ROLE_SYSTEM_PUSHBUTTON, nullptr},
                       {"Port", ROLE_SYSTEM_GROUPING, "The serial port the phone is on"},
                       {"COM1", ROLE_SYSTEM_RADIOBUTTON, nullptr},
                       {"COM6", ROLE_SYSTEM_RADIOBUTTON, nullptr},
                       {"Download", ROLE_SYSTEM_PUSHBUTTON, nullptr},
                       {"Load section", ROLE_SYSTEM_PUSHBUTTON, nullptr},
                   },
                   "main window");
    // The pictures come first, in their order, before the windowed controls.
    ASSERT_GE(heard.size(), 3u);
    EXPECT_EQ(heard[0].name, "Picture 1");
    EXPECT_EQ(heard[1].name, "Picture 2");
    EXPECT_EQ(heard[2].name, "Picture 3");
    // The caption stays the window's name: its client's, and its window's
    // (Wine's window object answers no name: there the client's stands).
    EXPECT_EQ(Hear(Win32Window(*Form1)).name, Form1->Caption());
    if (!RunsOnWine()) {
        IAccessible* window = nullptr;
        ASSERT_TRUE(SUCCEEDED(
            Oleacc().objectFromWindow(Win32Window(*Form1), static_cast<DWORD>(OBJID_WINDOW),
                                      AccessibleIid, reinterpret_cast<void**>(&window))));
        BSTR text = nullptr;
        const HRESULT named = window->get_accName(Self(), &text);
        EXPECT_EQ(Take(named, text), Form1->Caption());
        window->Release();
    }
}

TEST_F(AccessibleNames, APicturesDescriptionFollowsLoadBmpAndClear) {
    ModalDriver driver;
    driver.Choose(WriteBytes("small.bmp", Build(Rgb24Spec())));
    Click(*Form1->Button7);
    const Heard* loaded = nullptr;
    std::vector<Heard> heard = HearChildren(*Form1);
    loaded = Find(heard, "Picture 1");
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->description, "holds a picture");
    EXPECT_EQ(Find(heard, "Picture 2")->description, "empty");

    Click(*Form1->Button4);
    heard = HearChildren(*Form1);
    EXPECT_EQ(Find(heard, "Picture 1")->description, "empty");
}

TEST_F(AccessibleNames, ADefaultActionPressesTheButton) {
    ModalDriver driver;
    driver.Choose(WriteBytes("small.bmp", Build(Rgb24Spec())));
    Click(*Form1->Button7);
    ASSERT_TRUE(Form1->Button1->Enabled());
    IAccessible* clear = ObjectOf(Win32Window(*Form1->Button4));
    ASSERT_NE(clear, nullptr);
    BSTR text = nullptr;
    const HRESULT asked = clear->get_accDefaultAction(Self(), &text);
    const std::string action = Take(asked, text);
    const HRESULT pressed = clear->accDoDefaultAction(Self());
    clear->Release();
    if (pressed == E_NOTIMPL) {
        GTEST_SKIP() << "this oleacc has no default action for a button (\"" << action
                     << "\"): a screen reader presses it with the keyboard";
    }
    ASSERT_EQ(pressed, S_OK) << std::hex << pressed;
    ProcessEvents();
    EXPECT_FALSE(Form1->Button1->Enabled()) << "Clear pressed through its default action did "
                                               "not clear picture 1";
    EXPECT_EQ(Find(HearChildren(*Form1), "Picture 1")->description, "empty");
}

TEST_F(AccessibleNames, EveryControlOfThePictureDialogHasAName) {
    imaging::Image source{40, 30, std::vector<std::uint32_t>(40 * 30, 0xFF808080u)};
    TPictureDialog dialog(source, nullptr, imaging::Settings{}, "test.png, 40 x 30");
    const std::vector<Heard> heard = HearChildren(dialog);
    ExpectEveryControlNamed(heard, "Picture dialog");
    ExpectControls(heard,
                   {
                       {"Preview", ROLE_SYSTEM_GRAPHIC, nullptr},
                       {"Enlarged preview", ROLE_SYSTEM_GRAPHIC, nullptr},
                       {"Fit", ROLE_SYSTEM_GROUPING, nullptr},
                       {"Greys", ROLE_SYSTEM_GROUPING, nullptr},
                       {"Floyd-Steinberg", ROLE_SYSTEM_RADIOBUTTON, nullptr},
                       {"Brightness", ROLE_SYSTEM_SLIDER, nullptr},
                       {"Contrast", ROLE_SYSTEM_SLIDER, nullptr},
                       {"Reset brightness", ROLE_SYSTEM_PUSHBUTTON, nullptr},
                       {"Invert", ROLE_SYSTEM_CHECKBUTTON, nullptr},
                       {"OK", ROLE_SYSTEM_PUSHBUTTON, nullptr},
                   },
                   "Picture dialog");
}

TEST_F(AccessibleNames, EveryControlOfTheTouchUpEditorHasAName) {
    imaging::Levels picture{};
    picture.fill(3);
    TTouchUpDialog dialog(picture);
    const std::vector<Heard> heard = HearChildren(dialog);
    ExpectEveryControlNamed(heard, "Touch up");
    ExpectControls(
        heard,
        {
            {"Canvas", ROLE_SYSTEM_GRAPHIC, nullptr},
            {"Picture at its size", ROLE_SYSTEM_GRAPHIC, "The picture as the phone shows it"},
            {"Black swatch", ROLE_SYSTEM_GRAPHIC, nullptr},
            {"White swatch", ROLE_SYSTEM_GRAPHIC, nullptr},
            {"Tools", ROLE_SYSTEM_GROUPING, nullptr},
            {"Pick grey (K)", ROLE_SYSTEM_RADIOBUTTON, nullptr},
            {"Drawing grey", ROLE_SYSTEM_GROUPING, nullptr},
            {"Second grey", ROLE_SYSTEM_GROUPING, nullptr},
            {"Font", ROLE_SYSTEM_GROUPING, nullptr},
            {"Text scale", ROLE_SYSTEM_GROUPING, nullptr},
            {"Filled (Shift+R)", ROLE_SYSTEM_CHECKBUTTON, nullptr},
            {"Grid (G)", ROLE_SYSTEM_CHECKBUTTON, nullptr},
            {"Flip horizontal (H)", ROLE_SYSTEM_PUSHBUTTON, nullptr},
            {"Cancel", ROLE_SYSTEM_PUSHBUTTON, nullptr},
        },
        "Touch up");
}

}  // namespace
