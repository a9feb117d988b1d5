// Decoding picture files through Qt's image reader and its format plugins
// (Debian's qt6-image-formats-plugins adds TIFF, WebP and more).
#include "platform/PictureReader.h"
#include "platform/qt/QtNative.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <QSet>
#include <QStringList>

#include <algorithm>
#include <png.h>
#include <stdexcept>

using namespace qt;

namespace {

// Qt refuses to allocate more than its limit for one image. The program's own
// bounds are checked first and are the ones that count: the limit only has to
// let through the largest picture they allow at 8 bytes a pixel (a 16-bit
// TIFF, which Qt decodes at 16 bits).
constexpr int AllocationLimitMegabytes = 1024;

// A PNG through libpng (Qt's PNG reader uses it too, but decodes 16-bit
// pictures at 16 bits, twice the memory, and then needs a copy at 8 bits):
// straight into the pixel buffer at 8 bits a sample, blue, green, red, alpha
// in memory, row by row.
TDecodedPicture DecodePng(const PictureOrigin& origin, const std::vector<std::uint8_t>& bytes) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()) == 0) {
        throw std::runtime_error(UnreadablePictureText(origin));
    }
    // Frees what libpng holds on every path out.
    struct Done {
        png_image& image;
        ~Done() { png_image_free(&image); }
    } done{image};
    CheckPictureSize(origin, image.width, image.height);
    // A 16-bit picture without a gamma chunk is taken as sRGB, as Qt, web
    // browsers and painting programs take it (libpng's default is linear).
    image.flags |= PNG_IMAGE_FLAG_16BIT_sRGB;
    image.format = PNG_FORMAT_BGRA;
    TDecodedPicture picture;
    picture.pixels = TPixelBuffer(static_cast<int>(image.width), static_cast<int>(image.height), 0);
    if (png_image_finish_read(&image, nullptr, picture.pixels.Data(),
                              static_cast<png_int_32>(image.width * 4), nullptr) == 0) {
        throw std::runtime_error(UnreadablePictureText(origin));
    }
    picture.fileWidth = static_cast<int>(image.width);
    picture.fileHeight = static_cast<int>(image.height);
    return picture;
}

// Reads the reader's picture of the size given. Where Qt decodes to 32-bit
// words (most JPEGs, opaque or straight alpha), it decodes straight into the
// pixel buffer; else the image it gives is copied.
TPixelBuffer ReadPixels(QImageReader& reader, const QSize& size) {
    const QImage::Format format = reader.imageFormat();
    if (size.isValid() && (format == QImage::Format_RGB32 || format == QImage::Format_ARGB32)) {
        TPixelBuffer pixels(size.width(), size.height(), 0);
        QImage target(reinterpret_cast<uchar*>(pixels.Data()), size.width(), size.height(),
                      static_cast<qsizetype>(size.width()) * 4, format);
        if (!reader.read(&target)) {
            return TPixelBuffer();
        }
        if (target.constBits() == reinterpret_cast<const uchar*>(pixels.Data()) &&
            target.size() == size && target.format() == format) {
            return pixels;
        }
        return PixelsFromQtImage(target);
    }
    const QImage image = reader.read();
    return image.isNull() ? TPixelBuffer() : PixelsFromQtImage(image);
}

}  // namespace

std::string ReadablePictureFilter() {
    QStringList patterns;
    QSet<QString> seen;
    for (const QByteArray& format : QImageReader::supportedImageFormats()) {
        const QString lower = QString::fromLatin1(format).toLower();
        // Qt names some formats by more than an extension (e.g. "svgz" is
        // one, "jfif" too); every name it lists is one.
        for (const QString& extension : {lower, lower.toUpper()}) {
            if (!seen.contains(extension)) {
                seen.insert(extension);
                patterns << QStringLiteral("*.") + extension;
            }
        }
    }
    return "Pictures|" + StdText(patterns.join(QLatin1Char(';'))) + "|Any file|*.*";
}

TDecodedPicture DecodePicture(const PictureOrigin& origin, const std::vector<std::uint8_t>& bytes,
                              int minShortSide) {
    CheckClaimedPictureSize(origin, bytes);
    CheckPictureComplete(origin, bytes);
    QSize size;
    try {
        if (SignatureOf(bytes) == PictureSignature::Png) {
            if (bytes.size() >= 24) {
                auto be32 = [&](std::size_t at) {
                    return static_cast<int>(std::uint32_t{bytes[at]} << 24 |
                                            std::uint32_t{bytes[at + 1]} << 16 |
                                            std::uint32_t{bytes[at + 2]} << 8 | bytes[at + 3]);
                };
                size = QSize(be32(16), be32(20));
            }
            return DecodePng(origin, bytes);
        }
        QImageReader::setAllocationLimit(AllocationLimitMegabytes);
        QByteArray data = QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()),
                                                  static_cast<qsizetype>(bytes.size()));
        QBuffer buffer(&data);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        reader.setDecideFormatFromContent(true);
        // The orientation tag is applied by the caller, the same way on every
        // system.
        reader.setAutoTransform(false);
        if (!reader.canRead()) {
            throw std::runtime_error(NotAPictureText(origin));
        }
        size = reader.size();
        QSize decoded = size;
        if (size.isValid()) {
            CheckPictureSize(origin, size.width(), size.height());
            const int factor = ReductionFactor(size.width(), size.height(), minShortSide);
            if (factor > 1 && reader.supportsOption(QImageIOHandler::ScaledSize)) {
                // The size JPEG's scaled decoding gives for the factor, so
                // that Qt scales nothing further.
                decoded = QSize((size.width() + factor - 1) / factor,
                                (size.height() + factor - 1) / factor);
                reader.setScaledSize(decoded);
            }
        }
        TDecodedPicture picture;
        picture.pixels = ReadPixels(reader, decoded);
        if (picture.pixels.Empty()) {
            throw std::runtime_error(UnreadablePictureText(origin));
        }
        // A format whose header gave no size is held to the same bounds.
        if (!size.isValid()) {
            CheckPictureSize(origin, picture.pixels.Width(), picture.pixels.Height());
        }
        picture.fileWidth = size.isValid() ? size.width() : picture.pixels.Width();
        picture.fileHeight = size.isValid() ? size.height() : picture.pixels.Height();
        return picture;
    } catch (const std::bad_alloc&) {
        throw std::runtime_error(PictureOutOfMemoryText(origin, size.width(), size.height()));
    }
}
