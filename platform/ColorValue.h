// Colour values as the program's code holds them: 0x00BBGGRR, blue in the
// most significant byte; all 32 bits set (-1) is the invalid colour. Pixels in
// a TPixelBuffer are 0xAARRGGBB words instead (the layout of a 32-bit
// device-independent bitmap and of Qt's 32-bit images); these convert.
#pragma once

#include <cstdint>

using TColorValue = std::int32_t;
constexpr TColorValue InvalidColorValue = -1;

// A pixel word 0xAARRGGBB; alpha is dropped.
constexpr TColorValue ColorValueFromPixel(std::uint32_t pixel) {
    return static_cast<TColorValue>(((pixel & 0xFFu) << 16) | (pixel & 0xFF00u) |
                                    ((pixel >> 16) & 0xFFu));
}

// The opaque pixel word 0xFFRRGGBB of a colour value.
constexpr std::uint32_t PixelFromColorValue(TColorValue value) {
    const auto v = static_cast<std::uint32_t>(value);
    return 0xFF000000u | ((v & 0xFFu) << 16) | (v & 0xFF00u) | ((v >> 16) & 0xFFu);
}

// The opaque pixel word of a colour given by its channels.
constexpr std::uint32_t PixelFromRgb(std::uint32_t red, std::uint32_t green, std::uint32_t blue) {
    return 0xFF000000u | ((red & 0xFFu) << 16) | ((green & 0xFFu) << 8) | (blue & 0xFFu);
}
