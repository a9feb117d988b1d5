/*
 * Checks the main window as a whole: its state after first showing, the place and tab order of
 * every control, the colours actually painted into a client-area capture, and how the Clear
 * buttons, slot-number checks and error boxes behave. Each test drives the shared Form1 and the
 * raw SectionBuffer through the ScriptedWindowTest fixture, so a test sets up any slot contents it
 * relies on. Clicks go through Click, and ModalDriver collects the message boxes shown so their
 * text, caption and icon can be compared. One test builds its own bare TForm to check how a form
 * tracks its windowed controls while they are deleted.
 */
#include "platform/Application.h"
#include "platform/Controls.h"
#include "section/SectionBuffer.h"
#include "tests/support/Entries.h"
#include "tests/support/GuiTestSupport.h"
#include "tests/support/ScriptedGBP.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

// Packs an opaque 0xAARRGGBB pixel, the form that screen captures return: Rgb(0, 128, 192) gives
// 0xFF0080C0.
constexpr std::uint32_t Rgb(std::uint32_t r, std::uint32_t g, std::uint32_t b) {
    return 0xFF000000u | (r << 16) | (g << 8) | b;
}

// An empty subclass, so these tests are named MainWindow while using the scripted fixture's
// set-up.
class MainWindow : public ScriptedWindowTest {};

TEST_F(MainWindow, StartUpState) {
    Form1->ShowFirstTime();
    ProcessEvents();
    EXPECT_EQ(Form1->Caption(), "Velmoran 1.0");
    EXPECT_EQ(StandardCaption, "Velmoran 1.0");
    EXPECT_EQ(Application->Title(), "Velmoran");
    // All three slot images start as blank 96x77 white pictures with a white pen.
    for (TImage* image : {Form1->Image1, Form1->Image2, Form1->Image3}) {
        EXPECT_EQ(image->Picture().Width(), 96);
        EXPECT_EQ(image->Picture().Height(), 77);
        EXPECT_TRUE(AllWhite(image->Picture().Image()));
        EXPECT_EQ(image->Canvas().PenColor(), 0xFFFFFF);
    }
    for (TButton* b : {Form1->Button1, Form1->Button2, Form1->Button3}) {
        EXPECT_FALSE(b->Enabled()) << b->Caption();
    }
    for (TButton* b :
         {Form1->Button4, Form1->Button5, Form1->Button6, Form1->Button7, Form1->Button8,
          Form1->Button9, Form1->Button11, Form1->Button12, Form1->Button13, Form1->Button14}) {
        EXPECT_TRUE(b->Enabled()) << b->Caption();
    }
    EXPECT_TRUE(Form1->RadioGroup1->Enabled());
    // The radio group starts on the fourth port, index 3.
    EXPECT_EQ(Form1->RadioGroup1->ItemIndex(), 3);
    EXPECT_EQ(Form1->FocusedControl(), Form1->Button4);
    EXPECT_TRUE(Form1->Button4->Focused());

    // The first 12 bytes must match the startup header, and every byte after that up to
    // SectionSize must be 0xFF. Hex prints those 12 bytes when the check fails.
    EXPECT_EQ(std::memcmp(SectionBuffer, StartupHeader.data(), StartupHeader.size()), 0)
        << Hex(BufferCopy(), 0, 12);
    for (std::size_t i = 12; i < SectionSize; ++i) {
        ASSERT_EQ(SectionBuffer[i], 0xFF) << "byte " << i;
    }

    // The client area as laid out (that the window keeps this size, without
    // maximise or scroll bars, is the backend's: tests/platform/qt).
    EXPECT_TRUE(Form1->Visible());
    EXPECT_EQ(Form1->ClientWidth(), 280);
    EXPECT_EQ(Form1->ClientHeight(), 300);
    EXPECT_TRUE(Form1->HasIcon());
}

TEST_F(MainWindow, EveryControlAsLaidOut) {
    struct Row {
        const char* name;
        TWinControl* control;
        std::string caption;
        TRect bounds;
    };
    // In tab order.
    const Row rows[] = {
        {"Button4", Form1->Button4, "Clear", {116, 8, 67, 25}},
        {"Button5", Form1->Button5, "Clear", {116, 104, 67, 25}},
        {"Button6", Form1->Button6, "Clear", {116, 200, 67, 25}},
        {"Button7", Form1->Button7, "Load BMP", {116, 36, 67, 25}},
        {"Button8", Form1->Button8, "Load BMP", {116, 132, 67, 25}},
        {"Button9", Form1->Button9, "Load BMP", {116, 228, 67, 25}},
        {"Button1", Form1->Button1, "Save BMP", {116, 62, 67, 25}},
        {"Button2", Form1->Button2, "Save BMP", {116, 158, 67, 25}},
        {"Button3", Form1->Button3, "Save BMP", {116, 254, 67, 25}},
        {"RadioGroup1", Form1->RadioGroup1, "", {201, 5, 73, 121}},
        {"Button11", Form1->Button11, "Download", {201, 135, 72, 25}},
        {"Button12", Form1->Button12, "Upload", {201, 161, 72, 25}},
        {"Button13", Form1->Button13, "Save section", {201, 228, 72, 25}},
        {"Button14", Form1->Button14, "Load section", {201, 201, 72, 25}},
    };
    // The table order is the expected tab order, so each row's index is also its tab stop.
    const std::vector<TWinControl*> tabOrder = Form1->TabOrder();
    ASSERT_EQ(tabOrder.size(), std::size(rows));
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const Row& r = rows[i];
        SCOPED_TRACE(r.name);
        EXPECT_EQ(r.control->BoundsRect(), r.bounds);
        EXPECT_EQ(tabOrder[i], r.control) << "tab stop " << i;
        if (auto* b = dynamic_cast<TButton*>(r.control)) {
            EXPECT_EQ(b->Caption(), r.caption);
            // The caption fits its button.
            EXPECT_LE(TextWidth(DefaultControlFont(), b->Caption()), r.bounds.Width - 6);
        }
    }
    // The six port names in item order, which the selected index from the start-up test refers to.
    const std::vector<std::string> items = {"COM1", "COM2", "COM3", "COM4", "COM5", "COM6"};
    ASSERT_EQ(Form1->RadioGroup1->Count(), 6);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(Form1->RadioGroup1->Item(i), items[static_cast<std::size_t>(i)]);
    }
    EXPECT_EQ(Form1->RadioGroup1->Color(), 0xFFFFFF);

    struct Graphic {
        const char* name;
        TGraphicControl* control;
        TRect bounds;
    };
    // In creation order, which is the drawing order.
    const Graphic graphics[] = {
        {"Shape4", Form1->Shape4, {-1, 284, 285, 25}},
        {"Shape3", Form1->Shape3, {0, 96, 193, 97}},
        {"Image1", Form1->Image1, {8, 8, 96, 77}},
        {"Image2", Form1->Image2, {8, 104, 96, 77}},
        {"Image3", Form1->Image3, {8, 200, 96, 77}},
        {"Label1", Form1->Label1, {2, 285, -1, 13}},
        {"Shape1", Form1->Shape1, {192, -1, 90, 194}},
        {"Shape2", Form1->Shape2, {192, 192, 91, 70}},
    };
    ASSERT_EQ(Form1->GraphicControls().size(), std::size(graphics));
    for (std::size_t i = 0; i < std::size(graphics); ++i) {
        const Graphic& g = graphics[i];
        SCOPED_TRACE(g.name);
        EXPECT_EQ(Form1->GraphicControls()[i].get(), g.control);
        TRect expected = g.bounds;
        // A negative width in the table means the width is not fixed here; Label1 takes its own
        // width, and that width is checked against its text width further down.
        if (expected.Width < 0) {
            expected.Width = g.control->BoundsRect().Width;
        }
        EXPECT_EQ(g.control->BoundsRect(), expected);
    }
    // The brush colours keep red in the low byte, as the pixel checks show: 0x936300 is painted as
    // Rgb(0, 99, 147).
    EXPECT_EQ(Form1->Shape4->BrushColor(), 0x936300);
    EXPECT_EQ(Form1->Shape3->BrushColor(), 0x9D6A00);
    EXPECT_EQ(Form1->Shape1->BrushColor(), 0xFFFFFF);
    EXPECT_EQ(Form1->Shape2->BrushColor(), 0xFFFFFF);
    EXPECT_EQ(Form1->Label1->FontColor(), 0xFFFFFF);
    EXPECT_EQ(Form1->Label1->Font(), DefaultControlFont());
    EXPECT_EQ(Form1->Label1->Font().PixelSize, 11);
    EXPECT_FALSE(Form1->Label1->Caption().empty());
    EXPECT_EQ(Form1->Label1->BoundsRect().Width,
              TextWidth(Form1->Label1->Font(), Form1->Label1->Caption()));
    // The label must end inside the 280-pixel client width.
    EXPECT_LE(Form1->Label1->BoundsRect().Right(), 280);
}

TEST_F(MainWindow, DrawnFillsOutlinesAndStacking) {
    // The capture covers only the client area, so its size must match the laid-out 280x300.
    const TPixelBuffer shot = GrabClient(*Form1);
    ASSERT_EQ(shot.Width(), 280);
    ASSERT_EQ(shot.Height(), 300);
    // Probe points sit on fills, on outline pixels, and just inside or outside edges. Shapes
    // placed at -1 or running past the client edge have that outline off-screen: Shape4 starts at
    // x -1, and Shape1's right outline falls at 192 + 90 - 1 = 281, beyond column 279.
    struct Point {
        const char* what;
        int x, y;
        std::uint32_t expected;
    } points[] = {
        {"window background", 110, 90, Rgb(0, 128, 192)},
        {"background below the section panel", 230, 270, Rgb(0, 128, 192)},
        {"Shape3 fill", 4, 150, Rgb(0, 106, 157)},
        {"Shape3 left outline", 0, 150, Rgb(0, 0, 0)},
        {"Shape3 top outline", 50, 96, Rgb(0, 0, 0)},
        {"Shape3 bottom outline", 50, 192, Rgb(0, 0, 0)},
        {"Shape3 right outline under Shape1's", 192, 150, Rgb(0, 0, 0)},
        {"Image2 over Shape3", 8, 104, Rgb(255, 255, 255)},
        {"Image2 inside", 60, 150, Rgb(255, 255, 255)},
        {"Image1", 50, 40, Rgb(255, 255, 255)},
        {"Image3 corner", 103, 276, Rgb(255, 255, 255)},
        {"right of Image3", 105, 276, Rgb(0, 128, 192)},
        {"Shape4 top outline", 150, 284, Rgb(0, 0, 0)},
        {"Shape4 fill right of the label", 276, 292, Rgb(0, 99, 147)},
        {"Shape4 bottom row still fill", 276, 299, Rgb(0, 99, 147)},
        {"Shape4 left column is fill: its outline is outside", 0, 292, Rgb(0, 99, 147)},
        {"Shape1 inside", 196, 130, Rgb(255, 255, 255)},
        {"Shape1 left outline", 192, 50, Rgb(0, 0, 0)},
        {"Shape1 top row is inside: its outline is outside", 230, 0, Rgb(255, 255, 255)},
        {"Shape1 right column is inside", 279, 100, Rgb(255, 255, 255)},
        {"Shape1 bottom outline", 230, 192, Rgb(0, 0, 0)},
        {"Shape2 inside", 196, 240, Rgb(255, 255, 255)},
        {"Shape2 bottom outline", 230, 261, Rgb(0, 0, 0)},
        {"Shape2 right column is inside", 279, 240, Rgb(255, 255, 255)},
    };
    for (const Point& p : points) {
        const std::uint32_t got = shot.At(p.x, p.y);
        EXPECT_EQ(got, p.expected)
            << p.what << " at " << p.x << ',' << p.y << ": " << DescribePixel(got) << " instead of "
            << DescribePixel(p.expected);
    }
    // The label writes white text over the footer band.
    int white = 0;
    const TRect label = Form1->Label1->BoundsRect();
    for (int y = label.Top; y < label.Bottom(); ++y) {
        for (int x = label.Left; x < label.Right(); ++x) {
            // Masks off alpha so only the colour channels count as white.
            if ((shot.At(x, y) & 0xFFFFFFu) == 0xFFFFFFu) {
                ++white;
            }
        }
    }
    // More than 20 white pixels inside the label's rectangle counts as text having been drawn.
    EXPECT_GT(white, 20) << "no footer text drawn";
    // Buttons lie above the drawn controls: the middle of Button4 is not the
    // background colour.
    EXPECT_NE(shot.At(149, 20), Rgb(0, 128, 192));
}

TEST_F(MainWindow, ClearBlanksOnlyItsSlot) {
    struct Case {
        int slot;
        // Pointers to members let one case table pick the Clear button, Save button and image
        // belonging to each slot.
        TButton* TForm1::*clear;
        TButton* TForm1::*save;
        TImage* TForm1::*image;
    } cases[] = {{1, &TForm1::Button4, &TForm1::Button1, &TForm1::Image1},
                 {2, &TForm1::Button5, &TForm1::Button2, &TForm1::Image2},
                 {3, &TForm1::Button6, &TForm1::Button3, &TForm1::Image3}};
    for (const Case& c : cases) {
        SCOPED_TRACE("slot " + std::to_string(c.slot));
        // A valid slot with a picture drawn, its Save BMP enabled.
        for (std::size_t i = 0; i < SectionSize; ++i) {
            // The i * 7 pattern wraps modulo 256 (i = 37 gives 259, stored as 3) and fills the
            // buffer with bytes that are mostly not 0xFF, so cleared bytes stand out.
            SectionBuffer[i] = static_cast<std::uint8_t>(i * 7);
        }
        // All three slots are made valid, drawn and saveable before each click, so the test can
        // see that only one slot changes.
        for (int n = 1; n <= 3; ++n) {
            entries::MarkSlot(SectionBuffer, n);
            DrawSlot(n);
            Form1->SetSaveEnabled(n, true);
        }
        const auto before = BufferCopy();
        Click(*(Form1->*c.clear));
        auto expected = before;
        // The expected buffer is the previous contents with only the clicked slot's SlotSize bytes
        // set to 0xFF.
        std::fill_n(expected.begin() + static_cast<long>(SlotOffset(c.slot)), SlotSize, 0xFF);
        EXPECT_TRUE(SameBytes(BufferCopy(), expected));
        EXPECT_TRUE(AllWhite((Form1->*c.image)->Picture().Image()));
        EXPECT_FALSE((Form1->*c.save)->Enabled());
        for (const Case& other : cases) {
            if (other.slot != c.slot) {
                EXPECT_TRUE((Form1->*other.save)->Enabled()) << "slot " << other.slot;
            }
        }

        // Clear again on the now blank slot: nothing changes.
        const auto blank = BufferCopy();
        // Clearing twice must leave the buffer, image and button state unchanged.
        Click(*(Form1->*c.clear));
        EXPECT_EQ(BufferCopy(), blank);
        EXPECT_FALSE((Form1->*c.save)->Enabled());
        EXPECT_TRUE(AllWhite((Form1->*c.image)->Picture().Image()));
    }
}

TEST_F(MainWindow, SlotNumbersOutsideOneToThreeAreRefused) {
    // Checks both sides of the valid range, plus a negative value.
    for (int slot : {0, 4, -1}) {
        SCOPED_TRACE(slot);
        EXPECT_THROW(Form1->SlotImage(slot), std::logic_error);
        EXPECT_THROW(Form1->SlotSaveButton(slot), std::logic_error);
        EXPECT_THROW(Form1->SlotSurface(slot), std::logic_error);
        // The bad slot number must throw before any button is changed, which the Button3 check
        // below confirms.
        EXPECT_THROW(Form1->SetSaveEnabled(slot, true), std::logic_error);
    }
    // Nothing of slot 3 was touched on the way.
    EXPECT_FALSE(Form1->Button3->Enabled());
}

// The form's list of windowed controls and what a control keeps of its own
// are the face's, the same over every backend: a control destroyed early
// leaves the list and the tab order, the form destroys the rest with itself.
TEST_F(MainWindow, AFormListsItsWindowedControlsUntilTheyGo) {
    // A separate bare form, so deleting controls does not disturb Form1.
    auto form = std::make_unique<TForm>();
    form->SetClientSize(200, 200);
    auto* first = new TButton(*form, "First", 10, 10, 80, 25);
    auto* group = new TRadioGroup(*form, {"one", "two"}, 10, 40, 120, 60);
    auto* last = new TButton(*form, "Last", 10, 110, 80, 25);
    using Controls = std::vector<TWinControl*>;
    // Both the control list and the tab order follow creation order.
    EXPECT_EQ(form->WinControls(), (Controls{first, group, last}));
    EXPECT_EQ(form->TabOrder(), (Controls{first, group, last}));
    EXPECT_EQ(first->Caption(), "First");
    EXPECT_EQ(first->BoundsRect(), (TRect{10, 10, 80, 25}));
    EXPECT_EQ(group->BoundsRect(), (TRect{10, 40, 120, 60}));
    EXPECT_EQ(group->Count(), 2);
    EXPECT_EQ(group->Item(1), "two");
    EXPECT_THROW(group->Item(2), std::out_of_range);
    // A new radio group starts with the colour 0xC0C0C0, unlike Form1's white group.
    EXPECT_EQ(group->Color(), 0xC0C0C0u);
    group->SetColor(0x00FF00);
    EXPECT_EQ(group->Color(), 0x00FF00u);
    // The group has two items, so index 1 is taken, while 2 and -1 are ignored and leave the index
    // at 1.
    for (int index : {1, 2, -1}) {
        group->SetItemIndex(index);
        EXPECT_EQ(group->ItemIndex(), 1) << "after SetItemIndex(" << index << ")";
    }
    group->SetEnabled(false);
    EXPECT_FALSE(group->Enabled());
    EXPECT_TRUE(first->Enabled());

    // Deleting a control on its own takes it out of the form's list and tab order.
    delete group;
    EXPECT_EQ(form->WinControls(), (Controls{first, last}));
    EXPECT_EQ(form->TabOrder(), (Controls{first, last}));
    // The form destroys the two left; a sanitizer run sees any of them twice.
    form.reset();
}

// From the cases, a full stop is added only when the message's last character sorts above '.':
// '/', 'd' and '5' gain one, while '.', ' ', '!', ')', ',' and '-' are left as they are. An empty
// message stays empty.
TEST_F(MainWindow, ErrorBoxAppendsAFullStopAfterCharactersAboveIt) {
    struct Case {
        const char* message;
        const char* shown;
    } cases[] = {
        {"Ends in a full stop.", "Ends in a full stop."},
        {"Ends in a space ", "Ends in a space "},
        {"Ends in a bang!", "Ends in a bang!"},
        {"Unknown picture file extension (.png)", "Unknown picture file extension (.png)"},
        {"Ends in a comma,", "Ends in a comma,"},
        {"Ends in a hyphen-", "Ends in a hyphen-"},
        {"Ends in a slash/", "Ends in a slash/."},
        {"File not found", "File not found."},
        {"I/O error 5", "I/O error 5."},
        {"", ""},
    };
    // The button has Form1 as its owner and is not deleted here; the form's teardown destroys it.
    auto* button = new TButton(*Form1, "Throw", 0, 0, 10, 10);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("message '") + c.message + "'");
        // A fresh driver on each pass, so its list holds only the box raised by this click.
        ModalDriver driver;
        const std::string message = c.message;
        // The message is captured by value, because the lambda outlives this pass of the loop.
        button->SetOnClick([message] { throw std::runtime_error(message); });
        Click(*button);
        EXPECT_EQ(driver.boxes.size(), 1u);
        // Skips the field checks when no box appeared, rather than indexing an empty list.
        if (driver.boxes.empty()) {
            continue;
        }
        EXPECT_EQ(driver.boxes[0].text, c.shown);
        // An error box raised by a thrown exception takes the application title as its caption and
        // shows the error icon.
        EXPECT_EQ(driver.boxes[0].caption, "Velmoran");
        EXPECT_EQ(driver.boxes[0].icon, BoxIcon::Error);
    }
    // The window is still there and takes the next click: Clear blanks slot 1.
    entries::MarkSlot(SectionBuffer, 1);
    ModalDriver driver;
    Click(*Form1->Button4);
    EXPECT_TRUE(driver.boxes.empty());
    // Reads the slot through entries::SlotStart to check the clear independently of the form's own
    // offsets.
    const std::uint8_t* slot = SectionBuffer + entries::SlotStart(1);
    EXPECT_TRUE(std::all_of(slot, slot + SlotSize, [](std::uint8_t b) { return b == 0xFF; }))
        << "the click after the error boxes did not clear slot 1";
}

TEST_F(MainWindow, PlainMessageBoxHasNoIconAndKeepsItsText) {
    ModalDriver driver;
    auto* button = new TButton(*Form1, "Box", 0, 0, 10, 10);
    // MessageBox called directly keeps the caller's text and caption unchanged, with no full stop
    // added and no icon.
    button->SetOnClick([] { Application->MessageBox("Unable to write NVM entry", "Error"); });
    Click(*button);
    ASSERT_EQ(driver.boxes.size(), 1u);
    EXPECT_EQ(driver.boxes[0].text, "Unable to write NVM entry");
    EXPECT_EQ(driver.boxes[0].caption, "Error");
    EXPECT_EQ(driver.boxes[0].icon, BoxIcon::None);
}

}  // namespace
