/*
 * Drives the section window's save and load commands end to end. A ModalDriver scripts each file
 * dialog with a chosen path, an optional filter index or a cancel, and records every dialog and
 * message box it answers. The tests then check the file written, the section buffer, the slot
 * buttons and the preview image. Button13 opens the save dialog and Button14 the load dialog, so
 * each driver.Choose or driver.Cancel must be queued before the click it answers.
 */
#include "files/SectionFiles.h"
#include "platform/Application.h"
#include "section/SectionBuffer.h"
#include "tests/support/Entries.h"
#include "tests/support/GuiTestSupport.h"
#include "tests/support/ScriptedGBP.h"

#include <cstring>
#include <filesystem>

namespace {

using filetest::Bytes;

// Packs opaque ARGB with alpha 0xFF in the top byte, then red, green and blue, so qRgb(255, 255,
// 255) is 0xFFFFFFFF and qRgb(0, 0, 0) is 0xFF000000.
constexpr std::uint32_t qRgb(std::uint32_t r, std::uint32_t g, std::uint32_t b) {
    return 0xFF000000u | (r << 16) | (g << 8) | b;
}

// Description and pattern pairs separated by '|'; its three descriptions are the filter names the
// dialog test expects, in this order.
const char* const Filter = "Section 16-04 (Backgrounds)|16-04.sec|Sections|*.sec|Any file|*.*";

class SectionFilesWindow : public ScriptedWindowTest {
protected:
    static Bytes Read(const std::string& path) { return filetest::ReadFile(path); }
    // A full-size section of 0x33 bytes with slots 1 to 3 marked; the byte set below makes slot 3
    // fail SlotIsValid while slots 1 and 2 pass.
    static Bytes Entry() {
        Bytes bytes(SectionSize, 0x33);
        for (int n = 1; n <= 3; ++n) {
            entries::MarkSlot(bytes.data(), n);
        }
        bytes[SlotOffset(3) + 2] = 0x01;  // slot 3 invalid
        return bytes;
    }
};

TEST_F(SectionFilesWindow, SaveAfterStartUpThenLoadBack) {
    ModalDriver driver;
    const std::string path = dir / "16-04.sec";
    driver.Choose(path);
    Click(*Form1->Button13);
    ASSERT_TRUE(driver.boxes.empty());
    const Bytes saved = Read(path);
    // A save right after start-up writes 12 header bytes followed by 5553 bytes of 0xFF, 5565 in
    // all.
    ASSERT_EQ(saved.size(), 5565u);
    EXPECT_EQ(Hex({saved.begin(), saved.begin() + 12}, 0, 12),
              "24 88 8E AD 00 E9 00 00 01 00 00 00 ");
    EXPECT_EQ(Bytes(saved.begin() + 12, saved.end()), Bytes(5553, 0xFF));

    const std::string entry = WriteBytes("entry.sec", Entry());
    driver.Choose(entry);
    Click(*Form1->Button14);
    // The streamed text is built only when the assertion fails, that is when a box exists, so
    // boxes[0] is then in range.
    ASSERT_TRUE(driver.boxes.empty()) << driver.boxes[0].text;
    EXPECT_TRUE(SlotIsValid(1));
    EXPECT_TRUE(SlotIsValid(2));
    EXPECT_FALSE(SlotIsValid(3));
    EXPECT_TRUE(Form1->Button1->Enabled());
    EXPECT_TRUE(Form1->Button2->Enabled());
    EXPECT_FALSE(Form1->Button3->Enabled());
    // 0x33 is levels 0, 3, 0, 3.
    EXPECT_EQ(Form1->Image1->Picture().Image().At(0, 0), qRgb(0, 0, 0));
    EXPECT_EQ(Form1->Image1->Picture().Image().At(1, 0), qRgb(255, 255, 255));

    const std::string again = dir / "again.sec";
    driver.Choose(again);
    Click(*Form1->Button13);
    Bytes expected = Entry();
    // The invalid slot is not written back: its bytes come out as 0xFF while the rest of the entry
    // is saved as loaded.
    std::fill_n(expected.begin() + static_cast<long>(SlotOffset(3)), SlotSize, 0xFF);
    EXPECT_EQ(Read(again), expected);
}

TEST_F(SectionFilesWindow, FailedLoadsShowTheirTextAndChangeNothing) {
    struct Case {
        const char* name;
        bool create;
        Bytes content;
        std::string shown;
    } cases[] = {
        {"missing.sec", false, {}, "File not found."},
        {"no/folder/x.sec", false, {}, "Invalid filename."},
        {"long.sec", true, Bytes(5566, 0),
         "The file is 5566 bytes long; a section file holds at most 5565 bytes."},
    };
    ModalDriver driver;
    // A good load first puts known contents in the buffer and enables Button1, so each failed load
    // below is checked against a state that is not the start-up one.
    driver.Choose(WriteBytes("entry.sec", Entry()));
    Click(*Form1->Button14);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the oversized case is written to disk; the other paths are joined without being
        // created. 5566 is one byte over the 5565 a save writes.
        const std::string path = c.create ? WriteBytes(c.name, c.content) : dir / c.name;
        const auto before = BufferCopy();
        const TPixelBuffer picture = Form1->Image1->Picture().Image();
        driver.boxes.clear();
        driver.Choose(path);
        Click(*Form1->Button14);
        EXPECT_EQ(driver.boxes.size(), 1u);
        // The EXPECT_EQ above does not stop the loop, so an empty box list falls back to a default
        // SeenBox instead of indexing past the end.
        const SeenBox box = driver.boxes.empty() ? SeenBox{} : driver.boxes[0];
        EXPECT_EQ(box.text, c.shown);
        EXPECT_EQ(box.caption, "Velmoran");
        EXPECT_EQ(box.icon, BoxIcon::Error);
        EXPECT_EQ(BufferCopy(), before);
        EXPECT_TRUE(Form1->Image1->Picture().Image() == picture);
        EXPECT_TRUE(Form1->Button1->Enabled());
        EXPECT_FALSE(Form1->Button3->Enabled());
    }
}

TEST_F(SectionFilesWindow, CancelChangesNothing) {
    ModalDriver driver;
    // Fills the first 12 bytes so the buffer differs from start-up, and any load that slipped
    // through would show in the comparison.
    std::memset(SectionBuffer, 0x42, 12);
    const auto before = BufferCopy();
    driver.Cancel();
    Click(*Form1->Button14);
    driver.Cancel();
    Click(*Form1->Button13);
    EXPECT_EQ(driver.dialogs.size(), 2u);
    EXPECT_TRUE(driver.boxes.empty());
    EXPECT_EQ(BufferCopy(), before);
}

TEST_F(SectionFilesWindow, DialogsAsSetUpAndRememberingTheirLastUse) {
    ModalDriver driver;
    const std::string typed = dir / "backup";  // no extension: used unchanged
    driver.Choose(typed, 2);                   // the save dialog's second choice, "Sections"
    Click(*Form1->Button13);
    // The path is used as typed, with no extension appended even though the "*.sec" filter was
    // chosen.
    EXPECT_TRUE(std::filesystem::exists(typed));
    EXPECT_FALSE(std::filesystem::exists(typed + ".sec"));
    driver.Choose(typed);
    Click(*Form1->Button14);

    driver.Cancel();
    Click(*Form1->Button13);
    driver.Cancel();
    Click(*Form1->Button14);
    // Dialogs 2 and 3 are the cancelled save and load; each opens preset to the last file used
    // with it.
    ASSERT_EQ(driver.dialogs.size(), 4u);
    EXPECT_EQ(driver.dialogs[2].selectedFile, typed);
    EXPECT_EQ(driver.dialogs[3].selectedFile, typed);

    const SeenDialog& firstSave = driver.dialogs[0];
    const SeenDialog& firstLoad = driver.dialogs[1];
    EXPECT_EQ(firstSave.title, "Save section");
    EXPECT_EQ(firstLoad.title, "Load section file");
    for (const SeenDialog* d : {&firstSave, &firstLoad}) {
        EXPECT_EQ(d->selectedFilter, "Section 16-04 (Backgrounds)");
        EXPECT_EQ(d->filters, (std::vector<std::string>{"Section 16-04 (Backgrounds)", "Sections",
                                                        "Any file"}));
        EXPECT_TRUE(d->defaultExt.empty());
        EXPECT_FALSE(d->hasPreview);
    }
    EXPECT_FALSE(firstSave.confirmOverwrite);
    EXPECT_EQ(Form1->savesec->Filter(), Filter);
    EXPECT_EQ(Form1->opensec->Filter(), Filter);
    // The save dialog keeps the choice made in it, the load dialog its own.
    EXPECT_EQ(driver.dialogs[2].selectedFilter, "Sections");
    EXPECT_EQ(driver.dialogs[3].selectedFilter, "Section 16-04 (Backgrounds)");
}

}  // namespace
