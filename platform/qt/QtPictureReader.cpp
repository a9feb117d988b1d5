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
#include <stdexcept>

using namespace qt;

namespace {

// Qt refuses to allocate more than its limit for one image; the program's own
// bound (MaxPicturePixels at 4 bytes a pixel) is checked first and is the one
// that counts.
constexpr int AllocationLimitMegabytes = 512;

// The whole factor (1, 2, 4 or 8: what JPEG's scaled decoding offers) the
// picture can be reduced by and keep at least minShortSide pixels on its
// shorter side.
int ReductionFactor(const QSize& size, int minShortSide) {
    if (minShortSide <= 0) {
        return 1;
    }
    const int shorter = std::min(size.width(), size.height());
    int factor = 1;
    while (factor < 8 && shorter / (factor * 2) >= minShortSide) {
        factor *= 2;
    }
    return factor;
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

TDecodedPicture DecodePicture(const std::string& fileName, const std::vector<std::uint8_t>& bytes,
                              int minShortSide) {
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
        throw std::runtime_error(NotAPictureText(fileName));
    }
    const QSize size = reader.size();
    if (size.isValid()) {
        CheckPictureSize(fileName, size.width(), size.height());
        const int factor = ReductionFactor(size, minShortSide);
        if (factor > 1 && reader.supportsOption(QImageIOHandler::ScaledSize)) {
            // The size JPEG's scaled decoding gives for the factor, so that
            // Qt scales nothing further.
            reader.setScaledSize(
                QSize((size.width() + factor - 1) / factor, (size.height() + factor - 1) / factor));
        }
    }
    const QImage image = reader.read();
    if (image.isNull()) {
        throw std::runtime_error(UnreadablePictureText(fileName));
    }
    // A format whose header gave no size is held to the same bounds.
    if (!size.isValid()) {
        CheckPictureSize(fileName, image.width(), image.height());
    }
    TDecodedPicture picture;
    picture.pixels = PixelsFromQtImage(image);
    picture.fileWidth = size.isValid() ? size.width() : image.width();
    picture.fileHeight = size.isValid() ? size.height() : image.height();
    return picture;
}
