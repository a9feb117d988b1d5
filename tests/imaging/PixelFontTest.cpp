// Text in each bundled font and scale against reference maps drawn once and
// checked by eye (TextReferences.h), the missing-character box, the outline,
// clipping and UTF-8.
#include "imaging/PixelFont.h"
#include "tests/imaging/LevelArt.h"
#include "tests/imaging/TextReferences.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using imaging::Levels;
using levelart::Laid;
using levelart::SameMap;
using levelart::White;

std::vector<std::string> Lines(const char* text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty()) {
            lines.push_back(line);
        }
    }
    return lines;
}

imaging::TextStyle Style(std::size_t font, int scale) {
    imaging::TextStyle style;
    style.font = &imaging::PixelFonts().at(font);
    style.scale = scale;
    return style;
}

TEST(DrawText, AFixedStringInEachFontAndScaleMatchesItsReference) {
    for (const TextReference& reference : TextReferences) {
        Levels drawn = White();
        imaging::DrawText(drawn, {1, 1}, ReferenceText, Style(reference.font, reference.scale));
        EXPECT_TRUE(SameMap(drawn, Laid(Lines(reference.art), {1, 1})))
            << imaging::PixelFonts()[reference.font].name << " at scale " << reference.scale
            << ":\n"
            << levelart::Art(drawn, {0, 0, imaging::TargetWidth, imaging::TargetHeight});
    }
}

TEST(DrawText, TheFontsAreTheirNamedSizes) {
    const std::vector<std::pair<int, int>> sizes = {{4, 6}, {5, 7}, {6, 10}};
    ASSERT_EQ(imaging::PixelFonts().size(), sizes.size());
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        const imaging::PixelFont& font = imaging::PixelFonts()[i];
        EXPECT_EQ(std::make_pair(font.width, font.height), sizes[i]) << font.name;
        // Latin-1 from the space on, less the C1 controls.
        EXPECT_TRUE(font.Has(U' ') && font.Has(U'~') && font.Has(0xA0) && font.Has(0xFF) &&
                    !font.Has(0x7F) && !font.Has(0x9F) && !font.Has(0x100) && !font.Has(0x1F))
            << font.name;
    }
}

// Whatever the font lacks draws the same box: control characters, codes past
// Latin-1 (the euro sign), and bytes that are not UTF-8.
TEST(DrawText, AMissingCharacterDrawsTheBox) {
    const std::vector<std::string> missing = {"\x01",     "\u20AC",   "\xC3",
                                              "\xE2\x82", "\xC0\xAF", "\xED\xA0\x80"};
    for (std::size_t font = 0; font < imaging::PixelFonts().size(); ++font) {
        const imaging::PixelFont& f = imaging::PixelFonts()[font];
        std::vector<std::string> box(static_cast<std::size_t>(f.height - 1),
                                     std::string(static_cast<std::size_t>(f.width - 1), '.'));
        for (std::size_t y = 0; y < box.size(); ++y) {
            for (std::size_t x = 0; x < box[y].size(); ++x) {
                if (y == 0 || x == 0 || y + 1 == box.size() || x + 1 == box[y].size()) {
                    box[y][x] = '#';
                }
            }
        }
        for (const std::string& text : missing) {
            Levels drawn = White();
            imaging::DrawText(drawn, {2, 3}, text, Style(font, 1));
            // A malformed sequence may stand for more than one character:
            // each draws the box, the first at (2, 3).
            Levels first = drawn;
            for (int y = 0; y < imaging::TargetHeight; ++y) {
                for (int x = 2 + f.width; x < imaging::TargetWidth; ++x) {
                    imaging::SetPoint(first, {x, y}, 3);
                }
            }
            EXPECT_TRUE(SameMap(first, Laid(box, {2, 3})))
                << f.name << ", bytes of " << text.size();
        }
    }
}

TEST(DrawText, TheOutlineRingsTheTextInTheSecondGrey) {
    imaging::TextStyle style = Style(0, 1);
    style.outline = 2;
    Levels drawn = White();
    imaging::DrawText(drawn, {1, 1}, "!", style);
    // The 4x6 exclamation mark is one column of three pixels, a gap and a
    // dot; the ring closes over the one-pixel gap.
    EXPECT_TRUE(
        SameMap(drawn, Laid({"---.", "-#-.", "-#-.", "-#-.", "---.", "-#-.", "---."}, {1, 0})))
        << levelart::Art(drawn, {0, 0, 8, 9});
}

TEST(DrawText, TextIsClippedAtEveryEdge) {
    const std::string longText(200, 'W');
    for (const imaging::Point at : {imaging::Point{-3, -2}, imaging::Point{90, 72},
                                    imaging::Point{-1000, 10}, imaging::Point{5, 1000}}) {
        Levels drawn = White();
        imaging::DrawText(drawn, at, longText, Style(2, 3));
        // Whatever is drawn is drawn in the text's grey only, and drawing
        // the same text again, clipped, changes nothing more.
        for (std::uint8_t level : drawn) {
            ASSERT_TRUE(level == 0 || level == 3);
        }
        Levels again = drawn;
        imaging::DrawText(again, at, longText, Style(2, 3));
        EXPECT_EQ(again, drawn);
    }
    Levels drawn = White();
    imaging::DrawText(drawn, {0, 0}, longText, Style(0, 1));
    // 24 cells of 4x6 fill the width exactly; the row beneath stays white.
    EXPECT_EQ(imaging::LevelAt(drawn, {0, 6}), 3);
    EXPECT_THROW(imaging::DrawText(drawn, {0, 0}, "a", Style(0, 4)), std::invalid_argument);
    EXPECT_THROW(imaging::DrawText(drawn, {0, 0}, "a", Style(0, 0)), std::invalid_argument);
}

TEST(DecodeUtf8, EveryByteIsAccountedFor) {
    EXPECT_EQ(imaging::DecodeUtf8("A\xC3\xA9"), U"A\u00E9");
    EXPECT_EQ(imaging::DecodeUtf8("\xF0\x9F\x98\x80"), U"\U0001F600");
    // A truncated sequence spends only its lead; the byte after it is read.
    EXPECT_EQ(imaging::DecodeUtf8("\xE2\x82z"), U"\uFFFD\uFFFDz");
    EXPECT_EQ(imaging::DecodeUtf8("\x80\xFF"), U"\uFFFD\uFFFD");
    EXPECT_EQ(imaging::DecodeUtf8("\xC0\xAF"), U"\uFFFD\uFFFD");  // overlong
}

}  // namespace
