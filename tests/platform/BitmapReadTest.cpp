/*
 * Checks the bitmap decoder against hand-built BMP byte streams, read both from memory through
 * DecodeBitmap and from a file through ReadBitmapFile. Test bytes come from a BmpSpec, edited
 * through With or patched afterwards by Cut and Poke32, so one valid sample can be bent into each
 * fault or variant. ErrorOfBoth runs both readers on the same bytes and fails the test when their
 * messages differ, so each error case also proves the two paths agree. A case expects either an
 * error text (kNotValid for a refused field, kReadError for too few bytes, TooLarge for the pixel
 * limit) or a pixel list given top row first.
 */
#include "platform/Application.h"
#include "platform/BitmapFile.h"
#include "tests/support/BmpBytes.h"
#include "tests/support/Errors.h"
#include "tests/support/TempFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>

namespace {

// Expected when a header field holds a value the decoder refuses; kReadError is expected when the
// bytes end before what the headers call for.
const std::string kNotValid = "Bitmap image is not valid";
const std::string kReadError = "Stream read error";

// The refusal of a bitmap of the given size ("W x H") under the default limit.
std::string TooLarge(const std::string& size) {
    return "The bitmap is " + size + " pixels, too large to load: at most " +
           std::to_string(DefaultMaxBitmapPixels) + " pixels can be loaded.";
}

// Keeps the first size bytes; the cases only shorten, to end a file inside a chosen part.
Bytes Cut(Bytes b, std::size_t size) {
    b.resize(size);
    return b;
}

// Writes v little-endian over four bytes, as BMP stores its 32-bit fields: Poke32(b, 10, 5000)
// stores 0x88, 0x13, 0, 0 in bytes 10 to 13. The caller keeps at + 4 within the bytes.
Bytes Poke32(Bytes b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    }
    return b;
}

// Edits a copy of the spec and builds its bytes, leaving the caller's spec as it was.
template <typename Change>
Bytes With(BmpSpec s, Change change) {
    change(s);
    return Build(s);
}

using filetest::WriteFile;

class BitmapRead : public ::testing::Test {
protected:
    // Decodes the bytes from memory and from a file; both must agree.
    std::string ErrorOfBoth(const Bytes& b) {
        // Only the memory text is returned, since the check below already flags any disagreement;
        // a decodable case gives NoError from both.
        const std::string fromMemory = ErrorMessage([&] { DecodeBitmap(b.data(), b.size()); });
        const std::string name = dir / "case.bmp";
        WriteFile(name, b);
        const std::string fromFile = ErrorMessage([&] { ReadBitmapFile(name); });
        EXPECT_EQ(fromMemory, fromFile) << "memory and file readers disagree";
        return fromMemory;
    }
    filetest::TempFolder dir;
};

TEST_F(BitmapRead, MalformedFilesGiveTheirMessage) {
    const Bytes pal8 = Build(Pal8Spec());
    const Bytes rgb24 = Build(Rgb24Spec());
    const Bytes rle8 = Build(Rle8Spec());
    // A 16-bit bit-fields image (compression 3) made from the 24-bit sample, with the given red,
    // green and blue masks and 16 zero pixel bytes, so each mask check can be hit on its own.
    const auto bitFields16 = [](std::uint32_t r, std::uint32_t g, std::uint32_t b) {
        return With(Rgb24Spec(), [&](BmpSpec& s) {
            s.bitCount = 16;
            s.compression = 3;
            s.masks.clear();
            Put32(s.masks, r);
            Put32(s.masks, g);
            Put32(s.masks, b);
            s.pixels.assign(16, 0);
        });
    };
    // Sizes such as 14 + 40 + 6 count the 14-byte file header and the 40-byte info header, so that
    // cut ends six bytes into the masks or palette after them. The two bytes 0x42 0x4D pass the
    // signature check and then fail reading the header, while one byte or a wrong second byte is
    // not valid. The 8000 x 8000 case fails for missing bytes, not at the pixel limit, so
    // 64,000,000 pixels are within the default limit.
    struct Case {
        const char* name;
        Bytes bytes;
        const std::string& expected;
    } cases[] = {
        {"empty file", {}, kNotValid},
        {"one byte", {0x42}, kNotValid},
        {"wrong signature",
         [&] {
             // Only the second signature byte changes; everything after it stays a valid file.
             Bytes b = pal8;
             b[1] = 'A';
             return b;
         }(),
         kNotValid},
        {"short file with wrong signature", {0x42, 0x41, 0, 0}, kNotValid},
        {"signature only", {0x42, 0x4D}, kReadError},
        {"cut in the file header", Cut(pal8, 10), kReadError},
        {"cut in the header size", Cut(pal8, 16), kReadError},
        {"cut in the info header", Cut(pal8, 30), kReadError},
        {"cut in the bit masks", Cut(bitFields16(0xF800, 0x07E0, 0x001F), 14 + 40 + 6), kReadError},
        {"cut in the palette", Cut(pal8, 14 + 40 + 6), kReadError},
        {"cut in the 8-bit pixels", Cut(pal8, pal8.size() - 2), kReadError},
        {"cut in the 24-bit pixels", Cut(rgb24, rgb24.size() - 4), kReadError},
        {"cut in the RLE stream", Cut(rle8, rle8.size() - 10), kReadError},
        {"RLE stream without its end", Cut(rle8, rle8.size() - 4), kReadError},
        {"pixel offset past the end", Poke32(pal8, 10, 5000), kReadError},
        {"8000 x 8000 pixels in a short file",
         With(Rgb24Spec(), [](BmpSpec& s) { s.width = s.height = 8000; }), kReadError},
        {"header size 20", Poke32(pal8, 14, 20), kNotValid},
        {"header size 66", Poke32(pal8, 14, 66), kNotValid},
        {"header size 0", Poke32(pal8, 14, 0), kNotValid},
        {"planes 2", With(Pal8Spec(), [](BmpSpec& s) { s.planes = 2; }), kNotValid},
        {"bit count 3", With(Pal8Spec(), [](BmpSpec& s) { s.bitCount = 3; }), kNotValid},
        {"bit count 0", With(Pal8Spec(), [](BmpSpec& s) { s.bitCount = 0; }), kNotValid},
        {"bit count 64", With(Pal8Spec(), [](BmpSpec& s) { s.bitCount = 64; }), kNotValid},
        {"compression 7", With(Pal8Spec(), [](BmpSpec& s) { s.compression = 7; }), kNotValid},
        {"JPEG compression", With(Pal8Spec(), [](BmpSpec& s) { s.compression = 4; }), kNotValid},
        {"RLE8 on 4 bits", With(Rle8Spec(), [](BmpSpec& s) { s.bitCount = 4; }), kNotValid},
        {"RLE4 on 8 bits", With(Rle8Spec(), [](BmpSpec& s) { s.compression = 2; }), kNotValid},
        {"bit fields on 24 bits", With(Rgb24Spec(), [](BmpSpec& s) { s.compression = 3; }),
         kNotValid},
        {"colours used 1000000", With(Pal8Spec(), [](BmpSpec& s) { s.coloursUsed = 1000000; }),
         kNotValid},
        {"colours used 0xFFFFFFFF",
         With(Pal8Spec(), [](BmpSpec& s) { s.coloursUsed = 0xFFFFFFFF; }), kNotValid},
        {"pixel offset inside the header", Poke32(pal8, 10, 20), kNotValid},
        {"non-contiguous mask", bitFields16(0xF00F, 0x07E0, 0x001F), kNotValid},
        {"mask beyond 16 bits", bitFields16(0x1F0000, 0x07E0, 0x001F), kNotValid},
        {"RLE run past the row",
         With(Rle8Spec(),
              [](BmpSpec& s) {
                  // A run of five pixels of index 0, then the end-of-bitmap code: more pixels than
                  // the sample's row holds. The RLE cases after it push an absolute run, a delta
                  // or a run after two ends of line beyond the row or the image.
                  s.pixels = {5, 0, 0, 1};
              }),
         kNotValid},
        {"RLE absolute run past the row",
         With(Rle8Spec(), [](BmpSpec& s) { s.pixels = {2, 0, 0, 3, 1, 2, 3, 0, 0, 1}; }),
         kNotValid},
        {"RLE delta past the image",
         With(Rle8Spec(), [](BmpSpec& s) { s.pixels = {0, 2, 0, 3, 0, 1}; }), kNotValid},
        {"RLE run after the last row",
         With(Rle8Spec(), [](BmpSpec& s) { s.pixels = {0, 0, 0, 0, 1, 0, 0, 1}; }), kNotValid},
        {"RLE top-down", With(Rle8Spec(), [](BmpSpec& s) { s.height = -2; }), kNotValid},
        {"100000 x 100000 pixels",
         With(Rgb24Spec(), [](BmpSpec& s) { s.width = s.height = 100000; }),
         TooLarge("100000 x 100000")},
        {"65536 x 65536 RLE pixels",
         With(Rle8Spec(), [](BmpSpec& s) { s.width = s.height = 65536; }),
         TooLarge("65536 x 65536")},
        {"negative width", With(Pal8Spec(), [](BmpSpec& s) { s.width = -4; }), kNotValid},
        {"zero width", With(Pal8Spec(), [](BmpSpec& s) { s.width = 0; }), kNotValid},
        {"zero height", With(Pal8Spec(), [](BmpSpec& s) { s.height = 0; }), kNotValid},
        {"lowest height", With(Pal8Spec(), [](BmpSpec& s) { s.height = INT32_MIN; }), kNotValid},
        {"core header with zero height",
         With(Pal8Spec(),
              [](BmpSpec& s) {
                  // The 12-byte core header gets its own zero-height case, so the refusal holds in
                  // that layout as well.
                  s.headerSize = 12;
                  s.height = 0;
              }),
         kNotValid},
    };
    // The too-large cases include 65536 x 65536, whose product 2^32 does not fit 32 bits, and the
    // test still expects the size refusal for it; INT32_MIN as a height, whose positive value no
    // int32 holds, is expected as not valid.
    for (const Case& c : cases) {
        EXPECT_EQ(ErrorOfBoth(c.bytes), c.expected) << c.name;
    }
}

// DecodeBitmap's third argument is the pixel limit: 4 x 2 is 8 pixels, so a limit of 8 decodes and
// 7 is refused, naming both the size and the limit.
TEST_F(BitmapRead, PixelLimitIsCheckedBeforeDecodingAndSaysSo) {
    const Bytes pal8 = Build(Pal8Spec());  // 4 x 2
    EXPECT_EQ(ErrorMessage([&] { DecodeBitmap(pal8.data(), pal8.size(), 8); }), NoError);
    EXPECT_EQ(ErrorMessage([&] { DecodeBitmap(pal8.data(), pal8.size(), 7); }),
              "The bitmap is 4 x 2 pixels, too large to load: at most 7 pixels can be loaded.");
    // The default limit admits a 6000 x 4000 picture and refuses 9000 x 8000; the refusal comes
    // before any pixel is read, so the headers alone show it.
    EXPECT_GE(DefaultMaxBitmapPixels, 6000u * 4000u);
    const std::string tooLarge = "The bitmap is 9000 x 8000 pixels, too large to load: at most " +
                                 std::to_string(DefaultMaxBitmapPixels) + " pixels can be loaded.";
    // Each case changes only width and height, so the file keeps the sample's few pixel bytes; a
    // read error instead of the refusal would show the limit was checked too late.
    struct Case {
        const char* name;
        Bytes bytes;
        std::string expected;
    } cases[] = {
        {"24 bits",
         With(Rgb24Spec(),
              [](BmpSpec& s) {
                  s.width = 9000;
                  s.height = 8000;
              }),
         tooLarge},
        {"run-length",
         With(Rle8Spec(),
              [](BmpSpec& s) {
                  s.width = 9000;
                  s.height = 8000;
              }),
         tooLarge},
        {"top-down",
         With(Rgb24Spec(),
              [](BmpSpec& s) {
                  // A negative height marks top-down rows; the message still shows 8000, the
                  // height's magnitude.
                  s.width = 9000;
                  s.height = -8000;
              }),
         tooLarge},
        // A fault of the file itself is still named as one.
        {"large with a bad palette",
         With(Pal8Spec(),
              [](BmpSpec& s) {
                  // The bad colour count wins over the size, so header fields are checked before
                  // the pixel limit.
                  s.width = 9000;
                  s.height = 8000;
                  s.coloursUsed = 100000;
              }),
         kNotValid},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ErrorOfBoth(c.bytes), c.expected) << c.name;
    }
    // The message ends in a full stop, so the error box shows it as it is.
    EXPECT_EQ(ErrorBoxText(ErrorOfBoth(cases[0].bytes)), tooLarge);
}

// Colours as 0xRRGGBB; K is black.
constexpr std::uint32_t R = 0xFF0000, G = 0x00FF00, B = 0x0000FF, W = 0xFFFFFF, K = 0x000000;

// Lays the masks out little-endian, four bytes each, in the order given.
Bytes Mask32(std::initializer_list<std::uint32_t> masks) {
    Bytes b;
    for (std::uint32_t m : masks) {
        Put32(b, m);
    }
    return b;
}

// The samples store the bottom row first, so the top-down variants, with negated height, list the
// same pixels in the other row order.
TEST_F(BitmapRead, VariantsDecodeToTheirPixels) {
    const BmpSpec pal8 = Pal8Spec();
    const auto topDown = [](BmpSpec& s) { s.height = -s.height; };
    const Bytes rgb24 = Build(Rgb24Spec());
    struct Case {
        const char* name;
        Bytes bytes;
        std::vector<std::uint32_t> pixels;  // top row first
    } cases[] = {
        {"8 bits", Build(pal8), {W, B, G, R, R, G, B, W}},
        {"8 bits top-down", With(pal8, topDown), {R, G, B, W, W, B, G, R}},
        {"indices beyond a short palette are black",
         With(pal8,
              [](BmpSpec& s) {
                  // Only two palette entries of four bytes remain; pixels using indices 2 and 3
                  // come out black, the K entries expected.
                  s.coloursUsed = 2;
                  s.palette.resize(8);
              }),
         {K, K, G, R, R, G, K, K}},
        {"palette longer than the bit depth allows",
         With(pal8,
              [](BmpSpec& s) {
                  // 300 entries of four bytes, more than 8 bits can index; the pixels still take
                  // their usual colours and the 0x77 filler never shows.
                  s.coloursUsed = 300;
                  s.palette.resize(1200, 0x77);
              }),
         {W, B, G, R, R, G, B, W}},
        {"pixel offset past a gap",
         With(pal8, [](BmpSpec& s) { s.gap.assign(37, 0xEE); }),
         {W, B, G, R, R, G, B, W}},
        {"1 bit",
         With(pal8,
              [](BmpSpec& s) {
                  // One bit per pixel, most significant first: 0xA0 is 1010 for the bottom row,
                  // stored first, giving W K W K with entry 0 black and entry 1 white; 0x50 is
                  // 0101, giving K W K W on top.
                  s.bitCount = 1;
                  s.coloursUsed = 0;
                  s.palette = {0, 0, 0, 0, 255, 255, 255, 0};
                  s.pixels = {0xA0, 0, 0, 0, 0x50, 0, 0, 0};
              }),
         {K, W, K, W, W, K, W, K}},
        {"2 bits",
         With(pal8,
              [](BmpSpec& s) {
                  // Two bits per pixel: 0x1B is 00 01 10 11 for the bottom row and 0xE4 is 11 10
                  // 01 00 for the top, so the colours match the 8-bit case.
                  s.bitCount = 2;
                  s.pixels = {0x1B, 0, 0, 0, 0xE4, 0, 0, 0};
              }),
         {W, B, G, R, R, G, B, W}},
        {"4 bits",
         With(pal8,
              [](BmpSpec& s) {
                  // High nibble first: 0x01, 0x23 give indices 0 1 2 3 for the bottom row and
                  // 0x32, 0x10 give 3 2 1 0 for the top.
                  s.bitCount = 4;
                  s.pixels = {0x01, 0x23, 0, 0, 0x32, 0x10, 0, 0};
              }),
         {W, B, G, R, R, G, B, W}},
        {"RLE8", Build(Rle8Spec()), {G, B, W, R, R, R, R, R}},
        {"RLE8 delta leaves palette entry 0",
         With(Rle8Spec(), [](BmpSpec& s) { s.pixels = {2, 1, 0, 2, 1, 1, 1, 2, 0, 1}; }),
         {R, R, R, B, G, G, R, R}},
        {"RLE8 early end of bitmap",
         With(Rle8Spec(),
              [](BmpSpec& s) {
                  // A run of four of index 1 fills the bottom row, then end of bitmap stops early;
                  // as in the delta case, pixels no code reaches keep palette entry 0.
                  s.pixels = {4, 1, 0, 1};
              }),
         {R, R, R, R, G, G, G, G}},
        {"RLE8 without end of bitmap after the last row",
         With(Rle8Spec(), [](BmpSpec& s) { s.pixels = {4, 1, 0, 0, 4, 2, 0, 0}; }),
         {B, B, B, B, G, G, G, G}},
        {"RLE4",
         With(Rle8Spec(),
              [](BmpSpec& s) {
                  // The run 4, 0x12 alternates indices 1 and 2 across the bottom row; after end of
                  // line, an absolute run of three takes 3, 2, 1 from 0x32, 0x10, and a run of one
                  // index 0 ends the top row.
                  s.bitCount = 4;
                  s.compression = 2;
                  s.pixels = {4, 0x12, 0, 0, 0, 3, 0x32, 0x10, 1, 0, 0, 0, 0, 1};
              }),
         {W, B, G, R, G, B, G, B}},
        {"16 bits, 5-5-5",
         With(pal8,
              [](BmpSpec& s) {
                  // Without bit fields, 16 bits are 5-5-5 with red highest: bytes 0x00, 0x7C read
                  // as 0x7C00, full red, and 0x001F is full blue.
                  s.bitCount = 16;
                  s.width = 2;
                  s.height = 1;
                  s.pixels = {0x00, 0x7C, 0x1F, 0x00};
              }),
         {R, B}},
        {"16 bits, 5-6-5 bit fields",
         With(pal8,
              [](BmpSpec& s) {
                  // 0x07E0 is full green; 0x0841 holds 1, 2 and 1 in the three fields, each coming
                  // out as 0x08.
                  s.bitCount = 16;
                  s.compression = 3;
                  s.width = 2;
                  s.height = 1;
                  s.palette.clear();
                  s.coloursUsed = 0;
                  s.masks = Mask32({0xF800, 0x07E0, 0x001F});
                  s.pixels = {0xE0, 0x07, 0x41, 0x08};
              }),
         {G, 0x080808}},
        {"32 bits, the fourth byte ignored",
         With(pal8,
              [](BmpSpec& s) {
                  s.bitCount = 32;
                  s.width = 2;
                  s.height = 1;
                  s.palette.clear();
                  s.coloursUsed = 0;
                  s.pixels = {1, 2, 3, 0x80, 4, 5, 6, 0};
              }),
         {0x030201, 0x060504}},
        {"32 bits, bit fields with alpha mask",
         With(pal8,
              [](BmpSpec& s) {
                  // Compression 6 adds an alpha mask: the pixel reads 0x11223399, red is its top
                  // byte 0x11, and the alpha byte 0x99 does not reach the result.
                  s.bitCount = 32;
                  s.compression = 6;
                  s.width = 1;
                  s.height = 1;
                  s.palette.clear();
                  s.coloursUsed = 0;
                  s.masks = Mask32({0xFF000000, 0xFF0000, 0xFF00, 0xFF});
                  s.pixels = {0x99, 0x33, 0x22, 0x11};
              }),
         {0x112233}},
        {"24 bits", rgb24, {0x0C0B0A, 0x0F0E0D, 0x121110, 0x030201, 0x060504, 0x090807}},
        {"24 bits top-down",
         With(Rgb24Spec(), topDown),
         {0x030201, 0x060504, 0x090807, 0x0C0B0A, 0x0F0E0D, 0x121110}},
        {"24 bits, last row without its padding",
         Cut(rgb24, rgb24.size() - 3),
         {0x0C0B0A, 0x0F0E0D, 0x121110, 0x030201, 0x060504, 0x090807}},
        {"OS/2 core header, 24 bits",
         With(Rgb24Spec(), [](BmpSpec& s) { s.headerSize = 12; }),
         {0x0C0B0A, 0x0F0E0D, 0x121110, 0x030201, 0x060504, 0x090807}},
        {"OS/2 core header, 8 bits, 3-byte palette",
         With(pal8,
              [](BmpSpec& s) {
                  // The core header's palette has three bytes per entry, blue first, instead of
                  // four.
                  s.headerSize = 12;
                  s.palette = {0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255};
              }),
         {W, B, G, R, R, G, B, W}},
        {"OS/2 2.x 16-byte header",
         With(pal8, [](BmpSpec& s) { s.headerSize = 16; }),
         {W, B, G, R, R, G, B, W}},
        {"OS/2 2.x RLE24",
         With(pal8,
              [](BmpSpec& s) {
                  // A 64-byte header with compression 4 gives run-length 24 bits: a run of three
                  // of 9, 8, 7 (blue first) fills the bottom row with 0x070809, then an absolute
                  // run takes nine bytes for three pixels plus one pad byte to an even count.
                  s.headerSize = 64;
                  s.bitCount = 24;
                  s.compression = 4;
                  s.width = 3;
                  s.palette.clear();
                  s.coloursUsed = 0;
                  s.pixels = {3, 9, 8, 7, 0, 0, 0, 3, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 1};
              }),
         {0x030201, 0x060504, 0x090807, 0x070809, 0x070809, 0x070809}},
        {"V4 header", With(pal8, [](BmpSpec& s) { s.headerSize = 108; }), {W, B, G, R, R, G, B, W}},
        {"V5 header", With(pal8, [](BmpSpec& s) { s.headerSize = 124; }), {W, B, G, R, R, G, B, W}},
        {"52-byte header with masks inside",
         Poke32(With(pal8,
                     [](BmpSpec& s) {
                         // Poke32 below sets the header size to 52, 40 plus three 4-byte masks, so
                         // the masks sit inside the header; with red mask 0xFF the pixel
                         // 0x44332211 gives red 0x11, green 0x22, blue 0x33.
                         s.bitCount = 32;
                         s.compression = 3;
                         s.width = 1;
                         s.height = 1;
                         s.palette.clear();
                         s.coloursUsed = 0;
                         s.masks = Mask32({0xFF, 0xFF00, 0xFF0000});
                         s.pixels = {0x11, 0x22, 0x33, 0x44};
                     }),
                14, 52),
         {0x112233}},
    };
    // A case that fails is reported and skipped, since decoding it again below would fail too.
    for (const Case& c : cases) {
        const std::string error = ErrorOfBoth(c.bytes);
        if (error != NoError) {
            ADD_FAILURE() << c.name << ": " << error;
            continue;
        }
        const TPixelBuffer image = DecodeBitmap(c.bytes.data(), c.bytes.size());
        EXPECT_EQ(Hex(Pixels(image)), Hex(c.pixels)) << c.name;
    }
}

// What cannot be opened is named in the error. (A file the user may not read
// and what is no regular file: BitmapReadPosixTest.cpp.)
TEST_F(BitmapRead, FilesThatCannotBeOpenedNameTheFile) {
    // Both a path inside a missing folder and a folder named like a bitmap must give the open
    // failure with the path.
    const std::string missing = dir / "no such folder/missing.bmp";
    EXPECT_EQ(ErrorMessage([&] { ReadBitmapFile(missing); }), "Cannot open file " + missing);
    const std::string folder = dir / "folder.bmp";
    ASSERT_TRUE(std::filesystem::create_directory(folder));
    EXPECT_EQ(ErrorMessage([&] { ReadBitmapFile(folder); }), "Cannot open file " + folder);
}

// A large file reads as the same bytes in memory do.
TEST_F(BitmapRead, LargeFileStreamsLikeMemory) {
    BmpSpec s = Rgb24Spec();
    s.width = 1001;
    s.height = 700;
    // Rows pad to a multiple of four bytes: 1001 * 3 = 3003 becomes 3004, so 700 rows are
    // 2,102,800 bytes.
    const std::size_t stride = (1001 * 3 + 3) / 4 * 4;
    s.pixels.resize(stride * 700);
    for (std::size_t i = 0; i < s.pixels.size(); ++i) {
        // The i / 4099 term shifts the pattern every 4099 bytes, so bytes do not repeat every 256
        // as i * 7 alone would.
        s.pixels[i] = static_cast<std::uint8_t>(i * 7 + i / 4099);
    }
    const Bytes b = Build(s);
    const std::string name = dir / "large.bmp";
    WriteFile(name, b);
    const TPixelBuffer fromFile = ReadBitmapFile(name);
    const TPixelBuffer fromMemory = DecodeBitmap(b.data(), b.size());
    ASSERT_EQ(fromFile.Width(), 1001);
    ASSERT_EQ(fromFile.Height(), 700);
    EXPECT_TRUE(fromFile == fromMemory);
    // Stored row 0 is the bottom one, y = 699; pixel 1000 starts at byte 3000 of it, blue first,
    // and the top byte of At is left out.
    const std::uint8_t* last = s.pixels.data() + 0 * stride + 1000 * 3;  // bottom right
    EXPECT_EQ(fromFile.At(1000, 699) & 0xFFFFFFu,
              static_cast<std::uint32_t>(last[2] << 16 | last[1] << 8 | last[0]));
}

// Rows longer than the piece the decoder converts at once, in both sources.
TEST_F(BitmapRead, RowsWiderThanAPieceDecodeWhole) {
    for (const std::uint32_t bits : {1u, 24u}) {
        SCOPED_TRACE(testing::Message() << bits << " bits");
        BmpSpec s = Pal8Spec();
        s.bitCount = bits;
        s.coloursUsed = bits == 1 ? 2 : 0;
        s.palette = bits == 1 ? Bytes{0, 0, 0, 0, 255, 255, 255, 0} : Bytes{};
        // 700001 one-bit pixels make 87,504-byte rows and 30001 pixels of 24 bits make 90,004-byte
        // rows, by the stride formula below: bits rounded up to whole 32-bit words.
        s.width = bits == 1 ? 700001 : 30001;
        s.height = 2;
        const std::size_t stride = (static_cast<std::size_t>(s.width) * bits + 31) / 32 * 4;
        s.pixels.resize(stride * 2);
        for (std::size_t i = 0; i < s.pixels.size(); ++i) {
            s.pixels[i] = static_cast<std::uint8_t>(i * 13 + i / 251);
        }
        const Bytes b = Build(s);
        const std::string name = dir / "wide.bmp";
        WriteFile(name, b);
        const TPixelBuffer image = ReadBitmapFile(name);
        ASSERT_TRUE(image == DecodeBitmap(b.data(), b.size()));
        ASSERT_EQ(image.Width(), s.width);
        int wrong = 0;
        for (int y = 0; y < 2; ++y) {
            // Rows are stored bottom up, so y = 0 reads the second stored row.
            const std::uint8_t* row = s.pixels.data() + (1 - y) * stride;
            for (int x = 0; x < s.width; ++x) {
                std::uint32_t expected = 0;
                if (bits == 1) {
                    // Bit 7 of each byte is the leftmost pixel; entry 1 of the palette is white.
                    expected = (row[x / 8] >> (7 - x % 8)) & 1 ? W : K;
                } else {
                    const std::uint8_t* p = row + 3 * x;
                    expected = static_cast<std::uint32_t>(p[2] << 16 | p[1] << 8 | p[0]);
                }
                // Counts every mismatch but reports only the first four, so a broken row does not
                // flood the output; the total is checked after the loops.
                if ((image.At(x, y) & 0xFFFFFFu) != expected && ++wrong < 5) {
                    ADD_FAILURE() << "pixel (" << x << ", " << y << ")";
                }
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

}  // namespace
