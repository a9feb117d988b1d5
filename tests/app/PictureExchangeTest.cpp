// Pictures between programs through the real window: Copy puts the slot's
// picture on the system's clipboard as the entry holds it, Paste takes image
// data or a copied file from it, and files dropped on the window go where
// the drop says; each is a step that Undo takes back. Bad input gives a box
// and changes nothing.
#include "app/EditHistory.h"
#include "app/PictureDialog.h"
#include "app/PictureExchange.h"
#include "platform/Application.h"
#include "platform/BitmapFile.h"
#include "platform/Clipboard.h"
#include "platform/Controls.h"
#include "platform/FileDrops.h"
#include "platform/PictureReader.h"
#include "section/SectionBuffer.h"
#include "tests/support/BmpBytes.h"
#include "tests/support/Entries.h"
#include "tests/support/GuiTestSupport.h"
#include "tests/support/ScriptedGBP.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace {

struct Snapshot {
    std::vector<std::uint8_t> entry;
    std::vector<TPixelBuffer> pictures;
    friend bool operator==(const Snapshot&, const Snapshot&) = default;
};

Snapshot Now() {
    Snapshot s{BufferCopy(), {}};
    for (int slot = 1; slot <= 3; ++slot) {
        s.pictures.push_back(Form1->SlotImage(slot)->Picture().Image());
    }
    return s;
}

std::vector<std::uint8_t> SlotBytes(int slot) {
    const std::size_t from = entries::SlotStart(slot);
    return {SectionBuffer + from, SectionBuffer + from + SlotSize};
}

// The middle of a slot's picture, where a drop on it lands.
struct Point {
    int x, y;
};
Point MiddleOf(int slot) {
    const TRect& r = Form1->SlotImage(slot)->BoundsRect();
    return {r.Left + r.Width / 2, r.Top + r.Height / 2};
}

class Exchange : public ScriptedWindowTest {
public:
    using MainWindowTest::dir;
    using MainWindowTest::WriteBytes;

    void SetUp() override {
        ScriptedWindowTest::SetUp();
        history = units.history;
        exchange = units.exchange;
        // What is pasted and dropped is stored as Load BMP stores it: the
        // Picture dialog in between has tests of its own (below).
        exchange->SetOpener(PictureExchange::LoadBmpOpener(*Form1));
        Form1->ShowFirstTime();
        ProcessEvents();
        // A section whose slots 1 and 2 hold pictures, slot 3 blank.
        entries::Bytes entry = entries::ValidEntry(31);
        entries::MarkSlot(entry.data(), 3, false);
        sectionFile = WriteBytes("start.sec", entry);
        ModalDriver driver;
        driver.Choose(sectionFile);
        Click(*Form1->Button14);
    }

    // Runs a command as the menu or a key would: as a command of the form.
    void Command(const std::function<void()>& command) { Form1->RunCommand(command); }

    EditHistory* history = nullptr;
    PictureExchange* exchange = nullptr;
    std::string sectionFile;
};

// Copy gives the slot as the entry holds it, 96 x 77 in the four greys, even
// when the slot's picture is bigger and in colour; pasting it into another
// slot gives that slot the same bytes, as one step.
TEST_F(Exchange, CopyThenPasteBetweenSlots) {
    ModalDriver driver;
    BmpSpec big;
    big.width = 130;
    big.height = 90;
    big.bitCount = 24;
    big.pixels.assign(static_cast<std::size_t>((130 * 3 + 3) / 4 * 4) * 90, 0x5A);
    for (std::size_t i = 0; i < big.pixels.size(); i += 7) {
        big.pixels[i] = 0xE0;
    }
    driver.Choose(WriteBytes("big.bmp", Build(big)));
    Click(*Form1->Button7);
    ASSERT_EQ(Form1->Image1->Picture().Width(), 130);

    for (int from : {1, 2}) {
        SCOPED_TRACE("slot " + std::to_string(from));
        Command([&] { exchange->Copy(from); });
        ASSERT_TRUE(driver.boxes.empty()) << driver.boxes[0].text;
        ASSERT_TRUE(PictureExchange::CanPaste());
        const std::optional<TClipboardPicture> copied = ClipboardPicture();
        ASSERT_TRUE(copied.has_value());
        const TPixelBuffer image =
            DecodePicture(PictureOrigin::Clipboard(), copied->bytes, 0).pixels;
        ASSERT_EQ(image.Width(), 96);
        ASSERT_EQ(image.Height(), 77);
        std::set<std::uint32_t> colours;
        for (int y = 0; y < 77; ++y) {
            for (int x = 0; x < 96; ++x) {
                const std::uint32_t pixel = image.At(x, y);
                colours.insert(pixel);
                const int level =
                    entries::PixelLevel(SectionBuffer + entries::SlotStart(from), x, y);
                ASSERT_EQ(pixel & 0xFFFFFFu, entries::LevelColor[level])
                    << "pixel " << x << "," << y << ": " << DescribePixel(pixel);
            }
        }
        EXPECT_LE(colours.size(), 4u);

        const Snapshot before = Now();
        const std::size_t steps = history->UndoSteps();
        Command([&] { exchange->Paste(3); });
        ASSERT_TRUE(driver.boxes.empty()) << driver.boxes[0].text;
        EXPECT_TRUE(SameBytes(SlotBytes(3), SlotBytes(from)));
        EXPECT_TRUE(Form1->Button3->Enabled());
        EXPECT_EQ(history->UndoSteps(), steps + 1);
        history->Undo();
        EXPECT_TRUE(Now() == before) << "undo of the paste";
        history->Redo();
        EXPECT_TRUE(SameBytes(SlotBytes(3), SlotBytes(from)));
    }
}

// Another program's picture on the clipboard, as PNG or bitmap bytes, or a
// picture file copied in a file manager, is pasted into the slot.
TEST_F(Exchange, PastesWhatOtherProgramsLeaveOnTheClipboard) {
    // Two grey levels in columns: a picture the four greys keep exactly.
    TPixelBuffer picture(96, 77, 0xFFFFFFFFu);
    for (int y = 0; y < 77; ++y) {
        for (int x = 0; x < 96; x += 3) {
            picture.At(x, y) = 0xFF808080u;
        }
    }
    const std::vector<std::uint8_t> bmp = EncodeBitmap24(picture);
    const std::string file = WriteBytes("copied.bmp", bmp);
    struct Case {
        const char* name;
        std::function<void()> put;
    };
    const Case cases[] = {
        {"bitmap bytes", [&] { PutImageOnClipboard("image/bmp", bmp); }},
        {"a copied file", [&] { PutFilesOnClipboard({file}); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModalDriver driver;
        Command([] { Click(*Form1->Button6); });
        c.put();
        ASSERT_TRUE(PictureExchange::CanPaste());
        Command([&] { exchange->Paste(3); });
        ASSERT_TRUE(driver.boxes.empty()) << driver.boxes[0].text;
        EXPECT_TRUE(Form1->Image3->Picture().Image() == picture);
        EXPECT_TRUE(SlotIsValid(3));
    }
}

// What cannot be pasted: Paste is not offered for text or an empty
// clipboard; image data that does not decode gives a box; nothing changes
// and no step is left.
TEST_F(Exchange, NothingUsableOnTheClipboard) {
    struct Case {
        const char* name;
        std::function<void()> put;
        bool offered;
        std::string box;
    };
    const Case cases[] = {
        {"text", [] { PutTextOnClipboard("a picture, in words"); }, false,
         "The clipboard holds no picture."},
#ifdef _WIN32
        // Windows holds no empty block of memory: the block has a byte.
        {"an empty image", [] { PutImageOnClipboard("image/png", {}); }, true,
         "The picture on the clipboard is not of a format this system can read."},
#else
        {"an empty image", [] { PutImageOnClipboard("image/png", {}); }, true,
         "The picture on the clipboard is empty: it holds no picture."},
#endif
        {"an image that is not one",
         [] { PutImageOnClipboard("image/png", std::vector<std::uint8_t>(64, 0x42)); }, true,
         "The picture on the clipboard is not of a format this system can read."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.put();
        ModalDriver driver;
        const Snapshot before = Now();
        const std::size_t steps = history->UndoSteps();
        if (!c.offered) {
            EXPECT_FALSE(PictureExchange::CanPaste());
        }
        Command([&] { exchange->Paste(2); });
        ASSERT_EQ(driver.boxes.size(), 1u);
        EXPECT_EQ(driver.boxes[0].text, c.box);
        EXPECT_TRUE(Now() == before);
        EXPECT_EQ(history->UndoSteps(), steps);
    }
}

// A picture file dropped on a picture goes to that slot; a section file
// dropped anywhere is loaded as Load section loads it; each is one step.
TEST_F(Exchange, DropsGoWhereTheyLand) {
    TPixelBuffer picture(96, 77, 0xFF000000u);
    const std::string bmp = WriteBytes("dropped.bmp", EncodeBitmap24(picture));
    entries::Bytes other = entries::ValidEntry(32);
    const std::string sec = WriteBytes("Dropped Entry.SEC", other);
    for (int slot = 1; slot <= 3; ++slot) {
        SCOPED_TRACE("picture on slot " + std::to_string(slot));
        ModalDriver driver;
        const Snapshot before = Now();
        const Point at = MiddleOf(slot);
        DropFiles(*Form1, {bmp}, at.x, at.y);
        ASSERT_TRUE(driver.boxes.empty()) << driver.boxes[0].text;
        EXPECT_TRUE(Form1->SlotImage(slot)->Picture().Image() == picture);
        history->Undo();
        EXPECT_TRUE(Now() == before);
    }
    for (const Point at : {Point{5, 290}, Point{230, 240}, MiddleOf(2)}) {
        SCOPED_TRACE("section at " + std::to_string(at.x) + "," + std::to_string(at.y));
        ModalDriver driver;
        const Snapshot before = Now();
        DropFiles(*Form1, {sec}, at.x, at.y);
        ASSERT_TRUE(driver.boxes.empty()) << driver.boxes[0].text;
        EXPECT_TRUE(SameBytes(BufferCopy(), entries::Repaired(other)));
        history->Undo();
        EXPECT_TRUE(Now() == before);
    }
}

// Drops that cannot be taken: a box that says what can be dropped, or the
// reader's own text; nothing changes and no step is left.
TEST_F(Exchange, DropsThatAreRefused) {
    const std::string bmp = WriteBytes("one.bmp", EncodeBitmap24(TPixelBuffer(4, 4, 0xFF000000u)));
    const std::string sec = WriteBytes("two.sec", entries::ValidEntry(33));
    const std::string folder = dir / "a folder";
    std::filesystem::create_directory(folder);
    const std::string vanished = dir / "vanished.bmp";
    // A bitmap whose header claims 50000 x 50000 pixels.
    BmpSpec huge;
    huge.width = 50000;
    huge.height = 50000;
    huge.bitCount = 24;
    const std::string hugeFile = WriteBytes("huge.bmp", Build(huge));
    const std::string text = WriteBytes("notes.txt", {'h', 'i'});

    struct Case {
        const char* name;
        std::vector<std::string> files;
        Point at;
        std::string box;
    };
    std::vector<Case> cases = {
        {"two files", {bmp, sec}, MiddleOf(1), PictureExchange::SeveralFilesText(2)},
        {"a folder", {folder}, MiddleOf(1), PictureExchange::FolderText(folder)},
        {"a picture beside the pictures",
         {bmp},
         {230, 240},
         PictureExchange::NotOnAPictureText(bmp)},
        {"a file that vanished", {vanished}, MiddleOf(2), "Cannot open file " + vanished},
        {"a section file that vanished", {dir / "vanished.sec"}, MiddleOf(2), "File not found"},
        {"a huge picture",
         {hugeFile},
         MiddleOf(2),
         BitmapTooLargeText(50000, 50000, DefaultMaxBitmapPixels)},
        {"no picture", {text}, MiddleOf(2), "Unknown picture file extension (.txt)"},
    };
#ifndef _WIN32
    const std::string fifo = dir / "pipe.bmp";
    const std::string fifoSec = dir / "pipe.sec";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo(fifoSec.c_str(), 0600), 0);
    cases.push_back({"a named pipe", {fifo}, MiddleOf(1), "Cannot open file " + fifo});
    cases.push_back({"a named pipe as a section", {fifoSec}, MiddleOf(1), ""});
#endif
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModalDriver driver;
        const Snapshot before = Now();
        const std::size_t steps = history->UndoSteps();
        DropFiles(*Form1, c.files, c.at.x, c.at.y);
        ASSERT_EQ(driver.boxes.size(), 1u);
        if (!c.box.empty()) {
            EXPECT_EQ(driver.boxes[0].text, ErrorBoxText(c.box));
        }
        EXPECT_EQ(driver.boxes[0].icon, BoxIcon::Error);
        EXPECT_TRUE(Now() == before);
        EXPECT_EQ(history->UndoSteps(), steps);
    }
}

}  // namespace

namespace {

// The folder the build made the test pictures in, with the system's separator.
std::string TestPicture(const std::string& name) {
    return (std::filesystem::path(VELMORAN_TEST_PICTURES) / name).string();
}

std::vector<std::uint8_t> FileBytes(const std::string& name) {
    std::ifstream in(std::filesystem::path(name), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Pictures that come in as the program has them: pasted and dropped
// pictures go through the Picture dialog, over the same reader as Load
// picture.
class IncomingPictures : public ScriptedWindowTest {
protected:
    void SetUp() override {
        ScriptedWindowTest::SetUp();
        Form1->ShowFirstTime();
        ProcessEvents();
    }

    void Command(const std::function<void()>& command) { Form1->RunCommand(command); }
};

// The clipboard's picture bytes are read as a file's are: the same bounds
// (a 100-megapixel picture is pasted, one row more is refused with the text
// a file gets) and the same refusals of what is damaged or cut short; copied
// files are pasted one at a time, as they are dropped.
TEST_F(IncomingPictures, PasteReadsAsLoadPictureDoes) {
    const PictureOrigin clipboard = PictureOrigin::Clipboard();
    const std::string bmp = WriteBytes("one.bmp", EncodeBitmap24(TPixelBuffer(4, 4, 0xFF000000u)));
    const std::string folder = dir / "a folder";
    std::filesystem::create_directory(folder);
    struct Case {
        const char* name;
        std::function<void()> put;
        std::string box;  // empty: the Picture dialog opens over the picture
        int width = 0, height = 0;
    };
    const std::vector<Case> cases = {
        {"100 megapixels of 16-bit RGBA",
         [] {
             PutImageOnClipboard("image/png", FileBytes(TestPicture("mp-10000x10000-rgba16.png")));
         },
         "", 10000, 10000},
        {"one row beyond 100 megapixels",
         [] { PutImageOnClipboard("image/png", FileBytes(TestPicture("mp-10001x10000.png"))); },
         PictureTooLargeText(clipboard, 10001, 10000)},
        {"a side beyond the bound",
         [] { PutImageOnClipboard("image/png", FileBytes(TestPicture("side-50000.png"))); },
         PictureTooLargeText(clipboard, 50000, 2)},
        {"a JPEG cut short",
         [] { PutImageOnClipboard("image/jpeg", FileBytes(TestPicture("cut-detailed.jpg"))); },
         UnreadablePictureText(clipboard)},
        {"a PNG cut short",
         [] { PutImageOnClipboard("image/png", FileBytes(TestPicture("cut-detailed.png"))); },
         UnreadablePictureText(clipboard)},
        {"two files",
         [&] {
             PutFilesOnClipboard({bmp, bmp});
         },
         PictureExchange::SeveralFilesCopiedText(2)},
        {"a folder", [&] { PutFilesOnClipboard({folder}); }, NotAFileText(folder, "a folder")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.put();
        ModalDriver driver;
        int width = 0;
        int height = 0;
        driver.OnModalForm([&](TForm& form) {
            auto* dialog = dynamic_cast<TPictureDialog*>(&form);
            ASSERT_NE(dialog, nullptr) << "the modal form is " << form.Caption();
            width = dialog->Source().width;
            height = dialog->Source().height;
            Click(*dialog->CancelButton);
        });
        const std::vector<std::uint8_t> before = BufferCopy();
        Command([&] { units.exchange->Paste(2); });
        if (c.box.empty()) {
            ASSERT_TRUE(driver.boxes.empty()) << driver.boxes[0].text;
            ASSERT_EQ(driver.forms.size(), 1u) << "no Picture dialog";
            EXPECT_EQ(width, c.width);
            EXPECT_EQ(height, c.height);
        } else {
            EXPECT_TRUE(driver.forms.empty());
            ASSERT_EQ(driver.boxes.size(), 1u);
            EXPECT_EQ(driver.boxes[0].text, ErrorBoxText(c.box));
        }
        EXPECT_TRUE(BufferCopy() == before);
    }
}

// A drop of what is no file says what it is: a web address dragged from a
// browser, a named pipe (read, it would make the program wait for a writer).
TEST_F(IncomingPictures, DropsOfWhatIsNoFileSayWhatItIs) {
    struct Case {
        std::string dropped;
        std::string box;
    };
    std::vector<Case> cases = {
        {"https://example.org/pictures/cat.png",
         WebAddressText("https://example.org/pictures/cat.png")},
    };
#ifndef _WIN32
    const std::string fifo = dir / "pipe.png";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    cases.push_back({fifo, NotAFileText(fifo, "a named pipe")});
#endif
    const TRect& r = Form1->Image1->BoundsRect();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dropped);
        ModalDriver driver;
        const std::vector<std::uint8_t> before = BufferCopy();
        DropFiles(*Form1, {c.dropped}, r.Left + 10, r.Top + 10);
        EXPECT_TRUE(driver.forms.empty());
        ASSERT_EQ(driver.boxes.size(), 1u);
        EXPECT_EQ(driver.boxes[0].text, ErrorBoxText(c.box));
        EXPECT_TRUE(BufferCopy() == before);
    }
}

}  // namespace
