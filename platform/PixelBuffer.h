// A picture's pixels as the program holds them on every platform: width x
// height words 0xAARRGGBB, row after row from the top, no padding. In memory
// (little-endian) each word reads blue, green, red, alpha: the layout of a
// 32-bit top-down device-independent bitmap and of Qt's 32-bit images, so a
// backend shows it without converting. Pictures keep alpha at 0xFF; icons use
// it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

class TPixelBuffer {
public:
    // 0 x 0 pixels.
    TPixelBuffer() = default;
    // width x height pixels of one value; throws std::bad_alloc when the
    // memory cannot be had, std::invalid_argument for a negative size.
    TPixelBuffer(int width, int height, std::uint32_t fill);

    int Width() const { return width_; }
    int Height() const { return height_; }
    bool Empty() const { return width_ == 0 || height_ == 0; }
    bool Contains(int x, int y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }

    // The row's first word; y must be inside.
    std::uint32_t* Row(int y) { return pixels_.data() + static_cast<std::size_t>(y) * Stride(); }
    const std::uint32_t* Row(int y) const {
        return pixels_.data() + static_cast<std::size_t>(y) * Stride();
    }
    // (x, y) must be inside.
    std::uint32_t At(int x, int y) const { return Row(y)[x]; }
    std::uint32_t& At(int x, int y) { return Row(y)[x]; }

    const std::uint32_t* Data() const { return pixels_.data(); }
    std::uint32_t* Data() { return pixels_.data(); }

    // Gives the words up (row after row, no padding) without copying them;
    // the buffer is 0 x 0 afterwards.
    std::vector<std::uint32_t> TakePixels() && {
        width_ = 0;
        height_ = 0;
        return std::move(pixels_);
    }

    friend bool operator==(const TPixelBuffer&, const TPixelBuffer&) = default;

private:
    std::size_t Stride() const { return static_cast<std::size_t>(width_); }

    int width_ = 0;
    int height_ = 0;
    std::vector<std::uint32_t> pixels_;
};
