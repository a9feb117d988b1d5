// Level maps written as text for the drawing tests: one character a pixel,
// '#' black, '+' dark grey, '-' light grey, '.' white. A map is laid on an
// all-white slot at a corner, and a whole 96 x 77 slot is compared with it;
// on a difference the region around it is printed both ways.
#pragma once

#include "imaging/Drawing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

namespace levelart {

inline constexpr char Chars[] = "#+-.";

inline imaging::Levels White() {
    imaging::Levels levels;
    levels.fill(3);
    return levels;
}

// The art laid on `onto` with its top-left at `at` (parts outside are left out).
inline imaging::Levels Laid(const std::vector<std::string>& art, imaging::Point at,
                            imaging::Levels onto = White()) {
    for (std::size_t row = 0; row < art.size(); ++row) {
        for (std::size_t col = 0; col < art[row].size(); ++col) {
            const char* found = std::find(Chars, Chars + 4, art[row][col]);
            EXPECT_NE(found, Chars + 4) << "unknown character in the art: " << art[row][col];
            imaging::SetPoint(onto, {at.x + static_cast<int>(col), at.y + static_cast<int>(row)},
                              static_cast<std::uint8_t>(found - Chars));
        }
    }
    return onto;
}

inline std::string Art(const imaging::Levels& levels, imaging::PixelRect area) {
    const imaging::PixelRect inside = imaging::ClipToSlot(area);
    std::string text;
    for (int y = inside.y; y < inside.y + inside.height; ++y) {
        text += "  ";
        for (int x = inside.x; x < inside.x + inside.width; ++x) {
            text += Chars[imaging::LevelAt(levels, {x, y}) & 3];
        }
        text += '\n';
    }
    return text;
}

// The bounding box of the pixels where two maps differ (empty when none).
inline imaging::PixelRect Differences(const imaging::Levels& a, const imaging::Levels& b) {
    int left = imaging::TargetWidth, top = imaging::TargetHeight, right = -1, bottom = -1;
    for (int y = 0; y < imaging::TargetHeight; ++y) {
        for (int x = 0; x < imaging::TargetWidth; ++x) {
            if (imaging::LevelAt(a, {x, y}) != imaging::LevelAt(b, {x, y})) {
                left = std::min(left, x);
                top = std::min(top, y);
                right = std::max(right, x);
                bottom = std::max(bottom, y);
            }
        }
    }
    if (right < 0) {
        return {};
    }
    return {left, top, right - left + 1, bottom - top + 1};
}

inline ::testing::AssertionResult SameMap(const imaging::Levels& actual,
                                          const imaging::Levels& expected) {
    const imaging::PixelRect diff = Differences(actual, expected);
    if (diff.Empty()) {
        return ::testing::AssertionSuccess();
    }
    const imaging::PixelRect around{diff.x - 2, diff.y - 2, diff.width + 4, diff.height + 4};
    const imaging::PixelRect shown = imaging::ClipToSlot(around);
    return ::testing::AssertionFailure()
           << "the maps differ within x " << diff.x << ".." << diff.x + diff.width - 1 << ", y "
           << diff.y << ".." << diff.y + diff.height - 1 << "; from (" << shown.x << ", " << shown.y
           << ") actual:\n"
           << Art(actual, around) << "expected:\n"
           << Art(expected, around);
}

}  // namespace levelart
