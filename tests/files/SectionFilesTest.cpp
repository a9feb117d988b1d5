/*
 * Tests Save section and Load section against a window double and the shared SectionBuffer. The
 * fixture restores the start-up buffer before each test, and ShowAPicture puts a picture into slot
 * 2 so a failed command has something to spoil. State captures the buffer, the three picture
 * surfaces and the three Save BMP switches, so one comparison shows whether a command changed
 * anything. Cases that limit file size or descriptors, kill the process or drop privileges run in
 * a child through RunInChild, which hands back the child's text for the parent to check.
 */
#include "files/SectionFiles.h"
#include "platform/FileRoutines.h"
#include "section/SectionBuffer.h"
#include "section/SlotCodec.h"
#include "tests/support/Entries.h"
#include "tests/support/FileTestSupport.h"
#include "tests/support/MemorySurface.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

using namespace filetest;

namespace {

// A SectionSize image of BlankByte with StartupHeader over its first bytes. A save right after
// start-up must write exactly this.
Bytes StartUpImage() {
    Bytes b(SectionSize, BlankByte);
    std::copy(StartupHeader.begin(), StartupHeader.end(), b.begin());
    return b;
}

// What a command may change: the buffer, the three pictures and the three
// Save BMP switches.
struct State {
    Bytes buffer;
    std::array<std::vector<TColor>, 3> pictures;
    std::array<bool, 3> saveEnabled{};
    bool operator==(const State&) const = default;
};

// Pixels are appended row by row for each surface, so two captures compare equal only if every
// pixel matches. The defaulted operator== compares all three members.
State Capture(const WindowDouble& window) {
    State s;
    s.buffer.assign(SectionBuffer, SectionBuffer + SectionSize);
    for (int n = 0; n < 3; ++n) {
        const MemorySurface& surface = window.surfaces[static_cast<std::size_t>(n)];
        for (int y = 0; y < surface.Height(); ++y) {
            for (int x = 0; x < surface.Width(); ++x) {
                s.pictures[static_cast<std::size_t>(n)].push_back(surface.Pixel(x, y));
            }
        }
    }
    s.saveEnabled = window.saveEnabled;
    return s;
}

// The picture a slot of Buffer shows: its pixels in the palette shades.
std::vector<TColor> DrawnPicture(const Bytes& buffer, int slot) {
    // Each pixel's level from the slot's bytes maps through entries::LevelColor, row by row as in
    // Capture, so the result compares directly with a captured picture.
    std::vector<TColor> picture;
    for (int y = 0; y < SlotHeight; ++y) {
        for (int x = 0; x < SlotWidth; ++x) {
            picture.push_back(static_cast<TColor>(
                entries::LevelColor[entries::PixelLevel(buffer.data() + SlotOffset(slot), x, y)]));
        }
    }
    return picture;
}

// A file image with the markers of the given slots in place and pixel bytes
// that differ from slot to slot and row to row.
Bytes SectionImage(std::size_t size, std::initializer_list<int> validSlots) {
    // A slot's markers are written only if its third marker byte lies inside size. With a size of
    // 255 only slot 1 is marked; the other slots stay plain pattern.
    Bytes b = Pattern(size, 11);
    for (int slot : validSlots) {
        if (SlotOffset(slot) + 2 < size) {
            entries::MarkSlot(b.data(), slot);
        }
    }
    return b;
}

class SectionFiles : public ::testing::Test {
protected:
    // The state right after start-up.
    void SetUp() override {
        // Also called from inside tests to return to the start-up state between cases.
        InitSectionBuffer();
        for (int n = 1; n <= 3; ++n) {
            StoreSlot(n, true);
        }
    }

    // Something on screen that a failed load must leave alone: a picture put
    // into slot 2 as Load BMP does it.
    void ShowAPicture() {
        MemorySurface& s = window.surfaces[1];
        for (int y = 0; y < s.Height(); ++y) {
            for (int x = 0; x < s.Width(); ++x) {
                // The level (3x + 5y) mod 4 times 0x404040 gives 0, 0x404040, 0x808080 or
                // 0xC0C0C0. For (1, 0) the level is 3, so the pixel is 0xC0C0C0.
                s.SetPixel(x, y, (x * 3 + y * 5) % 4 * 0x404040);
            }
        }
        // Load BMP also enables that slot's Save BMP and stores the slot with false, so both are
        // done here.
        window.saveEnabled[1] = true;
        StoreSlot(2, false);
    }

    WindowDouble window;
    TempFolder dir;
};

// --- Save section ------------------------------------------------------------

TEST_F(SectionFiles, SaveAfterStartUpWritesTheStartUpImage) {
    SaveSectionFile(dir / "16-04.sec");
    EXPECT_EQ(ReadFile(dir / "16-04.sec"), StartUpImage());
}

TEST_F(SectionFiles, SaveReplacesAnExistingFileKeepingModeAndLinks) {
    ShowAPicture();
    const Bytes expected(SectionBuffer, SectionBuffer + SectionSize);
    // 9000 bytes is longer than a section file, so a save that only overwrote the start would
    // leave a tail.
    WriteFile(dir / "old.sec", Pattern(9000));
    ::chmod((dir / "old.sec").c_str(), 0640);
    ASSERT_EQ(::symlink("old.sec", (dir / "link.sec").c_str()), 0);

    // The save must keep mode 0640 rather than give the file a new mode.
    SaveSectionFile(dir / "old.sec");
    EXPECT_EQ(ReadFile(dir / "old.sec"), expected);
    EXPECT_EQ(ModeOf(dir / "old.sec"), 0640u);

    WriteFile(dir / "old.sec", Pattern(100));
    // Saving through link.sec writes into old.sec and leaves the link a link. Entries then shows
    // that no temporary or extra file remains.
    SaveSectionFile(dir / "link.sec");
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.sec"));
    EXPECT_EQ(std::filesystem::read_symlink(dir / "link.sec"), "old.sec");
    EXPECT_EQ(ReadFile(dir / "old.sec"), expected);
    EXPECT_EQ(ModeOf(dir / "old.sec"), 0640u);
    EXPECT_EQ(dir.Entries(), (std::set<std::string>{"old.sec", "link.sec"}));
}

TEST_F(SectionFiles, AFailedSaveKeepsTheOldFile) {
    struct Case {
        const char* what;
        std::string name;
        mode_t mode;                  // of the existing old.sec
        std::function<void()> limit;  // applied in the child first
        std::string text;
    };
    const Case cases[] = {
        {"missing folder", "nofolder/16-04.sec", 0644, {}, "Invalid filename"},
        {"read-only file", "old.sec", 0444, {}, "File access denied"},
        {"full disk", "old.sec", 0644, [] { LimitFileSize(2000); }, "Disk full"},
    };
    // 7000 bytes is more than a section file, so a partly written save would show in the content.
    const Bytes old = Pattern(7000);
    for (const Case& c : cases) {
        // Each case rewrites the file and gives it the case's mode. The chmod back to 0644 at the
        // end lets the next case overwrite it after the 0444 case.
        WriteFile(dir / "old.sec", old);
        ::chmod((dir / "old.sec").c_str(), c.mode);
        const std::set<std::string> before = dir.Entries();
        // Each case runs in a child, so LimitFileSize applies only there. The child returns the
        // error text; the parent then checks the old content, mode and folder entries.
        const ChildResult r = RunInChild([&] {
            if (c.limit) {
                c.limit();
            }
            return ErrorMessage([&] { SaveSectionFile(dir / c.name); });
        });
        EXPECT_EQ(r.output, c.text) << c.what;
        EXPECT_EQ(ReadFile(dir / "old.sec"), old) << c.what;
        EXPECT_EQ(ModeOf(dir / "old.sec"), c.mode) << c.what;
        EXPECT_EQ(dir.Entries(), before) << c.what;
        ::chmod((dir / "old.sec").c_str(), 0644);
    }
}

TEST_F(SectionFiles, ASaveKilledBeforeTheRenameLeavesTheOldFileByteForByte) {
    const Bytes old = Pattern(5565, 77);
    WriteFile(dir / "16-04.sec", old);
    // KillAtRename ends the child at the save's rename, so r.exited is false. The file must still
    // hold the old 5565 bytes.
    const ChildResult r = RunInChild([&] {
        KillAtRename();
        SaveSectionFile(dir / "16-04.sec");
        return std::string("saved");
    });
    EXPECT_FALSE(r.exited) << r.output;
    EXPECT_EQ(ReadFile(dir / "16-04.sec"), old);
}

// --- Load section ------------------------------------------------------------

TEST_F(SectionFiles, SaveThenLoadGivesBackTheSameBufferAndPictures) {
    ShowAPicture();
    // Slot 1 valid with pixel bytes straight from a file pattern, slot 3 blank.
    const Bytes image = SectionImage(SectionSize, {1});
    // Copies all of slot 1, markers included, then draws it and enables its Save BMP as a load
    // would.
    std::memcpy(SectionBuffer + SlotOffset(1), image.data() + SlotOffset(1), SlotSize);
    DrawSlot(1);
    window.saveEnabled[0] = true;
    const State saved = Capture(window);

    SaveSectionFile(dir / "trip.sec");
    // The start-up state must differ from the saved one; otherwise the final comparison would
    // prove nothing.
    SetUp();
    ASSERT_NE(Capture(window), saved);
    LoadSectionFile(dir / "trip.sec");
    EXPECT_TRUE(Capture(window) == saved);
    // Slot 3 stayed blank, so its switch comes back off.
    EXPECT_EQ(window.saveEnabled, (std::array<bool, 3>{true, true, false}));
}

TEST_F(SectionFiles, LoadFillsFromByteZeroRepairsAndDraws) {
    struct Case {
        const char* what;
        Bytes file;
    };
    Bytes wrongMarker = SectionImage(SectionSize, {1, 2, 3});
    // A full file whose third marker byte in slot 2 is 0x01.
    wrongMarker[SlotOffset(2) + 2] = 0x01;
    const Case cases[] = {
        {"empty file", {}},
        {"1863 bytes, slot 1 markers", SectionImage(1863, {1})},
        {"255 bytes, slot 1 markers", SectionImage(255, {1})},
        {"whole file, all valid", SectionImage(SectionSize, {1, 2, 3})},
        {"whole file, slot 2 marked 60 4D 01", wrongMarker},
        {"whole file, no markers", SectionImage(SectionSize, {})},
    };
    for (const Case& c : cases) {
        SetUp();
        ShowAPicture();
        // Only slot 2's switch is on, so every switch's final value must come from the load
        // itself.
        window.saveEnabled = {false, true, false};
        WriteFile(dir / "in.sec", c.file);
        LoadSectionFile(dir / "in.sec");

        // The expected buffer and validity come from entries::Repaired and
        // entries::HasValidMarkers. Invalid slots must show all white, and valid ones their
        // levels' colours.
        const Bytes expected = entries::Repaired(c.file);
        std::array<bool, 3> valid{};
        for (int n = 1; n <= 3; ++n) {
            valid[n - 1] = entries::HasValidMarkers(expected.data() + SlotOffset(n));
        }
        const State s = Capture(window);
        EXPECT_EQ(s.buffer, expected) << c.what;
        EXPECT_EQ(s.saveEnabled, valid) << c.what;
        for (int n = 1; n <= 3; ++n) {
            const std::vector<TColor> picture =
                valid[n - 1] ? DrawnPicture(expected, n) : std::vector<TColor>(96 * 77, clWhite);
            EXPECT_TRUE(s.pictures[n - 1] == picture) << c.what << ", picture " << n;
        }
    }
}

TEST_F(SectionFiles, AnEmptyFileGivesTwelveZerosAndThreeBlankSlots) {
    ShowAPicture();
    // Even the picture and the switch that ShowAPicture set are cleared.
    WriteFile(dir / "empty.sec", {});
    LoadSectionFile(dir / "empty.sec");
    Bytes expected(SectionSize, 0xFF);
    std::fill_n(expected.begin(), 12, 0x00);
    EXPECT_EQ(Capture(window).buffer, expected);
    for (const MemorySurface& s : window.surfaces) {
        EXPECT_TRUE(s.AllAre(clWhite));
    }
    EXPECT_EQ(window.saveEnabled, (std::array<bool, 3>{false, false, false}));
}

TEST_F(SectionFiles, AFileCutShortInSlot1ShowsItsRowsThenBlack) {
    const Bytes file = SectionImage(255, {1});  // markers, then 240 bytes = rows 0 to 9
    WriteFile(dir / "short.sec", file);
    LoadSectionFile(dir / "short.sec");
    const MemorySurface& s = window.surfaces[0];
    for (int y = 0; y < 77; ++y) {
        for (int x = 0; x < 96; ++x) {
            // Rows 0 to 9 come from the file; the missing rows draw as level 0.
            const int level = y < 10 ? entries::PixelLevel(file.data() + SlotOffset(1), x, y) : 0;
            ASSERT_EQ(s.Pixel(x, y), static_cast<TColor>(entries::LevelColor[level]))
                << "pixel " << x << "," << y;
        }
    }
    EXPECT_TRUE(window.surfaces[1].AllAre(clWhite));
    EXPECT_TRUE(window.surfaces[2].AllAre(clWhite));
    EXPECT_EQ(window.saveEnabled, (std::array<bool, 3>{true, false, false}));
}

TEST_F(SectionFiles, AFailedLoadChangesNothing) {
    // 5566 is one byte over a section file, the shortest file that is too long.
    WriteFile(dir / "long.sec", SectionImage(5566, {1, 2, 3}));
    WriteFile(dir / "huge.sec", Pattern(100000));
    ::mkdir((dir / "folder.sec").c_str(), 0755);
    WriteFile(dir / "fine.sec", SectionImage(SectionSize, {1, 2, 3}));
    struct Case {
        std::string name;
        std::string text;
        bool noDescriptors;  // in a child without free file descriptors
    } cases[] = {
        {"long.sec", "The file is 5566 bytes long; a section file holds at most 5565 bytes.",
         false},
        {"huge.sec", "The file is 100000 bytes long; a section file holds at most 5565 bytes.",
         false},
        {"absent.sec", "File not found", false},
        {"nofolder/16-04.sec", "Invalid filename", false},
        {"folder.sec", "File access denied", false},
        {"fine.sec", "Too many open files", true},
    };
    ShowAPicture();
    window.saveEnabled = {true, false, true};
    const State before = Capture(window);
    for (const Case& c : cases) {
        // The child appends " (and the state changed)" when the capture differs. One string
        // comparison then checks both the message and that nothing changed.
        const ChildResult r = RunInChild([&] {
            const auto step = [&] { LoadSectionFile(dir / c.name); };
            const std::string text =
                c.noDescriptors ? ErrorMessageWithoutFreeDescriptors(step) : ErrorMessage(step);
            return text + (Capture(window) == before ? "" : " (and the state changed)");
        });
        EXPECT_EQ(r.output, c.text) << c.name;
    }
    // The refusals in this process too, so nothing is hidden by the fork.
    EXPECT_EQ(ErrorMessage([&] { LoadSectionFile(dir / "absent.sec"); }), "File not found");
    EXPECT_EQ(ErrorMessage([&] { LoadSectionFile(dir / "long.sec"); }),
              "The file is 5566 bytes long; a section file holds at most 5565 bytes.");
    EXPECT_TRUE(Capture(window) == before);
}

// A name typed in the dialog may be anything: what is no regular file is
// refused before it is opened, as a save refuses it, and nothing changes. A
// named pipe without a writer would hold a plain open; read without waiting it
// and the devices would wipe the buffer as an empty or endless file.
TEST_F(SectionFiles, ALoadOfWhatIsNoRegularFileIsRefusedAndChangesNothing) {
    // A named pipe with no writer, the zero device and a symlink to the random device; none of
    // them is a regular file.
    ASSERT_EQ(::mkfifo((dir / "16-04.sec").c_str(), 0644), 0);
    ASSERT_EQ(::symlink("/dev/urandom", (dir / "random.sec").c_str()), 0);
    ShowAPicture();
    window.saveEnabled = {true, true, false};
    const State before = Capture(window);
    for (const std::string& name :
         {dir / "16-04.sec", std::string("/dev/zero"), dir / "random.sec"}) {
        const ChildResult r = RunInChild([&] {
            ::alarm(5);  // a load that waits is ended, and fails the case
            const std::string text = ErrorMessage([&] { LoadSectionFile(name); });
            return text + (Capture(window) == before ? "" : " (and the state changed)");
        });
        EXPECT_EQ(r.output, "File access denied") << name;
    }
}

TEST_F(SectionFiles, AReadOnlyFileLoads) {
    SKIP_UNLESS_AVAILABLE(UnprivilegedUserLack());
    const Bytes file = SectionImage(SectionSize, {1, 3});
    WriteFile(dir / "ro.sec", file);
    ::chmod((dir / "ro.sec").c_str(), 0444);
    ::chmod(dir.path().c_str(), 0755);
    // The folder is made traversable and the file read-only. The child drops the override power
    // first, so the load must succeed with read access alone.
    const ChildResult r = RunInChild([&] {
        // Without the power to override permissions, as a plain user has it.
        BecomeUnprivileged();
        LoadSectionFile(dir / "ro.sec");
        // 1863 bytes are the 12 header bytes plus slot 1's 3 marker bytes and 77 rows of 24. Slot
        // 2 is unmarked because SectionImage marked only slots 1 and 3.
        return std::string(SlotIsValid(1) && !SlotIsValid(2) && SlotIsValid(3) &&
                                   std::equal(file.begin(), file.begin() + 1863, SectionBuffer)
                               ? "loaded"
                               : "wrong content");
    });
    EXPECT_EQ(r.output, "loaded");
}

// The codec's error stops the load at the slot it cannot draw; the slots shown
// before it have their Save BMP enabled.
TEST_F(SectionFiles, APictureWithoutBitmapStopsTheLoadAtItsSlot) {
    WriteFile(dir / "all.sec", SectionImage(SectionSize, {1, 2, 3}));
    // notBitmap[1] makes slot 2's surface refuse to be drawn.
    window.notBitmap[1] = true;
    EXPECT_EQ(ErrorMessage([&] { LoadSectionFile(dir / "all.sec"); }),
              "Can only modify an image if it contains a bitmap");
    // Slot 1 was drawn before the error, so its switch is on; slots 2 and 3 stay off.
    EXPECT_EQ(window.saveEnabled, (std::array<bool, 3>{true, false, false}));
    const Bytes file = SectionImage(SectionSize, {1, 2, 3});
    EXPECT_TRUE(window.surfaces[0].Pixel(5, 5) == DrawnPicture(file, 1)[5 * 96 + 5]);
    // The load never reaches slot 3, so its surface keeps its white.
    EXPECT_TRUE(window.surfaces[2].AllAre(clWhite));
}

}  // namespace
