#include "platform/BitmapFile.h"

#include "platform/BitmapDecoder.h"
#include "platform/FileRoutines.h"

#include <QFile>

#include <cstring>
#include <stdexcept>
#include <vector>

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

QImage DecodeBitmap(const unsigned char* data, std::size_t size, std::uint64_t maxPixels) {
    MemoryBitmapSource source(data, size);
    return DecodeBitmapSource(source, maxPixels);
}

QImage ReadBitmapFile(const QString& fileName, std::uint64_t maxPixels) {
    // The file routines refuse anything but a regular file before opening it;
    // a failure before the size is known is a file that cannot be opened, one
    // after it a read cut short.
    bool opened = false;
    std::vector<std::uint8_t> bytes;
    try {
        bytes = ReadWholeFile(QFile::encodeName(fileName).toStdString(),
                              [&](std::uint64_t) { opened = true; });
    } catch (const EInOutError&) {
        if (!opened) {
            throw std::runtime_error("Cannot open file " + fileName.toStdString());
        }
        ThrowStreamReadError();
    }
    return DecodeBitmap(bytes.data(), bytes.size(), maxPixels);
}

QByteArray EncodeBitmap24(const QImage& image) {
    if (image.isNull()) {
        throw std::invalid_argument("EncodeBitmap24: null image");
    }
    // Colours are taken as 0xAARRGGBB words; alpha is ignored.
    const QImage pixels =
        image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32
            ? image
            : image.convertToFormat(QImage::Format_ARGB32);
    const auto width = static_cast<std::uint64_t>(pixels.width());
    const auto height = static_cast<std::uint64_t>(pixels.height());
    const std::uint64_t stride = (width * 3 + 3) / 4 * 4;
    constexpr std::uint32_t kHeaders = 14 + 40;
    const std::uint64_t fileSize = kHeaders + stride * height;
    if (fileSize > 0xFFFFFFFFu) {
        throw std::invalid_argument("EncodeBitmap24: image too big for a bitmap file");
    }

    QByteArray bytes(static_cast<qsizetype>(fileSize), Qt::Uninitialized);
    auto* p = reinterpret_cast<unsigned char*>(bytes.data());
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

    const int w = pixels.width();
    const std::size_t padding = static_cast<std::size_t>(stride - width * 3);
    for (int y = pixels.height() - 1; y >= 0; --y) {
        const auto* src = reinterpret_cast<const QRgb*>(pixels.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            const QRgb c = src[x];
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
