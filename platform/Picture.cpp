/*
 * Holds the picture's image and draws on it. The canvas keeps a reference to the picture's image_,
 * so every replacement of image_ (Canvas, Assign, LoadFromFile) is seen by the canvas without
 * rebinding it. The picture declares image_ before canvas_, so the reference binds to a
 * constructed buffer. Files are read through the bitmap decoder and written through the shared
 * ReplaceFileContents.
 */
#include "platform/Picture.h"

#include "platform/BitmapFile.h"
#include "platform/FileRoutines.h"
#include "platform/PaintRectangle.h"
#include "platform/PictureFormats.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

TColorValue TBitmapCanvas::Pixel(int x, int y) const {
    if (!image_.Contains(x, y)) {
        return InvalidColorValue;
    }
    return ColorValueFromPixel(image_.At(x, y));
}

void TBitmapCanvas::SetPixel(int x, int y, TColorValue value) {
    if (image_.Contains(x, y)) {
        image_.At(x, y) = PixelFromColorValue(value);
    }
}

void TBitmapCanvas::Rectangle(int w, int h) {
    // A run at a time: the window's start paints three whole pictures.
    PaintRectangleRuns(w, h, image_.Width(), image_.Height(), pen_, brush_,
                       [this](int x, int y, int count, TColorValue color) {
                           // PaintRectangleRuns clips every run to the image's width and height,
                           // so the fill stays inside the row.
                           std::fill_n(image_.Row(y) + x, count, PixelFromColorValue(color));
                       });
}

TBitmapCanvas& TPicture::Canvas(int emptyWidth, int emptyHeight) {
    if (image_.Empty()) {
        // Only an empty picture gets the white bitmap; an existing image keeps its size whatever
        // arguments are passed.
        image_ = TPixelBuffer(emptyWidth, emptyHeight, PixelFromColorValue(0xFFFFFF));
    }
    return canvas_;
}

void TPicture::Assign(TPixelBuffer image) {
    for (int y = 0; y < image.Height(); ++y) {
        std::uint32_t* row = image.Row(y);
        for (int x = 0; x < image.Width(); ++x) {
            // Forces full alpha, so Image() keeps its promise of alpha 0xFF whatever the buffer
            // held.
            row[x] |= 0xFF000000u;
        }
    }
    image_ = std::move(image);
}

void TPicture::LoadFromFile(const std::string& fileName) {
    const std::string extension = PictureFileExtension(fileName);
    if (!IsReadablePictureExtension(extension)) {
        throw std::runtime_error("Unknown picture file extension (." + extension + ")");
    }
    // Read whole before anything is replaced; the decoder gives opaque pixels.
    image_ = ReadBitmapFile(fileName);
}

void TPicture::SaveToFile(const std::string& fileName) const {
    // The whole file is encoded before any file is touched, so an encoding failure leaves the
    // target as it was.
    const std::vector<std::uint8_t> bytes = EncodeBitmap24(image_);
    ReplaceFileContents(fileName, bytes.data(), bytes.size(), FileErrorTexts::FileStream);
}
