// Text in the bundled bitmap fonts, drawn onto the slot's levels.
#include "imaging/PixelFont.h"

#include <algorithm>
#include <stdexcept>

namespace imaging {

namespace {

// Stands for any byte sequence DecodeUtf8 cannot read, and GlyphPixel draws it like any other
// code.
constexpr char32_t Replacement = 0xFFFD;

// Text pixels are first marked on a mask one pixel wider than the slot on
// every side, so that a text just outside the slot still gives the part of its
// outline that falls inside.
constexpr int MaskWidth = TargetWidth + 2;
constexpr int MaskHeight = TargetHeight + 2;

// Answers whether pixel (x, y) of a glyph cell is ink, with x from 0 to font.width - 1 and y from
// 0 to font.height - 1, as DrawText's loops pass them.
bool GlyphPixel(const PixelFont& font, char32_t code, int x, int y) {
    if (!font.Has(code)) {
        // The missing-character box: the cell's outline less its spacing
        // column (the rightmost) and row (the lowest).
        const int right = font.width - 2;
        const int bottom = font.height - 2;
        // With a 6 x 8 cell, right is 4 and bottom 6, so the box's edges are columns 0 and 4 and
        // rows 0 and 6.
        return x <= right && y <= bottom && (x == 0 || y == 0 || x == right || y == bottom);
    }
    // rows holds font.height bytes per code, one byte per glyph row, from code 0 upward; this line
    // is reached only for codes that Has reports present.
    const std::uint8_t row =
        font.rows[static_cast<std::size_t>(code) * static_cast<std::size_t>(font.height) +
                  static_cast<std::size_t>(y)];
    // Bit 7 is the leftmost pixel, and shifting by x brings bit 7 - x there: row 0x20 with x = 2
    // gives 0x80, so it is ink.
    return ((row << x) & 0x80) != 0;
}

const PixelFont& FontOf(const TextStyle& style) {
    // With no font in the style, the first bundled font is used.
    return style.font != nullptr ? *style.font : PixelFonts()[0];
}

}  // namespace

bool PixelFont::Has(char32_t code) const {
    // present lists inclusive code ranges as pairs, and a code is in the font when any range holds
    // it.
    return std::any_of(present.begin(), present.end(), [code](const std::pair<int, int>& span) {
        return code >= static_cast<char32_t>(span.first) &&
               code <= static_cast<char32_t>(span.second);
    });
}

std::u32string DecodeUtf8(std::string_view text) {
    std::u32string codes;
    // Each byte yields at most one code, so the input's length bounds the output's.
    codes.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        int extra = 0;
        char32_t code = 0;
        char32_t least = 0;
        if (lead < 0x80) {
            codes.push_back(lead);
            ++i;
            continue;
        }
        // The lead forms are 110xxxxx, 1110xxxx and 11110xxx; least is the smallest code that
        // needs that many bytes, so overlong encodings are refused below.
        if ((lead & 0xE0) == 0xC0) {
            extra = 1;
            code = lead & 0x1Fu;
            least = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            extra = 2;
            code = lead & 0x0Fu;
            least = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            extra = 3;
            code = lead & 0x07u;
            least = 0x10000;
        } else {
            codes.push_back(Replacement);  // a stray continuation or an invalid lead
            ++i;
            continue;
        }
        int taken = 0;
        // Stops at the end of the text or at the first byte that is not 10xxxxxx, which leaves
        // taken short of extra.
        while (taken < extra && i + 1 + static_cast<std::size_t>(taken) < text.size()) {
            const auto next =
                static_cast<unsigned char>(text[i + 1 + static_cast<std::size_t>(taken)]);
            if ((next & 0xC0) != 0x80) {
                break;
            }
            // Example: for C3 A9, code starts as 0x03 and becomes (0x03 << 6) | 0x29 = 0xE9, which
            // is at least 0x80, so it is kept.
            code = (code << 6) | (next & 0x3Fu);
            ++taken;
        }
        // Refused: truncated sequences, overlong forms (C0 80 gives 0, below 0x80), codes above
        // 0x10FFFF (a lead of F5 to F7 passes the mask but lands there) and surrogate halves.
        if (taken < extra || code < least || code > 0x10FFFF ||
            (code >= 0xD800 && code <= 0xDFFF)) {
            codes.push_back(Replacement);
            ++i;  // only the lead is spent: what follows is read again
            continue;
        }
        codes.push_back(code);
        i += 1 + static_cast<std::size_t>(extra);
    }
    return codes;
}

TextSize MeasureText(std::string_view utf8, const TextStyle& style) {
    const PixelFont& font = FontOf(style);
    const std::u32string codes = DecodeUtf8(utf8);
    // Empty text keeps a cell's height, so a caret measured from it stays tall.
    if (codes.empty()) {
        return {0, font.height * style.scale};
    }
    // Every code takes one full cell, a missing one too: 3 codes in a 6-wide font at scale 2 are
    // 36 wide. The count is capped at 1 << 20 before it is multiplied.
    return {
        static_cast<int>(std::min<std::size_t>(codes.size(), 1u << 20)) * font.width * style.scale,
        font.height * style.scale};
}

void DrawText(Levels& levels, Point at, std::string_view utf8, const TextStyle& style) {
    // Only scales 1 to 3 are drawn, and CheckGrey sees the text grey and any outline grey before
    // anything is written.
    if (style.scale < 1 || style.scale > 3) {
        throw std::invalid_argument("The text's scale must be 1 to 3.");
    }
    CheckGrey(style.grey);
    if (style.outline) {
        CheckGrey(*style.outline);
    }
    const PixelFont& font = FontOf(style);
    const int scale = style.scale;
    const std::u32string codes = DecodeUtf8(utf8);

    // Mask cell (x + 1, y + 1) holds slot pixel (x, y), so slot coordinate -1 lands on mask row or
    // column 0.
    std::vector<bool> mask(static_cast<std::size_t>(MaskWidth) * MaskHeight, false);
    // Marks beyond the one-pixel border are dropped.
    auto mark = [&mask](long long x, long long y) {
        if (x >= -1 && x <= TargetWidth && y >= -1 && y <= TargetHeight) {
            mask[static_cast<std::size_t>(y + 1) * MaskWidth + static_cast<std::size_t>(x + 1)] =
                true;
        }
    };
    // Working in long long keeps at.x + i * cellWidth from overflowing int for long texts or far
    // offsets.
    const long long cellWidth = static_cast<long long>(font.width) * scale;
    for (std::size_t i = 0; i < codes.size(); ++i) {
        const long long left = at.x + static_cast<long long>(i) * cellWidth;
        if (left > TargetWidth) {
            break;  // this cell and all after it lie past the slot's right edge
        }
        // A cell that ends left of column -1 leaves no mark, yet later cells may, so only this
        // cell is skipped.
        if (left + cellWidth < -1) {
            continue;
        }
        for (int y = 0; y < font.height; ++y) {
            for (int x = 0; x < font.width; ++x) {
                if (!GlyphPixel(font, codes[i], x, y)) {
                    continue;
                }
                // Each font pixel becomes a scale x scale block: pixel (2, 3) at scale 2 with at =
                // (10, 5) marks x 14 to 15 and y 11 to 12.
                for (int sy = 0; sy < scale; ++sy) {
                    for (int sx = 0; sx < scale; ++sx) {
                        mark(left + static_cast<long long>(x) * scale + sx,
                             static_cast<long long>(at.y) + static_cast<long long>(y) * scale + sy);
                    }
                }
            }
        }
    }

    // Reads x and y from -1 up to the slot's width or height, which the border admits.
    auto masked = [&mask](int x, int y) {
        return mask[static_cast<std::size_t>(y + 1) * MaskWidth + static_cast<std::size_t>(x + 1)];
    };
    // Every slot pixel that is not text but has text among its eight neighbours, the border
    // included, takes the outline grey; text pixels are skipped here.
    if (style.outline) {
        for (int y = 0; y < TargetHeight; ++y) {
            for (int x = 0; x < TargetWidth; ++x) {
                if (masked(x, y)) {
                    continue;
                }
                bool nearText = false;
                for (int ny = y - 1; ny <= y + 1 && !nearText; ++ny) {
                    for (int nx = x - 1; nx <= x + 1; ++nx) {
                        if (masked(nx, ny)) {
                            nearText = true;
                            break;
                        }
                    }
                }
                if (nearText) {
                    levels[static_cast<std::size_t>(y) * TargetWidth +
                           static_cast<std::size_t>(x)] = *style.outline;
                }
            }
        }
    }
    // Text pixels take the text grey and all other levels stay as they were, so the text lands
    // over the picture.
    for (int y = 0; y < TargetHeight; ++y) {
        for (int x = 0; x < TargetWidth; ++x) {
            if (masked(x, y)) {
                levels[static_cast<std::size_t>(y) * TargetWidth + static_cast<std::size_t>(x)] =
                    style.grey;
            }
        }
    }
}

}  // namespace imaging
