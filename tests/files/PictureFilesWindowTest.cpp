// Load BMP and Save BMP through the real window, on every system; what needs
// POSIX permissions and users is in PictureFilesWindowPosixTest.cpp.
#include "platform/BitmapFile.h"
#include "section/SectionBuffer.h"
#include "tests/files/PictureFilesWindow.h"
#include "tests/support/Entries.h"
#include "tests/support/GuiTestSupport.h"
#include "tests/support/ScriptedGBP.h"

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

using filetest::Bytes;
using picturetest::PictureFilesWindow;
using picturetest::qRgb;
using picturetest::ShadesImage;
using picturetest::Text;

constexpr char NotABitmap[] = "This is not a bitmap at all.";

// Keeps only the first size bytes. cut.bmp uses 600, which keeps the 54-byte BMP headers but drops
// most pixel rows, so the load fails while reading pixels.
Bytes Cut(Bytes bytes, std::size_t size) {
    bytes.resize(size);
    return bytes;
}

// Reads the 2-bit level stored for pixel (x, y) of a slot straight from SectionBuffer, independent
// of what the window shows.
int LevelAt(int slot, int x, int y) {
    return entries::PixelLevel(SectionBuffer + SlotOffset(slot), x, y);
}

// The bytes of a bitmap file whose headers give Width x Height; the pixels are
// those of a small picture, which is enough since size is checked first.
Bytes HeadersFor(int width, int height) {
    // Starts from a valid 96 x 77 file; only the width and height fields are rewritten.
    Bytes bytes = EncodeBitmap24(ShadesImage(96, 77));
    for (std::size_t i = 0; i < 4; ++i) {
        // Bytes 18 to 21 and 22 to 25 are the little-endian width and height of the BMP info
        // header. For a width of 9000 (0x2328), the loop writes 0x28, 0x23, 0, 0.
        bytes[18 + i] = static_cast<std::uint8_t>(width >> (8 * i));
        bytes[22 + i] = static_cast<std::uint8_t>(height >> (8 * i));
    }
    return bytes;
}

// Takes every write permission off the file (on Windows: sets its read-only
// attribute) while it lives, and gives them back so the file can be removed.
class WritesRefused {
public:
    explicit WritesRefused(std::string path) : path_(std::move(path)) {
        // Owner, group and others lose write access together, so no class of user keeps it.
        std::filesystem::permissions(path_, Writes, std::filesystem::perm_options::remove);
    }
    // Puts back owner write only. It uses the error_code overload, so a failure is ignored rather
    // than thrown from a destructor.
    ~WritesRefused() {
        std::error_code ec;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_write,
                                     std::filesystem::perm_options::add, ec);
    }
    WritesRefused(const WritesRefused&) = delete;
    WritesRefused& operator=(const WritesRefused&) = delete;

private:
    static constexpr std::filesystem::perms Writes = std::filesystem::perms::owner_write |
                                                     std::filesystem::perms::group_write |
                                                     std::filesystem::perms::others_write;
    std::string path_;
};

TEST_F(PictureFilesWindow, PaletteBitmapLoadsUnchangedAndFillsTheSlotExactly) {
    ModalDriver driver;
    // Every pixel of a 96 x 77 ShadesImage is a palette shade, so the shown picture must equal the
    // file's picture pixel for pixel.
    const TPixelBuffer image = ShadesImage(96, 77);
    Load(2, Write("shades.bmp", image), driver);
    ASSERT_TRUE(driver.boxes.empty()) << driver.boxes[0].text;
    EXPECT_TRUE(Form1->Image2->Picture().Image() == image);
    const std::uint8_t* slot = SectionBuffer + SlotOffset(2);
    // The slot starts with its three marker bytes; the pixel rows follow from byte 3.
    EXPECT_EQ(slot[0], 0x60);
    EXPECT_EQ(slot[1], 0x4D);
    EXPECT_EQ(slot[2], 0x00);
    for (int y = 0; y < 77; ++y) {
        // Each row is 24 bytes of four pixels each, with the leftmost pixel in the highest two
        // bits. Pixel 4b + k has level (4b + k + 2y) mod 4. In row 0, byte 0 holds levels 0, 1, 2,
        // 3, giving 0*64 + 1*16 + 2*4 + 3 = 27.
        for (int b = 0; b < 24; ++b) {
            int expected = 0;
            for (int k = 0; k < 4; ++k) {
                expected = expected * 4 + (4 * b + k + 2 * y) % 4;
            }
            ASSERT_EQ(slot[3 + y * 24 + b], expected) << "row " << y << " byte " << b;
        }
    }
    // Loading slot 2 enables Save BMP and validity for slot 2 alone.
    EXPECT_TRUE(Form1->Button2->Enabled());
    EXPECT_FALSE(Form1->Button1->Enabled());
    EXPECT_FALSE(Form1->Button3->Enabled());
    for (int n : {1, 3}) {
        EXPECT_FALSE(SlotIsValid(n));
    }
}

TEST_F(PictureFilesWindow, LargeBitmapKeepsItsSizeAndOnlyItsCornerIsEncoded) {
    ModalDriver driver;
    TPixelBuffer image = ShadesImage(200, 150);
    image.At(0, 0) = qRgb(0x3F, 0x3F, 0x3F);  // not a palette shade: redrawn black
    Load(1, Write("large.bmp", image), driver);
    ASSERT_TRUE(driver.boxes.empty());
    const TPixelBuffer& shown = Form1->Image1->Picture().Image();
    // The shown picture keeps its 200 x 150 size; only its top-left 96 x 77 is encoded into the
    // slot.
    ASSERT_EQ(shown.Width(), 200);
    ASSERT_EQ(shown.Height(), 150);
    EXPECT_EQ(shown.At(0, 0), qRgb(0, 0, 0));
    EXPECT_EQ(LevelAt(1, 0, 0), 0);
    // Pixel (95, 76) has level (95 + 2*76) mod 4 = 247 mod 4 = 3.
    EXPECT_EQ(LevelAt(1, 95, 76), (95 + 152) % 4);
    // Outside the encoded corner, the off-palette colour stays in the picture unchanged.
    EXPECT_EQ(shown.At(96, 0), qRgb(10, 200, 30));
    EXPECT_EQ(shown.At(199, 149), qRgb(10, 200, 30));

    const std::string saved = dir / "saved-large.bmp";
    Save(1, saved, driver);
    ASSERT_TRUE(driver.boxes.empty());
    const TPixelBuffer back = ReadBitmapFile(saved);
    EXPECT_EQ(back.Width(), 200);
    // Save BMP writes the whole shown 200 x 150 picture, with its redrawn corner pixel and its
    // untouched outside, not just the slot's 96 x 77.
    EXPECT_TRUE(back == shown);
}

TEST_F(PictureFilesWindow, SmallBitmapEncodesBlackOutsideIt) {
    ModalDriver driver;
    const TPixelBuffer white(50, 50, qRgb(255, 255, 255));
    Load(3, Write("small.bmp", white), driver);
    ASSERT_TRUE(driver.boxes.empty());
    EXPECT_EQ(Form1->Image3->Picture().Width(), 50);
    EXPECT_EQ(Form1->Image3->Picture().Height(), 50);
    for (int y = 0; y < 77; ++y) {
        for (int x = 0; x < 96; ++x) {
            // White encodes as level 3. Everything outside the 50 x 50 picture is level 0, the
            // black shade.
            ASSERT_EQ(LevelAt(3, x, y), (x < 50 && y < 50) ? 3 : 0) << x << ',' << y;
        }
    }
    // Where the picture is smaller, the window's background shows through.
    const TPixelBuffer shot = GrabClient(*Form1);
    // Both points get the same offset. One is the picture's last pixel (49, 49); the other lies 11
    // pixels beyond it on each axis, where the picture no longer covers.
    EXPECT_EQ(shot.At(8 + 49, 200 + 49), qRgb(255, 255, 255));
    EXPECT_EQ(shot.At(8 + 60, 200 + 60), qRgb(0, 128, 192));
}

TEST_F(PictureFilesWindow, RefusedFilesChangeNothing) {
    struct Case {
        const char* name;
        Bytes content;
        std::string shown;  // <path> stands for the file's full name
    } cases[] = {
        {"photo.png", EncodeBitmap24(ShadesImage(96, 77)), "Unknown picture file extension (.png)"},
        {"icon.ico", EncodeBitmap24(ShadesImage(96, 77)), "Unknown picture file extension (.ico)"},
        {"meta.WMF", EncodeBitmap24(ShadesImage(96, 77)), "Unknown picture file extension (.WMF)"},
        // A name typed without an extension is completed with ".bmp".
        {"noextension", EncodeBitmap24(ShadesImage(96, 77)), "Cannot open file <path>.bmp."},
        {"text.bmp", filetest::Bytes(std::begin(NotABitmap), std::end(NotABitmap) - 1),
         "Bitmap image is not valid."},
        {"empty.bmp", Bytes(), "Bitmap image is not valid."},
        {"cut.bmp", Cut(EncodeBitmap24(ShadesImage(96, 77)), 600), "Stream read error."},
        {"missing.bmp", Bytes(), "Cannot open file <path>."},
        // A sound bitmap beyond the size limit is not called broken; the text
        // ends in its own full stop.
        {"huge.bmp", HeadersFor(9000, 8000),
         "The bitmap is 9000 x 8000 pixels, too large to load: at most 67108864 pixels can be "
         "loaded."},
    };
    ModalDriver driver;
    // Slot 2 is loaded first, so the buffer holds more than the start-up content and a stray
    // change would show.
    Load(2, Write("before.bmp", ShadesImage(96, 77)), driver);
    ASSERT_TRUE(driver.boxes.empty());
    // Save BMP of slot 3 is switched off first, so the loop's last check catches a failed load
    // that enables it.
    Form1->SetSaveEnabled(3, false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // missing.bmp is only named, never written, so its load finds no file.
        const std::string path =
            std::string(c.name) == "missing.bmp" ? dir / c.name : WriteBytes(c.name, c.content);
        // The buffer and slot 3's picture are captured anew for each case and must be unchanged
        // after that failed load.
        const auto before = BufferCopy();
        const TPixelBuffer picture = Form1->Image3->Picture().Image();
        driver.boxes.clear();
        Load(3, path, driver);
        // Each refusal must show exactly one box.
        EXPECT_EQ(driver.boxes.size(), 1u);
        const SeenBox box = driver.boxes.empty() ? SeenBox{} : driver.boxes[0];
        std::string expected = c.shown;
        if (const auto at = expected.find("<path>"); at != std::string::npos) {
            // Six is the length of "<path>", which is replaced by the file's full name.
            expected.replace(at, 6, path);
        }
        EXPECT_EQ(box.text, expected);
        EXPECT_EQ(box.caption, "Velmoran");
        EXPECT_EQ(BufferCopy(), before);
        EXPECT_TRUE(Form1->Image3->Picture().Image() == picture);
        EXPECT_FALSE(Form1->Button3->Enabled());
    }
}

TEST_F(PictureFilesWindow, CapitalExtensionAndReadOnlyFileLoad) {
    ModalDriver driver;
    // An upper-case .BMP extension is accepted.
    const std::string upper = Write("UPPER.BMP", ShadesImage(96, 77));
    Load(1, upper, driver);
    EXPECT_TRUE(driver.boxes.empty());
    EXPECT_TRUE(SlotIsValid(1));

    // A file nobody may write is opened for reading only. (For a user whom
    // the permission bits stop: PictureFilesWindowPosixTest.cpp.)
    const std::string readOnly = Write("readonly.bmp", ShadesImage(96, 77));
    const WritesRefused refused(readOnly);
    Load(2, readOnly, driver);
    EXPECT_TRUE(driver.boxes.empty()) << driver.boxes[0].text;
    EXPECT_TRUE(SlotIsValid(2));
}

TEST_F(PictureFilesWindow, CancelChangesNothing) {
    ModalDriver driver;
    const auto before = BufferCopy();
    // Each Load BMP dialog is cancelled before its click. The fourth dialog needs Save BMP of slot
    // 2 switched on first, because it starts disabled.
    for (TButton* b : {Form1->Button7, Form1->Button8, Form1->Button9}) {
        driver.Cancel();
        Click(*b);
    }
    Form1->SetSaveEnabled(2, true);
    driver.Cancel();
    Click(*Form1->Button2);
    // Four dialogs opened and all were cancelled, so no box appears and the buffer is unchanged.
    EXPECT_EQ(driver.dialogs.size(), 4u);
    EXPECT_TRUE(driver.boxes.empty());
    EXPECT_EQ(BufferCopy(), before);
    EXPECT_FALSE(std::filesystem::exists(dir / "never.bmp"));
}

TEST_F(PictureFilesWindow, EachSaveWritesItsOwnSlotsPicture) {
    ModalDriver driver;
    // Slots 2 and 3 get single palette shades, so the three saved files differ from one another.
    const TPixelBuffer images[3] = {ShadesImage(96, 77),
                                    TPixelBuffer(96, 77, PixelFromColorValue(0x808080)),
                                    TPixelBuffer(96, 77, PixelFromColorValue(0xC0C0C0))};
    for (int n = 1; n <= 3; ++n) {
        Load(n, Write("in" + std::to_string(n) + ".bmp", images[n - 1]), driver);
    }
    for (int n = 1; n <= 3; ++n) {
        const std::string out = dir / ("out" + std::to_string(n) + ".bmp");
        Save(n, out, driver);
        // Each Save button writes its own slot's picture: slot n's file equals images[n - 1].
        EXPECT_TRUE(ReadBitmapFile(out) == images[n - 1]) << "slot " << n;
    }
    // Saving writes the picture, not the buffer: a changed buffer does not show.
    std::memset(SectionBuffer + SlotOffset(1) + 3, 0x00, SlotSize - 3);
    const std::string again = dir / "again.bmp";
    Save(1, again, driver);
    EXPECT_TRUE(ReadBitmapFile(again) == images[0]);
    EXPECT_TRUE(driver.boxes.empty());
}

TEST_F(PictureFilesWindow, SaveReplacesWithoutAskingAndReportsCreateFailures) {
    ModalDriver driver;
    Load(1, Write("in.bmp", ShadesImage(96, 77)), driver);
    // The old content is not a bitmap. Save replaces it without asking, and the file then reads
    // back as the picture.
    const std::string existing = WriteBytes("existing.bmp", Text("old content"));
    Save(1, existing, driver);
    EXPECT_TRUE(driver.boxes.empty());
    EXPECT_TRUE(ReadBitmapFile(existing) == ShadesImage(96, 77));

    // A folder three levels deep that does not exist, so the file cannot be created.
    const std::string missingFolder =
        dir / (std::filesystem::path("no") / "such" / "folder" / "out.bmp").string();
    // Refused even to a process that could override the permission bits.
    const std::string readOnly = WriteBytes("readonly.bmp", Text("keep me"));
    const WritesRefused refused(readOnly);
    // Each target gives exactly one box naming the target's full path. The read-only file keeps
    // its old bytes afterwards.
    for (const std::string& target : {missingFolder, readOnly}) {
        driver.boxes.clear();
        Save(1, target, driver);
        ASSERT_EQ(driver.boxes.size(), 1u) << target;
        EXPECT_EQ(driver.boxes[0].text, "Cannot create file " + target + ".");
    }
    EXPECT_EQ(filetest::ReadFile(readOnly), Text("keep me"));
}

TEST_F(PictureFilesWindow, DialogsAsSetUpAndRememberingTheirLastFile) {
    ModalDriver driver;
    const std::string first = Write("first.bmp", ShadesImage(96, 77));
    Load(1, first, driver);
    EXPECT_TRUE(Form1->Button1->Enabled());
    // The name has no extension, so the save completes it with ".bmp".
    Save(1, dir / "typed-without-extension", driver);
    EXPECT_TRUE(std::filesystem::exists(dir / "typed-without-extension.bmp"));
    EXPECT_TRUE(ReadBitmapFile(dir / "typed-without-extension.bmp") == ShadesImage(96, 77));

    // The cancelled dialogs 2 and 3 show which file each dialog offers next. The load dialog,
    // opened for slot 2, offers the file last loaded into slot 1. The save dialog offers the
    // completed name last saved.
    driver.Cancel();
    Click(*Form1->Button8);
    driver.Cancel();
    Click(*Form1->Button1);
    EXPECT_TRUE(driver.boxes.empty());
    ASSERT_EQ(driver.dialogs.size(), 4u);
    EXPECT_EQ(driver.dialogs[2].selectedFile, first);
    EXPECT_EQ(driver.dialogs[3].selectedFile, dir / "typed-without-extension.bmp");

    // The load dialog has two filters with the same pattern. Filter() gives them as
    // description|pattern pairs joined by bars.
    const SeenDialog& open = driver.dialogs[0];
    EXPECT_EQ(open.title, "Load picture");
    EXPECT_TRUE(open.hasPreview);
    EXPECT_EQ(open.defaultExt, "bmp");
    EXPECT_EQ(open.filters, (std::vector<std::string>{"All (*.bmp)", "Bitmaps (*.bmp)"}));
    EXPECT_EQ(open.selectedFilter, "All (*.bmp)");
    EXPECT_FALSE(open.acceptsSave);
    EXPECT_EQ(Form1->openpic->Filter(), "All (*.bmp)|*.bmp|Bitmaps (*.bmp)|*.bmp");
    const SeenDialog& save = driver.dialogs[1];
    EXPECT_EQ(save.title, "Save file");
    EXPECT_TRUE(save.hasPreview);
    // The save dialog does not ask before replacing a file, which
    // SaveReplacesWithoutAskingAndReportsCreateFailures depends on.
    EXPECT_FALSE(save.confirmOverwrite);
    EXPECT_TRUE(save.acceptsSave);
    EXPECT_EQ(save.defaultExt, "bmp");
    EXPECT_EQ(save.filters, (std::vector<std::string>{"Bitmaps (*.bmp)"}));
    EXPECT_EQ(Form1->savepicdlg->Filter(), "Bitmaps (*.bmp)|*.bmp");
}

TEST_F(PictureFilesWindow, SaveBmpEnabledStateFollowsItsEvents) {
    ModalDriver driver;
    const std::string bmp = Write("pic.bmp", ShadesImage(96, 77));
    // Steps run in order, each on the state the earlier ones left. enabled lists the expected Save
    // BMP switches of slots 1 to 3 after the step.
    struct Step {
        const char* event;
        std::function<void()> run;
        bool enabled[3];
    } steps[] = {
        {"start-up", [] {}, {false, false, false}},
        {"Load BMP into slot 2", [&] { Load(2, bmp, driver); }, {false, true, false}},
        {"Clear slot 2", [&] { Click(*Form1->Button5); }, {false, false, false}},
        {"Load BMP into slot 3", [&] { Load(3, bmp, driver); }, {false, false, true}},
        {"download of an entry whose slots are all invalid",
         [&] {
             // The scripted download returns twenty zero bytes.
             ScriptedGBP::script.readBytes.assign(20, 0);
             Click(*Form1->Button11);
         },
         {true, true, true}},
        {"Clear slot 1 (blank after the download)",
         [&] { Click(*Form1->Button4); },
         {false, true, true}},
        {"failed Load BMP", [&] { Load(1, dir / "missing.bmp", driver); }, {false, true, true}},
        {"failed download (open refused)",
         [&] {
             // initResult 0 makes the scripted open fail. It stays 0 until the upload step sets it
             // back to 1.
             ScriptedGBP::script.initResult = 0;
             Click(*Form1->Button11);
         },
         {false, true, true}},
        {"upload",
         [&] {
             ScriptedGBP::script.initResult = 1;
             Click(*Form1->Button12);
         },
         {false, true, true}},
    };
    // A failure names the step after which a switch differs.
    for (const Step& s : steps) {
        s.run();
        EXPECT_EQ(Form1->Button1->Enabled(), s.enabled[0]) << "after " << s.event;
        EXPECT_EQ(Form1->Button2->Enabled(), s.enabled[1]) << "after " << s.event;
        EXPECT_EQ(Form1->Button3->Enabled(), s.enabled[2]) << "after " << s.event;
    }
}

}  // namespace
