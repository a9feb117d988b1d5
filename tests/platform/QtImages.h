// Qt's image reader as a second, independent reader in the bitmap tests, and
// QImage <-> TPixelBuffer for the cases that build their images with Qt. The
// shared bitmap code itself knows no Qt.
#pragma once

#include "platform/BitmapFile.h"
#include "platform/qt/QtNative.h"
#include "tests/support/BmpBytes.h"

#include <QByteArray>
#include <QImage>

#include <cstdint>
#include <vector>

inline QImage ToQImage(const TPixelBuffer& pixels) {
    return qt::QtImageView(pixels).copy();
}

// The bytes of the image written by the shared bitmap writer.
inline QByteArray EncodeBitmap24(const QImage& image) {
    const std::vector<std::uint8_t> bytes = EncodeBitmap24(qt::PixelsFromQtImage(image));
    return QByteArray(reinterpret_cast<const char*>(bytes.data()),
                      static_cast<qsizetype>(bytes.size()));
}

// Pixels of an image, top row first, as 0xRRGGBB.
inline std::vector<std::uint32_t> Pixels(const QImage& image) {
    return Pixels(qt::PixelsFromQtImage(image.convertToFormat(QImage::Format_RGB32)));
}

// The shared reader's results as QImages, for the cases that compare with Qt.
inline QImage ReadBitmapFileQ(const QString& name) {
    return ToQImage(ReadBitmapFile(name.toStdString()));
}
inline QImage DecodeBitmapQ(const unsigned char* data, std::size_t size) {
    return ToQImage(DecodeBitmap(data, size));
}
