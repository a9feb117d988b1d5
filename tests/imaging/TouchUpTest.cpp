// The Touch up editor's tools driven as the dialog drives them, by pointer
// and by keyboard, on whole level maps: strokes, shapes, fill, pick, the
// selection and its clipping, text, and the editor's undo history.
#include "imaging/TouchUp.h"
#include "tests/imaging/LevelArt.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using imaging::Button;
using imaging::Levels;
using imaging::Point;
using imaging::Tool;
using imaging::TouchUp;
using levelart::Laid;
using levelart::SameMap;
using levelart::White;

// A picture to edit: white, with a small pattern in the top-left corner.
Levels Pattern() {
    return Laid({"#+-.", "+-.#", "-.#+"}, {2, 2});
}

void Drag(TouchUp& editor, const std::vector<Point>& path, Button button = Button::Left) {
    editor.Press(path.front(), button);
    for (std::size_t i = 1; i + 1 < path.size(); ++i) {
        editor.Move(path[i]);
    }
    editor.Release(path.back());
}

TEST(TouchUp, APencilStrokeByPointerOrByKeyboardIsOneStep) {
    TouchUp byPointer(White());
    Drag(byPointer, {{1, 1}, {4, 1}, {4, 3}});
    const Levels expected = Laid({"####", "...#", "...#"}, {1, 1});
    EXPECT_TRUE(SameMap(byPointer.Result(), expected));
    EXPECT_TRUE(byPointer.CanUndo());
    byPointer.Undo();
    EXPECT_EQ(byPointer.Result(), White());
    EXPECT_FALSE(byPointer.CanUndo());

    TouchUp byKeys(White());
    EXPECT_EQ(byKeys.Cursor(), (Point{0, 0}));
    byKeys.MoveCursor(1, 1);
    byKeys.SpaceDown();
    for (int i = 0; i < 3; ++i) {
        byKeys.MoveCursor(1, 0);
    }
    byKeys.MoveCursor(0, 1);
    byKeys.MoveCursor(0, 1);
    byKeys.SpaceUp();
    EXPECT_TRUE(SameMap(byKeys.Result(), expected));
    byKeys.Undo();
    EXPECT_EQ(byKeys.Result(), White());
}

TEST(TouchUp, TheRightButtonAndShiftAndTheGreys) {
    TouchUp editor(White());
    editor.SetSecondGrey(1);
    editor.Press({0, 0}, Button::Right);
    editor.Release({0, 0});
    editor.Press({4, 2}, Button::Right, /*shift=*/true);  // a line from the last pixel
    editor.Release({4, 2});
    EXPECT_TRUE(SameMap(editor.Result(), Laid({"++...", "..+..", "...++"}, {0, 0})));
    editor.SwapGreys();
    EXPECT_EQ(editor.Grey(), 1);
    EXPECT_EQ(editor.SecondGrey(), 0);
    EXPECT_THROW(editor.SetGrey(4), std::invalid_argument);

    editor.SetTool(Tool::Pick);
    editor.Press({50, 50}, Button::Left);  // white
    editor.Press({0, 0}, Button::Right);   // dark grey
    EXPECT_EQ(editor.Grey(), 3);
    EXPECT_EQ(editor.SecondGrey(), 1);
}

TEST(TouchUp, ShapesByKeyboardTakeTheFirstSpaceAsPressAndTheNextAsRelease) {
    struct Case {
        Tool tool;
        bool filled;
        std::vector<std::string> art;
    };
    const std::vector<Case> cases = {
        {Tool::Line, false, {"##...", "..#..", "...##"}},
        {Tool::Rectangle, false, {"#####", "#...#", "#####"}},
        {Tool::Rectangle, true, {"#####", "#####", "#####"}},
    };
    for (const Case& c : cases) {
        TouchUp byKeys(White());
        byKeys.SetTool(c.tool);
        byKeys.SetFilledRectangles(c.filled);
        byKeys.MoveCursor(4, 2);
        byKeys.SpaceDown();
        byKeys.SpaceUp();
        byKeys.MoveCursor(-4, -2);  // towards the top-left: corners in reverse
        EXPECT_TRUE(byKeys.PressUnderWay());
        EXPECT_TRUE(SameMap(byKeys.Shown(), Laid(c.art, {0, 0})));  // shown while under way
        EXPECT_EQ(byKeys.Result(), White());                        // but not yet put in
        byKeys.SpaceDown();
        EXPECT_TRUE(SameMap(byKeys.Result(), Laid(c.art, {0, 0})));

        TouchUp byPointer(White());
        byPointer.SetTool(c.tool);
        byPointer.SetFilledRectangles(c.filled);
        Drag(byPointer, {{4, 2}, {20, 20}, {0, 0}});
        EXPECT_EQ(byPointer.Result(), byKeys.Result());

        // Escape drops a shape under way, and only that.
        byPointer.Press({10, 10}, Button::Left);
        byPointer.Move({30, 30});
        EXPECT_TRUE(byPointer.Escape());
        EXPECT_EQ(byPointer.Result(), byKeys.Result());
        byPointer.Release({30, 30});
        EXPECT_EQ(byPointer.Result(), byKeys.Result());
        EXPECT_FALSE(byPointer.Escape());
    }
}

TEST(TouchUp, FillIsOneStepAndFillingWithTheSameGreyIsNone) {
    TouchUp editor(Pattern());
    editor.SetTool(Tool::Fill);
    editor.Press({50, 50}, Button::Left);  // white around the pattern, to the edges
    Levels expected;
    expected.fill(0);
    // The white pixel closed in by other greys is left white.
    EXPECT_TRUE(SameMap(editor.Result(), Laid({"#+-#", "+-.#", "-##+"}, {2, 2}, expected)));
    editor.Undo();
    EXPECT_FALSE(editor.CanUndo());
    editor.SetGrey(3);
    editor.SpaceDown();  // at the cursor, (0, 0), white already
    EXPECT_FALSE(editor.CanUndo());
    EXPECT_FALSE(editor.Changed());
}

TEST(TouchUp, ASelectionMovesKeepsItsPixelsPastTheEdgeAndIsCutWhenPutDown) {
    TouchUp editor(Pattern());
    editor.SetTool(Tool::Select);
    Drag(editor, {{2, 2}, {5, 4}});
    ASSERT_TRUE(editor.Selection());
    EXPECT_EQ(*editor.Selection(), (imaging::PixelRect{2, 2, 4, 3}));
    EXPECT_EQ(editor.Result(), Pattern());  // selecting changes nothing

    Drag(editor, {{3, 3}, {8, 9}, {13, 4}});  // grabbed inside: moved by (10, 1)
    EXPECT_TRUE(SameMap(editor.Result(), Laid({"#+-.", "+-.#", "-.#+"}, {12, 3})));

    // Past the right edge by arrows: the pixels outside are kept while the
    // selection floats, so moving it back brings them back.
    for (int i = 0; i < 82; ++i) {
        editor.MoveCursor(1, 0);
    }
    EXPECT_EQ(editor.Selection()->x, 94);
    EXPECT_TRUE(SameMap(editor.Result(), Laid({"#+", "+-", "-."}, {94, 3})));
    for (int i = 0; i < 3; ++i) {
        editor.MoveCursor(-1, 0);
    }
    EXPECT_TRUE(SameMap(editor.Result(), Laid({"#+-.", "+-.#", "-.#+"}, {91, 3})));
    for (int i = 0; i < 3; ++i) {
        editor.MoveCursor(1, 0);
    }
    // Put down: what lay outside is gone for good.
    EXPECT_TRUE(editor.Escape());
    EXPECT_FALSE(editor.Selection());
    editor.SetTool(Tool::Select);
    Drag(editor, {{94, 3}, {95, 5}});
    for (int i = 0; i < 3; ++i) {
        editor.MoveCursor(-1, 0);
    }
    EXPECT_TRUE(SameMap(editor.Result(), Laid({"#+..", "+-..", "-...."}, {91, 3})));

    // Each move was a step: undo walks back through them to the picture.
    while (editor.Undo()) {
    }
    EXPECT_EQ(editor.Result(), Pattern());
    EXPECT_FALSE(editor.Changed());
}

TEST(TouchUp, CopyPasteFlipInvertAndDeleteOfASelection) {
    TouchUp editor(Pattern());
    editor.SetTool(Tool::Select);
    Drag(editor, {{2, 2}, {5, 4}});
    EXPECT_TRUE(editor.Copy());
    editor.FlipHorizontally();
    EXPECT_TRUE(SameMap(editor.Result(), Laid({".-+#", "#.-+", "+#.-"}, {2, 2})));
    editor.FlipVertically();
    EXPECT_TRUE(SameMap(editor.Result(), Laid({"+#.-", "#.-+", ".-+#"}, {2, 2})));
    editor.Invert();
    EXPECT_TRUE(SameMap(editor.Result(), Laid({"-.#+", ".#+-", "#+-."}, {2, 2})));

    // Pasted at the cursor, over the picture, which it leaves as it was.
    editor.Escape();
    editor.MoveCursor(20, 10);  // no selection stands: the cursor moves
    EXPECT_EQ(editor.Cursor(), (Point{25, 14}));
    EXPECT_TRUE(editor.Paste());
    const Levels withPaste =
        Laid({"#+-.", "+-.#", "-.#+"}, {25, 14}, Laid({"-.#+", ".#+-", "#+-."}, {2, 2}));
    EXPECT_TRUE(SameMap(editor.Result(), withPaste));
    EXPECT_TRUE(editor.Delete());  // a pasted selection deleted uncovers the picture
    EXPECT_TRUE(SameMap(editor.Result(), Laid({"-.#+", ".#+-", "#+-."}, {2, 2})));

    Drag(editor, {{2, 2}, {3, 3}});
    EXPECT_TRUE(editor.Delete());  // a lifted one leaves white
    EXPECT_TRUE(SameMap(editor.Result(), Laid({"..#+", "..+-", "#+-."}, {2, 2})));

    // Without a selection, invert and flip take the whole picture.
    TouchUp whole(Pattern());
    whole.FlipVertically();
    EXPECT_TRUE(SameMap(whole.Result(), Laid({"-.#+", "+-.#", "#+-."}, {2, 72})));
}

TEST(TouchUp, TextIsShownWhileTypedAndPutInByReturnOrDroppedByEscape) {
    TouchUp editor(White());
    editor.SetTool(Tool::Text);
    editor.SetFontIndex(2);
    editor.SetTextScale(2);
    editor.MoveCursor(3, 4);
    editor.SpaceDown();
    ASSERT_TRUE(editor.TextUnderWay());
    editor.Type("Ok\xC3\xA9\x07");  // the bell is left out
    editor.Backspace();             // the e acute, both its bytes
    EXPECT_EQ(editor.Text(), "Ok");

    Levels expected = White();
    imaging::TextStyle style;
    style.font = &imaging::PixelFonts()[2];
    style.scale = 2;
    imaging::DrawText(expected, {3, 4}, "Ok", style);
    EXPECT_EQ(editor.Shown(), expected);
    EXPECT_EQ(*editor.TextCaret(), (imaging::PixelRect{3 + 24, 4, 1, 20}));
    editor.PutTextIn();
    EXPECT_FALSE(editor.TextUnderWay());
    EXPECT_EQ(editor.Result(), expected);

    editor.Press({40, 40}, Button::Left);
    editor.Type("x");
    EXPECT_NE(editor.Shown(), expected);
    EXPECT_TRUE(editor.Escape());
    EXPECT_EQ(editor.Shown(), expected);
    EXPECT_EQ(editor.Result(), expected);

    // OK with a text still being typed stores it, as it shows.
    editor.Press({40, 40}, Button::Left);
    editor.Type("x");
    EXPECT_EQ(editor.Result(), editor.Shown());
}

TEST(TouchUp, UndoAndRedoWalkTheStepsAndChangedFollowsThePicture) {
    TouchUp editor(Pattern());
    Drag(editor, {{30, 30}, {40, 30}});
    editor.SetTool(Tool::Fill);
    editor.Press({50, 50}, Button::Right);  // the second grey, white: nothing to fill
    editor.SetGrey(2);
    editor.Press({50, 50}, Button::Left);
    const Levels afterBoth = editor.Result();
    EXPECT_TRUE(editor.Undo());
    EXPECT_TRUE(editor.Undo());
    EXPECT_FALSE(editor.Undo());
    EXPECT_FALSE(editor.Changed());
    EXPECT_TRUE(editor.Redo());
    EXPECT_TRUE(editor.Redo());
    EXPECT_FALSE(editor.Redo());
    EXPECT_EQ(editor.Result(), afterBoth);
    EXPECT_TRUE(editor.Changed());

    // A new step drops what was undone.
    editor.Undo();
    editor.SetTool(Tool::Pencil);
    Drag(editor, {{0, 0}});
    EXPECT_FALSE(editor.CanRedo());
}

TEST(TouchUp, NothingOutsideTheSlotOrTheFourGreysGetsIn) {
    Levels bad = White();
    bad[5] = 4;
    EXPECT_THROW(TouchUp{bad}, std::invalid_argument);

    TouchUp editor(White());
    Drag(editor, {{-5, -5}, {-1, 3}, {200, 3}});
    Levels expected = White();
    imaging::DrawLine(expected, {-1, 3}, {200, 3}, 0);
    EXPECT_TRUE(SameMap(editor.Result(), expected));
    for (int i = 0; i < 200; ++i) {
        editor.MoveCursor(-8, -8);
    }
    EXPECT_EQ(editor.Cursor(), (Point{0, 0}));
    for (int i = 0; i < 200; ++i) {
        editor.MoveCursor(8, 8);
    }
    EXPECT_EQ(editor.Cursor(), (Point{95, 76}));
}

}  // namespace
