// Copy, Paste, Undo and Redo as a user meets them: in each picture's menu
// and on the keys, through the real window with every unit attached as the
// program attaches them; pasted and dropped pictures go through the Picture
// dialog, whose OK is a step and whose Cancel changes nothing.
#include "app/EditHistory.h"
#include "app/PictureDialog.h"
#include "files/SectionFiles.h"
#include "platform/BitmapFile.h"
#include "platform/Controls.h"
#include "section/SectionBuffer.h"
#include "tests/support/Entries.h"
#include "tests/support/GuiTestSupport.h"
#include "tests/support/ScriptedGBP.h"

#include <string>
#include <vector>

namespace {

#ifdef _WIN32
const std::string RedoShown = "Redo\tCtrl+Y";
#else
const std::string RedoShown = "Redo\tCtrl+Shift+Z";
#endif

constexpr TKeyPress Ctrl(int key, bool shift = false) {
    return TKeyPress{key, shift, true, false};
}

std::vector<std::uint8_t> SlotBytes(int slot) {
    const std::size_t from = entries::SlotStart(slot);
    return {SectionBuffer + from, SectionBuffer + from + SlotSize};
}

class Editing : public ScriptedWindowTest {
protected:
    void SetUp() override {
        ScriptedWindowTest::SetUp();
        Form1->ShowFirstTime();
        ProcessEvents();
        // A section loaded as a step, as Load section loads it, without a
        // dialog that would take the activation from the window.
        entries::Bytes entry = entries::ValidEntry(41);
        entries::MarkSlot(entry.data(), 3, false);
        const std::string file = WriteBytes("start.sec", entry);
        Form1->RunCommand(
            [this, &file] { units.history->Run([&file] { LoadSectionFile(file); }); });
    }

    // The picture's menu as a right click in its middle shows it, with the
    // item to choose (none: dismissed).
    SeenMenu Menu(ModalDriver& driver, int slot, const std::string& choose = "") {
        if (!choose.empty()) {
            driver.ChooseMenuItem(choose);
        }
        const TRect& r = Form1->SlotImage(slot)->BoundsRect();
        RightClickForMenu(driver, *Form1, r.Left + r.Width / 2, r.Top + r.Height / 2);
        return driver.menus.empty() ? SeenMenu{} : driver.menus.back();
    }

    static void PressOk(ModalDriver& driver) {
        driver.OnModalForm([](TForm& form) {
            auto* dialog = dynamic_cast<TPictureDialog*>(&form);
            ASSERT_NE(dialog, nullptr) << "the modal form is " << form.Caption();
            Click(*dialog->OkButton);
        });
    }
};

// Every picture's menu lists the four items after "Load picture..." and
// "Touch up...", with
// their keys, enabled as the history and the clipboard allow.
TEST_F(Editing, TheMenuOffersWhatCanBeDone) {
    ModalDriver driver;
    PutTextOnClipboard("words only");
    const SeenMenu first = Menu(driver, 2);
    const std::vector<std::string> items = {"Load picture...", "Touch up...",  "Copy\tCtrl+C",
                                            "Paste\tCtrl+V",   "Undo\tCtrl+Z", RedoShown};
    EXPECT_EQ(first.items, items);
    // The section loaded at the start is a step: Undo; the clipboard holds
    // text: no Paste; nothing undone: no Redo.
    EXPECT_EQ(first.enabled, (std::vector<bool>{true, true, true, false, true, false}));

    Menu(driver, 1, "Copy");
    Menu(driver, 3, "Undo");
    EXPECT_FALSE(SlotIsValid(1)) << "undo of the section loaded";
    const SeenMenu after = Menu(driver, 3);
    EXPECT_EQ(after.enabled, (std::vector<bool>{true, true, true, true, false, true}));
    Menu(driver, 2, "Redo");
    EXPECT_TRUE(SlotIsValid(1));
    EXPECT_TRUE(driver.boxes.empty());
}

// Ctrl+C on a picture's button copies that picture; Ctrl+V on another's
// opens the Picture dialog for it, whose OK stores the copy unchanged (a
// phone picture goes in as it is) as a step; Ctrl+Z takes it back wherever
// the focus is, and the redo keys do it again.
TEST_F(Editing, KeysCopyPasteUndoAndRedo) {
    ModalDriver driver;
    const std::vector<std::uint8_t> slot1 = SlotBytes(1);
    const std::vector<std::uint8_t> before = BufferCopy();
    PressKey(*Form1->Button7, Ctrl('C'));  // Load BMP of picture 1
    PressOk(driver);
    PressKey(*Form1->Button9, Ctrl('V'));  // Load BMP of picture 3
    ASSERT_TRUE(driver.boxes.empty()) << driver.boxes[0].text;
    ASSERT_EQ(driver.forms.size(), 1u) << "no Picture dialog";
    EXPECT_TRUE(SameBytes(SlotBytes(3), slot1));
    const std::vector<std::uint8_t> pasted = BufferCopy();

    PressKey(*Form1->Button11, Ctrl('Z'));  // the focus on Download
    EXPECT_TRUE(SameBytes(BufferCopy(), before)) << "after Ctrl+Z";
    std::vector<TKeyPress> redoKeys = {Ctrl('Y')};
#ifndef _WIN32
    redoKeys.push_back(Ctrl('Z', true));
#endif
    for (const TKeyPress& redo : redoKeys) {
        PressKey(*Form1->Button5, redo);
        EXPECT_TRUE(SameBytes(BufferCopy(), pasted)) << "after redo key " << redo.key;
        PressKey(*Form1->Button5, Ctrl('Z'));
        EXPECT_TRUE(SameBytes(BufferCopy(), before));
    }
}

// A picture file dropped on a picture opens the Picture dialog for that
// slot: OK is a step, Cancel changes nothing and leaves none.
TEST_F(Editing, ADroppedPictureGoesThroughThePictureDialog) {
    TPixelBuffer black(96, 77, 0xFF000000u);
    const std::string file = WriteBytes("black.bmp", EncodeBitmap24(black));
    const TRect& r = Form1->Image2->BoundsRect();
    const std::size_t steps = units.history->UndoSteps();
    const std::vector<std::uint8_t> before = BufferCopy();
    {
        ModalDriver driver;  // no script: the dialog is closed, as Cancel
        DropFiles(*Form1, {file}, r.Left + 10, r.Top + 10);
        ASSERT_EQ(driver.forms.size(), 1u) << "no Picture dialog";
        EXPECT_TRUE(SameBytes(BufferCopy(), before));
        EXPECT_EQ(units.history->UndoSteps(), steps);
    }
    ModalDriver driver;
    PressOk(driver);
    DropFiles(*Form1, {file}, r.Left + 10, r.Top + 10);
    ASSERT_TRUE(driver.boxes.empty()) << driver.boxes[0].text;
    for (int x = 0; x < 96; ++x) {
        ASSERT_EQ(entries::PixelLevel(SectionBuffer + entries::SlotStart(2), x, 40), 0);
    }
    EXPECT_EQ(units.history->UndoSteps(), steps + 1);
    units.history->Undo();
    EXPECT_TRUE(SameBytes(BufferCopy(), before));
}

// "Load picture..." through the Picture dialog is a step too.
TEST_F(Editing, LoadPictureIsAStep) {
    const std::string file =
        WriteBytes("grey.bmp", EncodeBitmap24(TPixelBuffer(96, 77, 0xFF808080u)));
    const std::vector<std::uint8_t> before = BufferCopy();
    ModalDriver driver;
    driver.Choose(file);
    PressOk(driver);
    Menu(driver, 1, "Load picture...");
    ASSERT_TRUE(driver.boxes.empty()) << driver.boxes[0].text;
    ASSERT_FALSE(SameBytes(BufferCopy(), before));
    units.history->Undo();
    EXPECT_TRUE(SameBytes(BufferCopy(), before));
}

}  // namespace
