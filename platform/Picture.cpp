#include "platform/Picture.h"

#include "platform/BitmapFile.h"
#include "platform/FileRoutines.h"
#include "platform/PictureFormats.h"

#include <QFile>

#include <algorithm>
#include <stdexcept>

TColorValue TBitmapCanvas::Pixel(int x, int y) const {
    if (!image_.valid(x, y))
        return InvalidColorValue;
    return ColorValueFromRgb(image_.pixel(x, y));
}

void TBitmapCanvas::SetPixel(int x, int y, TColorValue value) {
    if (image_.valid(x, y))
        image_.setPixel(x, y, RgbFromColorValue(value));
}

void TBitmapCanvas::Rectangle(int w, int h) {
    // The rectangle's own edges are at x = w - 1 and y = h - 1; the bitmap
    // clips it, so a rectangle larger than the bitmap shows no outline there.
    const QRgb pen = RgbFromColorValue(pen_);
    const QRgb brush = RgbFromColorValue(brush_);
    const int clipW = std::min(w, image_.width());
    const int clipH = std::min(h, image_.height());
    for (int y = 0; y < clipH; ++y) {
        // scanLine() detaches the image like setPixel(); the picture holds
        // every image as a 32-bit one, one QRgb a pixel.
        auto* row = reinterpret_cast<QRgb*>(image_.scanLine(y));
        for (int x = 0; x < clipW; ++x) {
            const bool edge = x == 0 || y == 0 || x == w - 1 || y == h - 1;
            row[x] = edge ? pen : brush;
        }
    }
}

TBitmapCanvas& TPicture::Canvas(int emptyWidth, int emptyHeight) {
    if (image_.isNull()) {
        image_ = QImage(emptyWidth, emptyHeight, QImage::Format_RGB32);
        image_.fill(Qt::white);
    }
    return canvas_;
}

void TPicture::Assign(const QImage& image) {
    image_ = image.format() == QImage::Format_RGB32 ? image
                                                    : image.convertToFormat(QImage::Format_RGB32);
}

void TPicture::LoadFromFile(const QString& fileName) {
    const QString extension = PictureFileExtension(fileName);
    if (!IsReadablePictureExtension(extension))
        throw std::runtime_error(
            QStringLiteral("Unknown picture file extension (.%1)").arg(extension).toStdString());
    // Read whole before anything is replaced.
    Assign(ReadBitmapFile(fileName));
}

void TPicture::SaveToFile(const QString& fileName) const {
    const QByteArray bytes = EncodeBitmap24(image_);
    ReplaceFileContents(QFile::encodeName(fileName).toStdString(), bytes.constData(),
                        static_cast<std::size_t>(bytes.size()), FileErrorTexts::FileStream);
}
