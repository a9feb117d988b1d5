/*
 * Checks the slot codec, which moves pictures between a window's three 96 by 77 surfaces and the
 * slots of SectionBuffer at two bits per pixel. StoreSlot quantises a surface into a slot or
 * blanks it. DrawSlot paints a valid slot back. StoreSlotLevels and ReadSlotLevels work on arrays
 * of levels, and RepairSlots blanks the invalid slots. Every operation acts on the newest live
 * WindowDouble; the tests set and read its surfaces, saveEnabled flags, request counters and
 * notBitmap switches, with slot n at index n - 1.
 */
#include "section/SectionBuffer.h"
#include "section/SlotCodec.h"
#include "tests/support/ByteChecks.h"
#include "tests/support/Entries.h"
#include "tests/support/MemorySurface.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <stdexcept>
#include <vector>

namespace {

// Start of slot n: its three marker bytes come first, and the packed pixels follow at
// SlotPixelOffset.
std::uint8_t* Slot(int n) {
    return SectionBuffer + SlotOffset(n);
}
std::uint8_t* Pixels(int n) {
    return Slot(n) + SlotPixelOffset;
}

// Copies the whole buffer, header included, so a comparison also catches writes outside the slot
// under test.
std::vector<std::uint8_t> Snapshot() {
    return {SectionBuffer, SectionBuffer + SectionSize};
}

class Codec : public ::testing::Test {
protected:
    // The header as InitSectionBuffer writes it, then 0xFF over all three slots, the byte blanking
    // writes, so each slot starts blank and invalid.
    void SetUp() override {
        InitSectionBuffer();
        std::memset(SectionBuffer + 12, 0xFF, SectionSize - 12);
    }
    // Alive for the whole test, so it is the window that every codec call in the fixture's tests
    // uses.
    WindowDouble window;
};

// Thresholds lie between 0x40403F and 0x404040, 0xB0B0AF and 0xB0B0B0, and 0xD0D0CF and 0xD0D0D0,
// compared on the whole colour as one signed integer: 0xFF0000 is above 0xD0D0D0 and gives 3,
// 0x00FFFF is below 0x404040 and gives 0, and -1 and 0x80000000 are negative and give 0.
TEST(Quantisation, ThresholdsCompareTheSignedColourValue) {
    struct Case {
        TColor colour;
        int level;
    } cases[] = {
        {0x000000, 0},   {0x3F3F3F, 0},
        {0x40403F, 0},   {0x404040, 1},
        {0x404041, 1},   {0x808080, 1},
        {0xAFAFAF, 1},   {0xB0B0AF, 1},
        {0xB0B0B0, 2},   {0xC0C0C0, 2},
        {0xCFCFCF, 2},   {0xD0D0CF, 2},
        {0xD0D0D0, 3},   {0xFFFFFF, 3},
        {0xFF0000, 3},                   // pure blue
        {0xD00000, 2},   {0x0000FF, 0},  // red
        {0x00FF00, 0},                   // green
        {0x00FFFF, 0},                   // yellow
        {-1, 0},                         // the invalid colour
        {0x7FFFFFFF, 3}, {static_cast<TColor>(0x80000000u), 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ColorToLevel(c.colour), c.level) << std::hex << "colour 0x" << c.colour;
    }
    // The palette must equal the test entries' colours, and each of its colours must quantise back
    // to its own level, or drawing and then storing would change the bytes.
    for (int level = 0; level < 4; ++level) {
        const auto colour = static_cast<TColor>(entries::LevelColor[level]);
        EXPECT_EQ(SlotPalette[level], colour) << "palette entry " << level;
        EXPECT_EQ(ColorToLevel(colour), level) << "palette entry " << level;
    }
}

// A uniform colour repeats one level in all four 2-bit fields of every byte: level 1 gives
// 01010101 = 0x55, level 2 gives 0xAA, level 3 gives 0xFF.
TEST_F(Codec, UniformPictureEncodesToTheExpectedByte) {
    struct Case {
        TColor colour;
        std::uint8_t byte;
    } cases[] = {{0x3F3F3F, 0x00}, {0x404040, 0x55}, {0xAFAFAF, 0x55}, {0xB0B0B0, 0xAA},
                 {0xCFCFCF, 0xAA}, {0xD0D0D0, 0xFF}, {0xFFFFFF, 0xFF}, {0xFF0000, 0xFF}};
    for (const Case& c : cases) {
        window.surfaces[1].Fill(c.colour);
        StoreSlot(2, false);
        // Only the pixel bytes are compared, 77 rows of SlotRowBytes each; the markers are left
        // out.
        const std::vector<std::uint8_t> pixels(Pixels(2), Pixels(2) + SlotHeight * SlotRowBytes);
        EXPECT_TRUE(SameBytes(pixels, std::vector<std::uint8_t>(pixels.size(), c.byte)))
            << std::hex << "colour 0x" << c.colour;
    }
}

// Pixels 0 to 3 of row 0 have levels 0, 1, 2, 3, packed leftmost first as 00 01 10 11 = 0x1B.
// Encoding also writes the markers 0x60 0x4D 0x00 in front of them.
TEST_F(Codec, PacksLeftmostPixelIntoTheHighBits) {
    MemorySurface& s = window.surfaces[0];
    s.Fill(clBlack);
    s.SetPixel(1, 0, 0x808080);
    s.SetPixel(2, 0, 0xC0C0C0);
    s.SetPixel(3, 0, 0xFFFFFF);
    StoreSlot(1, false);
    EXPECT_EQ(Slot(1)[0], 0x60);
    EXPECT_EQ(Slot(1)[1], 0x4D);
    EXPECT_EQ(Slot(1)[2], 0x00);
    EXPECT_EQ(Slot(1)[3], 0x1B);
    EXPECT_EQ(Slot(1)[4], 0x00);
}

// A white pixel at (0,0) is level 3 in the top two bits of the first pixel byte, 0xC0; a white
// pixel at (95,76) is level 3 in the bottom two bits of the slot's last byte, 0x03.
TEST_F(Codec, FirstAndLastPixelOfEachSlotLandAtTheirBytes) {
    for (int n = 1; n <= 3; ++n) {
        MemorySurface& s = window.surfaces[n - 1];
        s.Fill(clBlack);
        s.SetPixel(0, 0, clWhite);
        s.SetPixel(95, 76, clWhite);
        StoreSlot(n, false);
        const size_t first = SlotOffset(n) + 3, last = SlotOffset(n) + SlotSize - 1;
        EXPECT_EQ(SectionBuffer[first], 0xC0) << "slot " << n << " byte " << first;
        EXPECT_EQ(SectionBuffer[last], 0x03) << "slot " << n << " byte " << last;
    }
    // Slot 2's first pixel byte is 1863 + 3, and slot 3's last byte is the buffer's last, 5564.
    EXPECT_EQ(SlotOffset(2) + 3, 1866u);
    EXPECT_EQ(SlotOffset(3) + SlotSize - 1, 5564u);
}

// Random pixel bytes under valid markers must come back unchanged after a draw and a re-encode, so
// DrawSlot has to paint every pixel in a colour that quantises back to its level.
TEST_F(Codec, DrawThenEncodeReproducesAnyValidSlot) {
    std::mt19937 rng(20261211);
    for (int round = 0; round < 20; ++round) {
        const int n = 1 + round % 3;
        entries::MarkSlot(SectionBuffer, n);
        for (int i = 0; i < SlotHeight * SlotRowBytes; ++i) {
            Pixels(n)[i] = static_cast<std::uint8_t>(rng());
        }
        const auto before = Snapshot();
        window.surfaces[n - 1] = MemorySurface(96, 77, 0x00FF00);
        DrawSlot(n);
        for (int y = 0; y < 77; ++y) {
            for (int x = 0; x < 96; ++x) {
                const int level = entries::PixelLevel(Slot(n), x, y);
                ASSERT_EQ(window.surfaces[n - 1].Pixel(x, y),
                          static_cast<TColor>(entries::LevelColor[level]))
                    << "round " << round << " pixel " << x << ',' << y;
            }
        }
        StoreSlot(n, false);
        ASSERT_EQ(Snapshot(), before) << "round " << round << " slot " << n;
    }
}

TEST_F(Codec, LevelsGoInAndComeBackAsTheirPictureWould) {
    // Levels stored straight give the bytes that the same levels, drawn in
    // the palette and stored as a picture, give; they read back unchanged and
    // the picture shows them. Levels above 3 count modulo 4.
    std::mt19937 rng(20261214);
    for (int n = 1; n <= 3; ++n) {
        SlotLevels levels{};
        for (auto& level : levels) {
            level = static_cast<std::uint8_t>(rng() % 4);
        }
        for (int y = 0; y < SlotHeight; ++y) {
            for (int x = 0; x < SlotWidth; ++x) {
                window.surfaces[n - 1].SetPixel(
                    x, y, SlotPalette[levels[static_cast<std::size_t>(y * SlotWidth + x)]]);
            }
        }
        StoreSlot(n, false);
        const auto viaPicture = Snapshot();
        // The slot is blanked and the surface turned green first, so the checks below see bytes
        // and a picture that StoreSlotLevels wrote itself.
        std::memset(Slot(n), BlankByte, SlotSize);
        window.surfaces[n - 1].Fill(0x00FF00);
        SlotLevels wrapped = levels;
        // The first level plus 4 must encode as the level itself, since levels count modulo 4.
        wrapped[0] = static_cast<std::uint8_t>(wrapped[0] + 4);
        StoreSlotLevels(n, wrapped);
        EXPECT_EQ(Snapshot(), viaPicture) << "slot " << n;
        EXPECT_EQ(ReadSlotLevels(n), levels) << "slot " << n;
        EXPECT_EQ(window.surfaces[n - 1].Pixel(95, 76), SlotPalette[levels.back()]) << "slot " << n;
    }
    // A blank slot reads white; a slot that is not one is refused.
    std::memset(Slot(2), BlankByte, SlotSize);
    // A blank slot's 0xFF bytes hold level 3 in every field.
    SlotLevels white;
    white.fill(3);
    EXPECT_EQ(ReadSlotLevels(2), white);
    // There is no slot 4.
    EXPECT_THROW(ReadSlotLevels(4), std::logic_error);
}

// A 50 by 50 surface gives its levels where it has pixels and level 0 beyond them, and it is not
// resized to 96 by 77.
TEST_F(Codec, SmallBitmapEncodesBlackOutsideAndKeepsItsSize) {
    window.surfaces[2] = MemorySurface(50, 50, clWhite);
    StoreSlot(3, false);
    for (int y = 0; y < 77; ++y) {
        for (int x = 0; x < 96; ++x) {
            ASSERT_EQ(entries::PixelLevel(Slot(3), x, y), (x < 50 && y < 50) ? 3 : 0)
                << "pixel " << x << ',' << y;
        }
    }
    EXPECT_EQ(window.surfaces[2].Width(), 50);
    EXPECT_EQ(window.surfaces[2].Height(), 50);
    EXPECT_TRUE(window.surfaces[2].AllAre(clWhite));
}

// Yellow quantises to level 0, so the part that is redrawn turns clBlack; pixels outside the
// top-left 96 by 77 keep their yellow, so the surface is neither cleared nor resized.
TEST_F(Codec, LargeBitmapOnlyTopLeftIsRedrawn) {
    window.surfaces[0] = MemorySurface(200, 150, 0x00FFFF);  // yellow: level 0
    StoreSlot(1, false);
    EXPECT_EQ(window.surfaces[0].Pixel(95, 76), clBlack);
    EXPECT_EQ(window.surfaces[0].Pixel(96, 76), 0x00FFFF);
    EXPECT_EQ(window.surfaces[0].Pixel(95, 77), 0x00FFFF);
    EXPECT_EQ(window.surfaces[0].Pixel(199, 149), 0x00FFFF);
}

// Blanking whitens the whole surface at its own size, clears only slot 2's save flag, and writes
// 0xFF over slot 2 alone, replacing the 0x12 bytes.
TEST_F(Codec, BlankWhitensTheWholeBitmapAndDisablesSave) {
    window.surfaces[1] = MemorySurface(200, 150, 0x336699);
    window.surfaces[1].SetPenColor(clBlack);
    std::memset(Slot(2), 0x12, SlotSize);
    const auto before = Snapshot();
    StoreSlot(2, true);
    EXPECT_TRUE(window.surfaces[1].AllAre(clWhite));
    EXPECT_EQ(window.surfaces[1].Width(), 200);
    EXPECT_EQ(window.surfaces[1].Height(), 150);
    EXPECT_FALSE(window.saveEnabled[1]);
    EXPECT_TRUE(window.saveEnabled[0]);
    EXPECT_TRUE(window.saveEnabled[2]);
    const auto after = Snapshot();
    for (size_t i = 0; i < SectionSize; ++i) {
        const bool inSlot2 = i >= SlotOffset(2) && i < SlotOffset(2) + SlotSize;
        ASSERT_EQ(after[i], inSlot2 ? 0xFF : before[i]) << "byte " << i;
    }
}

// A third marker of 0x01 is invalid, and 0xFF over the whole slot is the blank slot. DrawSlot asks
// for the surface once in either case but paints nothing.
TEST_F(Codec, DrawOnInvalidSlotRequestsTheSurfaceButChangesNothing) {
    for (const std::uint8_t third : {std::uint8_t{0xFF}, std::uint8_t{0x01}}) {
        std::memset(Slot(1), 0x00, SlotSize);
        Slot(1)[0] = 0x60;
        Slot(1)[1] = 0x4D;
        Slot(1)[2] = third;
        if (third == 0xFF) {
            std::memset(Slot(1), 0xFF, SlotSize);
        }
        window.surfaces[0].Fill(0x00FF00);
        const int requests = window.requests[0];
        DrawSlot(1);
        EXPECT_EQ(window.requests[0], requests + 1);
        EXPECT_TRUE(window.surfaces[0].AllAre(0x00FF00)) << "third marker " << int(third);
    }
}

// Slot 1 has a wrong third marker and slot 3 holds only 0x33 bytes, so both are blanked and
// whitened with save disabled. Slot 2 is marked valid and keeps its bytes, its surface and its
// save flag.
TEST_F(Codec, RepairBlanksOnlyInvalidSlots) {
    std::memset(Slot(1), 0x11, SlotSize);
    std::memset(Slot(2), 0x22, SlotSize);
    std::memset(Slot(3), 0x33, SlotSize);
    entries::MarkSlot(SectionBuffer, 2);
    Slot(1)[0] = 0x60;
    Slot(1)[1] = 0x4D;
    Slot(1)[2] = 0x01;
    for (auto& s : window.surfaces) {
        s.Fill(0x00FF00);
    }
    const auto before = Snapshot();
    RepairSlots();
    const auto after = Snapshot();
    for (size_t i = 0; i < SectionSize; ++i) {
        // The blanked bytes run from slot 1's start to slot 2's, then from slot 3's start to the
        // end.
        const bool blanked = (i >= SlotOffset(1) && i < SlotOffset(2)) || i >= SlotOffset(3);
        ASSERT_EQ(after[i], blanked ? 0xFF : before[i]) << "byte " << i;
    }
    EXPECT_TRUE(window.surfaces[0].AllAre(clWhite));
    EXPECT_TRUE(window.surfaces[1].AllAre(0x00FF00));
    EXPECT_TRUE(window.surfaces[2].AllAre(clWhite));
    EXPECT_FALSE(window.saveEnabled[0]);
    EXPECT_TRUE(window.saveEnabled[1]);
    EXPECT_FALSE(window.saveEnabled[2]);
}

// A picture that holds no bitmap: what each operation has done before the
// surface request stays done, and nothing after it happens.
TEST_F(Codec, FailedSurfaceRequestStopsEachOperationAtItsPlace) {
    // notBitmap[1] makes the surface request for slot 2 throw this runtime_error.
    window.notBitmap[1] = true;
    const char* message = "Can only modify an image if it contains a bitmap";

    // Markers with a third byte of 0x00 make the slot valid, so DrawSlot gets as far as the
    // request.
    std::memset(Slot(2), 0x00, SlotSize);
    Slot(2)[0] = 0x60;
    Slot(2)[1] = 0x4D;
    auto before = Snapshot();
    try {
        DrawSlot(2);
        FAIL() << "DrawSlot did not fail";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), message);
    }
    EXPECT_EQ(Snapshot(), before);

    window.saveEnabled[1] = true;
    // Blanking writes the 0xFF bytes before it asks for the surface, so they stay after the throw,
    // and the save flag is left as it was.
    EXPECT_THROW(StoreSlot(2, true), std::runtime_error);
    for (size_t i = 0; i < SlotSize; ++i) {
        ASSERT_EQ(Slot(2)[i], 0xFF) << "slot byte " << i;
    }
    EXPECT_TRUE(window.saveEnabled[1]) << "Save BMP must keep its state";

    // Encoding into the blank slot leaves the markers over the old 0xFF bytes.
    EXPECT_THROW(StoreSlot(2, false), std::runtime_error);
    // Encoding writes the markers before the request, so the slot is left valid over its 0xFF
    // pixel bytes.
    EXPECT_EQ(Slot(2)[0], 0x60);
    EXPECT_EQ(Slot(2)[1], 0x4D);
    EXPECT_EQ(Slot(2)[2], 0x00);
    for (size_t i = 3; i < SlotSize; ++i) {
        ASSERT_EQ(Slot(2)[i], 0xFF) << "slot byte " << i;
    }
    EXPECT_TRUE(SlotIsValid(2));

    // Repair stops at the failing slot: slot 1 is blanked, slot 3 never reached.
    window.notBitmap[1] = false;
    window.notBitmap[0] = false;
    std::memset(Slot(1), 0x01, SlotSize);
    std::memset(Slot(2), 0x02, SlotSize);
    std::memset(Slot(3), 0x03, SlotSize);
    window.notBitmap[1] = true;
    // RepairSlots goes slot by slot: slot 1, invalid with its 0x01 bytes, is blanked; slot 2 is
    // blanked before its request fails; slot 3 is never touched.
    EXPECT_THROW(RepairSlots(), std::runtime_error);
    EXPECT_EQ(Slot(1)[0], 0xFF);
    EXPECT_EQ(Slot(2)[3], 0xFF);
    EXPECT_EQ(Slot(3)[0], 0x03);
}

// The codec works on the newest window alive; with none (before the main
// window exists, after it has gone) every operation refuses with a
// std::logic_error and leaves the buffer as it was.
TEST(CodecWindow, IsTheNewestHostAliveAndNoneAfterIt) {
    // 0x01 bytes make every slot invalid, so RepairSlots would have work to do if a window
    // existed.
    InitSectionBuffer();
    std::memset(SectionBuffer + 12, 0x01, SectionSize - 12);
    {
        WindowDouble first;
        EXPECT_EQ(&CodecWindow(), &first);
        {
            WindowDouble second;
            EXPECT_EQ(&CodecWindow(), &second);
            // The blanking request goes to the newer window only, and the older one's counter
            // stays 0.
            StoreSlot(1, true);
            EXPECT_EQ(second.requests[0], 1);
            EXPECT_EQ(first.requests[0], 0);
        }
    }
    // Both windows are gone here, so the codec has none.
    const auto before = Snapshot();
    const struct {
        const char* what;
        void (*operation)();
    } cases[] = {
        {"DrawSlot", [] { DrawSlot(2); }},
        {"StoreSlot blank", [] { StoreSlot(2, true); }},
        {"StoreSlot encode", [] { StoreSlot(2, false); }},
        {"RepairSlots", [] { RepairSlots(); }},
    };
    // Each call must throw std::logic_error before it writes anything, leaving the snapshot as it
    // was.
    for (const auto& c : cases) {
        EXPECT_THROW(c.operation(), std::logic_error) << c.what;
        EXPECT_EQ(Snapshot(), before) << c.what;
    }
}

}  // namespace
