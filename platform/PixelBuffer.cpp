/*
 * Builds a width x height buffer filled with one word, refusing negative sizes before anything is
 * allocated.
 */
#include "platform/PixelBuffer.h"

#include <stdexcept>

TPixelBuffer::TPixelBuffer(int width, int height, std::uint32_t fill) {
    if (width < 0 || height < 0) {
        throw std::invalid_argument("TPixelBuffer: negative size");
    }
    // Multiplying as std::size_t keeps 50000 x 50000 = 2,500,000,000 words from overflowing int.
    pixels_.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), fill);
    width_ = width;
    height_ = height;
}
