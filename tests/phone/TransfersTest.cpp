/*
 * Drives the Download button (Button11) and the Upload button (Button12) against ScriptedGBP, a
 * scripted phone library that records each call with its arguments, the window caption at that
 * moment and any data written, and returns the results a test sets. Each case resets the script,
 * clicks, and then checks four things: the call sequence, the caption shown during each call, the
 * error boxes ModalDriver caught, and the section buffer. It also checks each slot's validity and
 * picture and the buttons' enabled states. The window is shared across the cases of one loop, so
 * anything a case changes in Form1 or SectionBuffer is still there for the next case.
 */
#include "section/SectionBuffer.h"
#include "tests/support/Entries.h"
#include "tests/support/GuiTestSupport.h"
#include "tests/support/ScriptedGBP.h"

#include <cstring>

namespace {

// The captions the window shows during the library calls, in order: Init during InitGBPMode,
// Reading during ReadNVMFile, Erasing during ClearNVMFile, Writing during WriteNVMFile and Closing
// during EndGBPMode. ExpectCaptions compares them with the caption recorded at each call.
const std::string Init = "Initializing GBP mode ...";
const std::string Reading = "Reading NVM entry ...";
const std::string Erasing = "Erasing NVM entry ...";
const std::string Writing = "Writing NVM entry ...";
const std::string Closing = "Closing GBP mode ...";

// A phone entry: its own header, and each slot valid with seeded pixel bytes
// or left with other markers.
std::vector<std::uint8_t> PhoneEntry(bool slot1, bool slot2, bool slot3, unsigned seed = 7) {
    // The same seed gives the same bytes, so two calls with equal arguments build equal entries. A
    // test can therefore compare what it scripted with an entry it built separately.
    std::vector<std::uint8_t> bytes = entries::RandomBytes(SectionSize, seed);
    // The header gets the distinct run 0xA0, 0xA1 and so on, so a header carried through unchanged
    // is easy to recognise among the random pixel bytes.
    for (std::size_t i = 0; i < SectionHeaderSize; ++i) {
        bytes[i] = static_cast<std::uint8_t>(0xA0 + i);
    }
    const bool valid[3] = {slot1, slot2, slot3};
    // MarkSlot writes each slot's markers over the random bytes, valid or not; slot n takes
    // valid[n - 1].
    for (int n = 1; n <= 3; ++n) {
        entries::MarkSlot(bytes.data(), n, valid[n - 1]);
    }
    return bytes;
}

// Every pixel of the picture shows the slot's level in the palette shades.
::testing::AssertionResult ShowsSlot(int n) {
    // Each expected level is read from SectionBuffer as it is now, not from the scripted bytes, so
    // this checks the picture against the buffer. It stops at the first pixel that differs and
    // names it.
    const TPixelBuffer& image = Form1->SlotImage(n)->Picture().Image();
    for (int y = 0; y < SlotHeight; ++y) {
        for (int x = 0; x < SlotWidth; ++x) {
            const int level = entries::PixelLevel(SectionBuffer + SlotOffset(n), x, y);
            const std::uint32_t expected = PixelFromColorValue(entries::LevelColor[level]);
            if (image.At(x, y) != expected) {
                return ::testing::AssertionFailure() << "slot " << n << " pixel " << x << ',' << y;
            }
        }
    }
    return ::testing::AssertionSuccess();
}

// True when every pixel of slot n's picture is white, which is how the download test expects an
// invalid slot to be shown.
bool White(int n) {
    return AllWhite(Form1->SlotImage(n)->Picture().Image());
}

class Transfers : public ScriptedWindowTest {
protected:
    // The one box a failed command shows: the error box with `text`, shown
    // while the caption was `captionDuringBox`.
    static void ExpectErrorBox(const ModalDriver& driver, const std::string& text,
                               const std::string& captionDuringBox) {
        // ASSERT here returns only from this helper, not from the test. Callers that index
        // driver.boxes themselves therefore check first that it is not empty.
        ASSERT_EQ(driver.boxes.size(), 1u);
        EXPECT_EQ(driver.boxes[0].text, text);
        EXPECT_EQ(driver.boxes[0].caption, "Error");
        EXPECT_EQ(driver.boxes[0].icon, BoxIcon::None);
        EXPECT_EQ(driver.boxes[0].formCaption, captionDuringBox);
    }
    // If the number of calls differs from the number of captions, the per-call loop is skipped and
    // the message shows the names that were called.
    void ExpectCaptions(const std::vector<std::string>& captions) {
        ASSERT_EQ(ScriptedGBP::calls.size(), captions.size()) << ScriptedGBP::CallNames();
        for (std::size_t i = 0; i < captions.size(); ++i) {
            EXPECT_EQ(ScriptedGBP::calls[i].caption, captions[i])
                << "during " << ScriptedGBP::calls[i].name;
        }
    }
};

// InitGBPMode results of 0, 2 and -1 each count as a failure. In every case only that one call is
// made, one error box appears while the Init caption is up, the buffer is unchanged and the
// caption is restored.
TEST_F(Transfers, FailedOpenCallsNothingElseAndChangesNothing) {
    struct Case {
        const char* command;
        std::int32_t result;
    } cases[] = {{"Download", 0}, {"Download", 2}, {"Download", -1},
                 {"Upload", 0},   {"Upload", 2},   {"Upload", -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " with InitGBPMode returning " +
                     std::to_string(c.result));
        ScriptedGBP::Reset();
        ScriptedGBP::script.initResult = c.result;
        ScriptedGBP::script.readBytes = PhoneEntry(true, true, true);
        // These 50 bytes from offset 100 are set so that the comparison with before would catch a
        // command that reloaded or reset the buffer.
        std::memset(SectionBuffer + 100, 0x5A, 50);
        Form1->SetSaveEnabled(2, true);
        const auto before = BufferCopy();
        ModalDriver driver;
        Click(*(std::string(c.command) == "Download" ? Form1->Button11 : Form1->Button12));
        EXPECT_EQ(ScriptedGBP::CallNames(), "InitGBPMode");
        ExpectErrorBox(driver, "Unable to initialize GBP mode", Init);
        EXPECT_EQ(BufferCopy(), before);
        EXPECT_FALSE(Form1->Button1->Enabled());
        EXPECT_TRUE(Form1->Button2->Enabled());
        EXPECT_FALSE(Form1->Button3->Enabled());
        EXPECT_EQ(Form1->Caption(), "Velmoran 1.0");
    }
}

#if !defined(_WIN32)
// A long step the library tells of while InitGBPMode runs (preparing Wine for
// a Windows phone library) shows in the caption, then the step's own text
// again; the callback is gone once the command has ended.
TEST_F(Transfers, LibraryStatusShowsInTheCaptionDuringInit) {
    for (const char* command : {"Download", "Upload"}) {
        SCOPED_TRACE(command);
        ScriptedGBP::Reset();
        // The second, empty status is followed in statusCaptions by the Init text, so an empty
        // status brings back the caption of the running step.
        ScriptedGBP::script.initStatus = {"Preparing Wine for the phone library...", ""};
        ScriptedGBP::script.readBytes = PhoneEntry(true, true, true);
        ModalDriver driver;
        Click(*(std::string(command) == "Download" ? Form1->Button11 : Form1->Button12));
        EXPECT_TRUE(driver.boxes.empty());
        EXPECT_EQ(ScriptedGBP::statusCaptions,
                  (std::vector<std::string>{"Preparing Wine for the phone library...", Init}));
        EXPECT_FALSE(ScriptedGBP::HasStatusCallback());
        EXPECT_EQ(Form1->Caption(), "Velmoran 1.0");
    }
}
#endif

TEST_F(Transfers, DownloadTakesWhatTheLibraryWroteAndRepairsIt) {
    const auto whole = PhoneEntry(true, true, true);
    // A library that writes far beyond the entry: the program is unharmed and
    // takes the entry's bytes.
    auto overlong = whole;
    // The tail has its own seed, so the library delivers 9000 bytes in all: the whole entry first,
    // then random bytes.
    const auto tail = entries::RandomBytes(9000 - SectionSize, 11);
    overlong.insert(overlong.end(), tail.begin(), tail.end());
    struct Case {
        const char* name;
        std::vector<std::uint8_t> delivered;
        bool valid[3];
    } cases[] = {
        {"nothing written", {}, {false, false, false}},
        {"only slot 2 valid", PhoneEntry(false, true, false), {false, true, false}},
        {"a whole valid entry", PhoneEntry(true, true, true), {true, true, true}},
        {"cut short in slot 2's pixels",
         std::vector<std::uint8_t>(whole.begin(), whole.begin() + 2500),
         {true, true, false}},
        {"9000 bytes written", overlong, {true, true, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedGBP::Reset();
        ScriptedGBP::script.readBytes = c.delivered;
        ScriptedGBP::script.readResult = 0;  // never examined
        ModalDriver driver;
        Click(*Form1->Button11);
        EXPECT_TRUE(driver.boxes.empty());
        EXPECT_EQ(ScriptedGBP::CallNames(), "InitGBPMode,ReadNVMFile,EndGBPMode");
        ExpectCaptions({Init, Reading, Closing});
        // This guards the indexing. If the call sequence differs, the argument checks are skipped,
        // and the CallNames check above has already failed.
        if (ScriptedGBP::calls.size() == 3) {
            EXPECT_EQ(ScriptedGBP::calls[0].port, 4);
            EXPECT_EQ(ScriptedGBP::calls[1].first, 16);
            EXPECT_EQ(ScriptedGBP::calls[1].second, 4);
            EXPECT_EQ(ScriptedGBP::calls[1].fourth, 0);
        }
        // entries::Repaired gives what the buffer should hold once the program has repaired the
        // delivered bytes; for "nothing written" that is the repair of an empty delivery.
        EXPECT_TRUE(SameBytes(BufferCopy(), entries::Repaired(c.delivered)));
        // A valid slot must show its pixels from the buffer, and an invalid one must be all white.
        for (int n = 1; n <= 3; ++n) {
            EXPECT_EQ(SlotIsValid(n), c.valid[n - 1]) << "slot " << n;
            if (c.valid[n - 1]) {
                EXPECT_TRUE(ShowsSlot(n));
            } else {
                EXPECT_TRUE(White(n)) << "slot " << n;
            }
        }
        // After every download case, including the one with nothing valid delivered, all three
        // buttons are enabled.
        for (TButton* b : {Form1->Button1, Form1->Button2, Form1->Button3}) {
            EXPECT_TRUE(b->Enabled());
        }
        EXPECT_EQ(Form1->Caption(), "Velmoran 1.0");
    }
}

TEST_F(Transfers, UploadFailuresAreShownBeforeClosing) {
    // The calls and captions up to EndGBPMode; an error box comes before it.
    const std::string erase = "InitGBPMode,ClearNVMFile";
    const std::string write = erase + ",WriteNVMFile";
    const std::vector<std::string> erasing = {Init, Erasing};
    const std::vector<std::string> writing = {Init, Erasing, Writing};
    struct Case {
        const char* name;
        std::int32_t clear, write;  // what ClearNVMFile and WriteNVMFile return
        std::string callsBeforeClosing;
        std::vector<std::string> captionsBeforeClosing;
        // Designated initializers let the success case leave this member at nullptr, which selects
        // the no-box branch below.
        const char* box = nullptr;  // the error box's text; none on success
    } cases[] = {
        {.name = "erase refused",
         .clear = 0,
         .write = 1,
         .callsBeforeClosing = erase,
         .captionsBeforeClosing = erasing,
         .box = "Cannot clear old NVM entry"},
        {.name = "erase returns 2",
         .clear = 2,
         .write = 1,
         .callsBeforeClosing = erase,
         .captionsBeforeClosing = erasing,
         .box = "Cannot clear old NVM entry"},
        {.name = "write refused",
         .clear = 1,
         .write = 0,
         .callsBeforeClosing = write,
         .captionsBeforeClosing = writing,
         .box = "Unable to write NVM entry"},
        {.name = "write returns -1",
         .clear = 1,
         .write = -1,
         .callsBeforeClosing = write,
         .captionsBeforeClosing = writing,
         .box = "Unable to write NVM entry"},
        {.name = "success",
         .clear = 1,
         .write = 1,
         .callsBeforeClosing = write,
         .captionsBeforeClosing = writing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedGBP::Reset();
        ScriptedGBP::script.clearResult = c.clear;
        ScriptedGBP::script.writeResult = c.write;
        Form1->SetSaveEnabled(1, true);
        const auto before = BufferCopy();
        ModalDriver driver;
        // Each box notes the library calls made before it appeared.
        driver.callLog = &ScriptedGBP::CallNames;
        Click(*Form1->Button12);
        EXPECT_EQ(ScriptedGBP::CallNames(), c.callsBeforeClosing + ",EndGBPMode");
        std::vector<std::string> captions = c.captionsBeforeClosing;
        captions.push_back(Closing);
        ExpectCaptions(captions);
        // For example, "write refused" expects InitGBPMode, ClearNVMFile, WriteNVMFile and
        // EndGBPMode to be called. Its box must be shown under the Writing caption with callsSoFar
        // holding only the first three calls, which proves it appeared before EndGBPMode.
        if (c.box == nullptr) {
            EXPECT_TRUE(driver.boxes.empty());
        } else {
            // Shown during the failed call, before the session is closed.
            ExpectErrorBox(driver, c.box, c.captionsBeforeClosing.back());
            if (!driver.boxes.empty()) {
                EXPECT_EQ(driver.boxes[0].callsSoFar, c.callsBeforeClosing);
            }
        }
        // ClearNVMFile is calls[1] in every case here; the guard only keeps the indexing in range
        // if fewer calls were made.
        if (ScriptedGBP::calls.size() > 1) {
            EXPECT_EQ(ScriptedGBP::calls[1].first, 16);
            EXPECT_EQ(ScriptedGBP::calls[1].second, 4);
        }
        // An upload, whether it failed or succeeded, leaves the section buffer as it was.
        EXPECT_EQ(BufferCopy(), before);
        EXPECT_TRUE(Form1->Button1->Enabled());
        EXPECT_FALSE(Form1->Button2->Enabled());
        EXPECT_EQ(Form1->Caption(), "Velmoran 1.0");
    }
}

TEST_F(Transfers, UploadRightAfterStartUpWritesTheStartUpEntry) {
    // There is no Reset or script here, so the fixture's fresh state is used and the upload sends
    // the buffer the program holds at start-up. That buffer has a fixed 12-byte start, and every
    // byte after it is 0xFF.
    Click(*Form1->Button12);
    ASSERT_EQ(ScriptedGBP::CallNames(), "InitGBPMode,ClearNVMFile,WriteNVMFile,EndGBPMode");
    const ScriptedGBP::Call& write = ScriptedGBP::calls[2];
    EXPECT_EQ(write.fourth, 5565);
    ASSERT_EQ(write.data.size(), SectionSize);
    EXPECT_EQ(Hex(write.data, 0, 12), "24 88 8E AD 00 E9 00 00 01 00 00 00 ");
    for (std::size_t i = 12; i < SectionSize; ++i) {
        ASSERT_EQ(write.data[i], 0xFF) << "byte " << i;
    }
}

TEST_F(Transfers, DownloadThenUploadWritesBackThePhonesHeader) {
    // Slot 2 is left invalid so that the buffer to be uploaded holds a mix of valid and invalid
    // slots along with the phone's header.
    const auto entry = PhoneEntry(true, false, true);
    ScriptedGBP::script.readBytes = entry;
    Click(*Form1->Button11);
    const auto downloaded = BufferCopy();
    EXPECT_EQ(Hex(downloaded, 0, 12), Hex(entry, 0, 12));
    Click(*Form1->Button12);
    ASSERT_EQ(
        ScriptedGBP::CallNames(),
        "InitGBPMode,ReadNVMFile,EndGBPMode,InitGBPMode,ClearNVMFile,WriteNVMFile,EndGBPMode");
    // Index 5 is the WriteNVMFile of the second command: indices 0 to 2 are the download's Init,
    // Read and End, and 3 and 4 are the upload's Init and Clear.
    EXPECT_EQ(ScriptedGBP::calls[5].data, downloaded);
    EXPECT_TRUE(ShowsSlot(1));
    EXPECT_TRUE(ShowsSlot(3));
}

// Each case selects a radio item and expects InitGBPMode to receive its index plus one; for
// example, item 0 gives port 1. InitGBPMode is scripted to return 0, so the command stops after
// that one call, and ModalDriver takes its error box.
TEST_F(Transfers, PortIsTheSelectedEntryPlusOne) {
    struct Case {
        int index;
        int port;
    } cases[] = {{3, 4}, {0, 1}, {5, 6}, {1, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE("COM" + std::to_string(c.index + 1));
        ScriptedGBP::Reset();
        ScriptedGBP::script.initResult = 0;
        // Item 3 is clicked only when it is not already the selected item; every other index is
        // always clicked.
        if (c.index != 3 || Form1->RadioGroup1->ItemIndex() != 3) {
            ClickItem(*Form1->RadioGroup1, c.index);
        }
        ModalDriver driver;
        Click(*Form1->Button11);
        // With no call recorded there is no port to read, so the case is reported and the loop
        // goes on.
        if (ScriptedGBP::calls.empty()) {
            ADD_FAILURE() << "no call";
            continue;
        }
        EXPECT_EQ(ScriptedGBP::calls[0].port, c.port);
    }
}

}  // namespace
