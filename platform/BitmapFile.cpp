#include "platform/BitmapFile.h"

#include "platform/BitmapDecoder.h"
#include "platform/FileRoutines.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace {

void Put16(unsigned char*& p, std::uint32_t v) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
    p += 2;
}

void Put32(unsigned char*& p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        p[i] = static_cast<unsigned char>(v >> (8 * i));
    }
    p += 4;
}

}  // namespace

TPixelBuffer DecodeBitmap(const unsigned char* data, std::size_t size, std::uint64_t maxPixels) {
    MemoryBitmapSource source(data, size);
    return DecodeBitmapSource(source, maxPixels);
}

TPixelBuffer ReadBitmapFile(const std::string& fileName, std::uint64_t maxPixels) {
    std::vector<std::uint8_t> bytes;
    try {
        bytes = ReadWholeFile(fileName);
    } catch (const EInOutError&) {
        throw std::runtime_error("Cannot open file " + fileName);
    }
    return DecodeBitmap(bytes.data(), bytes.size(), maxPixels);
}

std::vector<std::uint8_t> EncodeBitmap24(const TPixelBuffer& pixels) {
    if (pixels.Empty()) {
        throw std::invalid_argument("EncodeBitmap24: empty image");
    }
    // Colours are taken as 0xAARRGGBB words; alpha is ignored.
    const auto width = static_cast<std::uint64_t>(pixels.Width());
    const auto height = static_cast<std::uint64_t>(pixels.Height());
    const std::uint64_t stride = (width * 3 + 3) / 4 * 4;
    constexpr std::uint32_t kHeaders = 14 + 40;
    const std::uint64_t fileSize = kHeaders + stride * height;
    if (fileSize > 0xFFFFFFFFu) {
        throw std::invalid_argument("EncodeBitmap24: image too big for a bitmap file");
    }

    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(fileSize));
    unsigned char* p = bytes.data();
    p[0] = 0x42;
    p[1] = 0x4D;
    p += 2;
    Put32(p, static_cast<std::uint32_t>(fileSize));
    Put32(p, 0);  // reserved
    Put32(p, kHeaders);
    Put32(p, 40);
    Put32(p, static_cast<std::uint32_t>(width));
    Put32(p, static_cast<std::uint32_t>(height));  // positive: bottom-up
    Put16(p, 1);                                   // planes
    Put16(p, 24);                                  // bits per pixel
    Put32(p, 0);                                   // BI_RGB
    Put32(p, static_cast<std::uint32_t>(stride * height));
    Put32(p, 3780);  // 96 dots per inch, in pixels per metre
    Put32(p, 3780);
    Put32(p, 0);  // colours used
    Put32(p, 0);  // important colours

    const int w = pixels.Width();
    const std::size_t padding = static_cast<std::size_t>(stride - width * 3);
    for (int y = pixels.Height() - 1; y >= 0; --y) {
        const std::uint32_t* src = pixels.Row(y);
        for (int x = 0; x < w; ++x) {
            const std::uint32_t c = src[x];
            p[0] = static_cast<unsigned char>(c);
            p[1] = static_cast<unsigned char>(c >> 8);
            p[2] = static_cast<unsigned char>(c >> 16);
            p += 3;
        }
        std::memset(p, 0, padding);
        p += padding;
    }
    return bytes;
}
