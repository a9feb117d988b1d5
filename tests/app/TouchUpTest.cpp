// "Touch up..." through the real window: opened from a picture's menu and by
// a double click, strokes by mouse and by keyboard, a text, Undo and Redo
// inside, and what OK, Cancel, Escape and the close box leave in the slot
// and in the window's history. What OK stores is checked byte for byte
// against the drawing code's own result for the same input.
#include "app/EditHistory.h"
#include "app/SlotPictures.h"
#include "app/TouchUpDialog.h"
#include "imaging/TouchUp.h"
#include "platform/Controls.h"
#include "section/EntryLayout.h"
#include "section/SectionBuffer.h"
#include "section/SlotCodec.h"
#include "tests/support/GuiTestSupport.h"
#include "tests/support/ScriptedGBP.h"

#include <functional>
#include <string>
#include <vector>

namespace {

using imaging::Levels;
using imaging::Point;

std::vector<unsigned char> SlotBytes(int Slot) {
    const unsigned char* start = SectionBuffer + SlotOffset(Slot);
    return {start, start + SlotSize};
}

// The slot's bytes for levels: the markers, then four pixels a byte.
std::vector<unsigned char> Encoded(const Levels& levels) {
    std::vector<unsigned char> bytes = {0x60, 0x4D, 0x00};
    for (int y = 0; y < imaging::TargetHeight; ++y) {
        for (int b = 0; b < SlotRowBytes; ++b) {
            unsigned char byte = 0;
            for (int k = 0; k < 4; ++k) {
                byte = static_cast<unsigned char>(
                    (byte << 2) | levels[static_cast<std::size_t>(y) * imaging::TargetWidth +
                                         static_cast<std::size_t>(4 * b + k)]);
            }
            bytes.push_back(byte);
        }
    }
    return bytes;
}

// A picture with something on it: a grey band and a black square.
Levels StartPicture() {
    Levels levels;
    levels.fill(3);
    imaging::DrawRectangle(levels, {0, 30}, {95, 40}, 2, true);
    imaging::DrawRectangle(levels, {60, 10}, {70, 20}, 0, true);
    return levels;
}

constexpr TKeyPress Key(int key, bool shift = false, bool ctrl = false) {
    return TKeyPress{key, shift, ctrl, false};
}

using Script = std::function<void(TTouchUpDialog&)>;

class TouchUp : public ScriptedWindowTest {
protected:
    void SetUp() override {
        ScriptedWindowTest::SetUp();
        Form1->ShowFirstTime();
        ProcessEvents();
        units.history->Run([] { StoreLevels(*Form1, 1, StartPicture()); });
        ASSERT_EQ(SlotBytes(1), Encoded(StartPicture()));
    }

    static void Expect(ModalDriver& driver, Script script) {
        driver.OnModalForm([script](TForm& form) {
            auto* dialog = dynamic_cast<TTouchUpDialog*>(&form);
            ASSERT_NE(dialog, nullptr) << "the modal form is " << form.Caption();
            script(*dialog);
        });
    }

    // Opens the editor of the picture from its menu, the script playing it
    // (none: the one queued before).
    void FromMenu(ModalDriver& driver, int Slot, Script script) {
        driver.ChooseMenuItem("Touch up...");
        if (script) {
            Expect(driver, std::move(script));
        }
        const TRect& r = Form1->SlotImage(Slot)->BoundsRect();
        RightClickForMenu(driver, *Form1, r.Left + r.Width / 2, r.Top + r.Height / 2);
    }
};

TEST_F(TouchUp, OpensFromThePicturesMenuAndByADoubleClickWithTheCanvasFocused) {
    ModalDriver driver;
    bool seen = false;
    FromMenu(driver, 2, [&seen](TTouchUpDialog& dialog) {
        seen = true;
        EXPECT_EQ(dialog.Caption(), "Touch up");
        EXPECT_TRUE(dialog.CanvasFocused());
        EXPECT_EQ(dialog.Editor().Cursor(), (Point{0, 0}));
        EXPECT_EQ(dialog.Zoom(), TTouchUpDialog::StartZoom);
        // Blank slot 2 is edited as a white picture.
        Levels white;
        white.fill(3);
        EXPECT_EQ(dialog.Editor().Original(), white);
        // It fits a 1024 x 768 screen with its frame and title bar.
        EXPECT_LE(dialog.ClientWidth(), 1000);
        EXPECT_LE(dialog.ClientHeight(), 700);
        // Tab goes from the canvas to the controls and back round to it.
        PressKey(dialog, Key(vkTab));
        EXPECT_EQ(dialog.FocusedControl(), dialog.Tools);
        PressKey(*dialog.Tools, Key(vkTab, true));
        EXPECT_TRUE(dialog.CanvasFocused());
        PressKey(dialog, Key(vkTab, true));
        EXPECT_EQ(dialog.FocusedControl(), dialog.CancelButton);
        PressKey(*dialog.CancelButton, Key(vkTab));
        EXPECT_TRUE(dialog.CanvasFocused());
        Click(*dialog.CancelButton);
    });
    EXPECT_TRUE(seen);
    ASSERT_FALSE(driver.menus.empty());
    const std::vector<std::string>& items = driver.menus.back().items;
    ASSERT_GE(items.size(), 2u);
    EXPECT_EQ(items[1], "Touch up...") << "beside Load picture...";

    seen = false;
    Expect(driver, [&seen](TTouchUpDialog& dialog) {
        seen = true;
        EXPECT_EQ(dialog.Editor().Original(), StartPicture());
        PressKey(dialog, Key(vkEscape));
    });
    const TRect& r = Form1->SlotImage(1)->BoundsRect();
    DoubleClick(*Form1, r.Left + 5, r.Top + 5);
    EXPECT_TRUE(seen) << "a double click on picture 1 opens its editor";
    EXPECT_TRUE(driver.boxes.empty());
}

TEST_F(TouchUp, StrokesByMouseAndByKeyboardAreStoredAsTheDrawingCodeDrawsThem) {
    ModalDriver driver;
    const std::size_t steps = units.history->UndoSteps();
    // The same input, given to the drawing code alone.
    imaging::TouchUp expected(StartPicture());
    expected.Press({2, 2}, imaging::Button::Left);
    expected.Release({12, 2});  // a straight drag: the line between
    expected.SetTool(imaging::Tool::Line);
    expected.MoveCursor(0, 8);  // from (12, 2), where the stroke ended
    expected.SpaceDown();
    expected.MoveCursor(-8, 8);
    expected.MoveCursor(-1, 0);
    expected.SpaceDown();
    expected.SetTool(imaging::Tool::Pencil);
    expected.SetGrey(1);
    expected.SpaceDown();
    for (int i = 0; i < 4; ++i) {
        expected.MoveCursor(1, 0);
    }
    expected.SpaceUp();
    expected.SetTool(imaging::Tool::Rectangle);
    expected.SetFilledRectangles(true);
    expected.SetGrey(0);
    expected.Press({40, 50}, imaging::Button::Left);
    expected.Release({50, 60});
    ASSERT_TRUE(expected.Changed());

    Expect(driver, [&expected](TTouchUpDialog& dialog) {
        const Point from = dialog.PointOf({2, 2});
        const Point to = dialog.PointOf({12, 2});
        Drag(dialog, from.x, from.y, to.x, to.y);
        PressKey(dialog, Key('L'));
        PressKey(dialog, Key(vkDown, true));
        PressKey(dialog, Key(vkSpace));
        PressKey(dialog, Key(vkDown, true));
        PressKey(dialog, Key(vkLeft, true));
        PressKey(dialog, Key(vkLeft));
        PressKey(dialog, Key(vkSpace));
        PressKey(dialog, Key('P'));
        PressKey(dialog, Key('2'));
        // Space held down paints every pixel the cursor moves over.
        KeyDown(dialog, Key(vkSpace));
        for (int i = 0; i < 4; ++i) {
            PressKey(dialog, Key(vkRight));
        }
        KeyUp(dialog, Key(vkSpace));
        PressKey(dialog, Key('R', true));
        PressKey(dialog, Key('1'));
        const Point a = dialog.PointOf({40, 50});
        const Point b = dialog.PointOf({50, 60});
        Drag(dialog, a.x, a.y, b.x, b.y);
        EXPECT_EQ(dialog.Editor().Result(), expected.Result());
        Click(*dialog.OkButton);
    });
    FromMenu(driver, 1, nullptr);  // the script queued above plays it
    EXPECT_EQ(SlotBytes(1), Encoded(expected.Result()));
    EXPECT_EQ(Form1->SlotImage(1)->Picture().Image(), LevelsPicture(expected.Result()));
    // One step of the window's history, which takes it all back.
    EXPECT_EQ(units.history->UndoSteps(), steps + 1);
    units.history->Undo();
    EXPECT_EQ(SlotBytes(1), Encoded(StartPicture()));
    EXPECT_TRUE(driver.boxes.empty());
}

TEST_F(TouchUp, ATextAndUndoAndRedoInside) {
    ModalDriver driver;
    Levels expected = StartPicture();
    imaging::TextStyle style;
    style.font = &imaging::PixelFonts()[1];
    imaging::DrawText(expected, {3, 4}, "Hi\xC3\xA9", style);

    FromMenu(driver, 1, [&expected](TTouchUpDialog& dialog) {
        PressKey(dialog, Key('T'));
        for (int i = 0; i < 3; ++i) {
            PressKey(dialog, Key(vkRight));
        }
        for (int i = 0; i < 4; ++i) {
            PressKey(dialog, Key(vkDown));
        }
        PressKey(dialog, Key(vkSpace));
        TypeText("Hx");
        PressKey(dialog, Key(vkBack));
        TypeText("i\xC3\xA9");
        EXPECT_EQ(dialog.Editor().Text(), "Hi\xC3\xA9");
        EXPECT_EQ(dialog.Editor().Shown(), expected) << "the text shows while it is typed";
        PressKey(dialog, Key(vkReturn));  // puts the text in; the dialog stays
        EXPECT_FALSE(dialog.Editor().TextUnderWay());
        EXPECT_EQ(dialog.Editor().Result(), expected);

        const Levels start = StartPicture();
        struct Case {
            const char* what;
            std::function<void()> act;
            const Levels& after;
        };
        const std::vector<Case> cases = {
            {"Ctrl+Z", [&] { PressKey(dialog, Key('Z', false, true)); }, start},
            {"Ctrl+Y", [&] { PressKey(dialog, Key('Y', false, true)); }, expected},
            {"Ctrl+Z again", [&] { PressKey(dialog, Key('Z', false, true)); }, start},
#ifdef _WIN32
            {"Ctrl+Shift+Z, not Windows' redo key", [&] { PressKey(dialog, Key('Z', true, true)); },
             start},
            {"Ctrl+Y", [&] { PressKey(dialog, Key('Y', false, true)); }, expected},
#else
            {"Ctrl+Shift+Z", [&] { PressKey(dialog, Key('Z', true, true)); }, expected},
#endif
            {"the Undo button", [&] { Click(*dialog.UndoButton); }, start},
            {"the Redo button", [&] { Click(*dialog.RedoButton); }, expected},
        };
        for (const Case& c : cases) {
            const bool couldRedo = dialog.Editor().CanRedo();
            c.act();
            EXPECT_TRUE(dialog.Editor().Result() == c.after)
                << c.what << " (redo possible before: " << couldRedo
                << ", after: " << dialog.Editor().CanRedo()
                << ", focus on a control: " << (dialog.FocusedControl() != nullptr) << ")";
        }
        EXPECT_FALSE(dialog.RedoButton->Enabled());
        PressKey(dialog, Key(vkReturn));  // no text typed: OK
    });
    EXPECT_EQ(SlotBytes(1), Encoded(expected));
}

// Every way out but OK, and OK without a change, leave the slot's bytes and
// the window's history as they were.
TEST_F(TouchUp, CancelEscapeTheCloseBoxAndAnUnchangedOkChangeNothing) {
    const Levels start = StartPicture();
    struct Case {
        const char* what;
        std::function<void(TTouchUpDialog&)> end;
    };
    const std::vector<Case> cases = {
        {"Cancel", [](TTouchUpDialog& d) { Click(*d.CancelButton); }},
        {"Escape", [](TTouchUpDialog& d) { PressKey(d, Key(vkEscape)); }},
        {"the close box", [](TTouchUpDialog&) {}},
        {"OK after undoing all",
         [](TTouchUpDialog& d) {
             PressKey(d, Key('Z', false, true));
             Click(*d.OkButton);
         }},
    };
    for (const Case& c : cases) {
        ModalDriver driver;
        const std::size_t steps = units.history->UndoSteps();
        FromMenu(driver, 1, [&c](TTouchUpDialog& dialog) {
            const Point at = dialog.PointOf({20, 20});
            Drag(dialog, at.x, at.y, at.x + 30, at.y + 30);
            ASSERT_TRUE(dialog.Editor().Changed()) << c.what;
            c.end(dialog);
        });
        EXPECT_EQ(SlotBytes(1), Encoded(start)) << c.what;
        EXPECT_EQ(units.history->UndoSteps(), steps) << c.what;
        EXPECT_EQ(driver.forms.size(), 1u) << c.what;
    }
    ModalDriver driver;
    const std::size_t steps = units.history->UndoSteps();
    FromMenu(driver, 1, [](TTouchUpDialog& dialog) { Click(*dialog.OkButton); });
    EXPECT_EQ(SlotBytes(1), Encoded(start));
    EXPECT_EQ(units.history->UndoSteps(), steps) << "OK without a change";
}

}  // namespace
