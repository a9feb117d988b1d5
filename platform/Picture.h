// A picture holds one image, a bitmap (or nothing yet), and offers the drawing
// surface on it.
#pragma once

#include "platform/ColorValue.h"

#include <QImage>
#include <QString>

// The drawing surface on a picture's bitmap: pixel read and write, a
// rectangle, a pen colour; the brush is solid white. It works on the image
// itself, so it always sees the picture's current image; writes go through
// QImage's own non-const access, which detaches the image first, so a copy
// held elsewhere is never written to.
class TBitmapCanvas {
public:
    explicit TBitmapCanvas(QImage& image) : image_(image) {}
    TBitmapCanvas(const TBitmapCanvas&) = delete;
    TBitmapCanvas& operator=(const TBitmapCanvas&) = delete;

    int Width() const { return image_.width(); }
    int Height() const { return image_.height(); }

    // InvalidColorValue outside the bitmap.
    TColorValue Pixel(int x, int y) const;
    // Does nothing outside the bitmap.
    void SetPixel(int x, int y, TColorValue value);
    // Covers 0 <= x < w, 0 <= y < h (clipped to the bitmap): a one-pixel
    // outline in the pen colour, the inside in the brush colour.
    void Rectangle(int w, int h);

    TColorValue PenColor() const { return pen_; }
    void SetPenColor(TColorValue value) { pen_ = value; }
    TColorValue BrushColor() const { return brush_; }

private:
    QImage& image_;
    TColorValue pen_ = 0x000000;
    TColorValue brush_ = 0xFFFFFF;
};

class TPicture {
public:
    TPicture() = default;
    TPicture(const TPicture&) = delete;
    TPicture& operator=(const TPicture&) = delete;

    bool Empty() const { return image_.isNull(); }
    int Width() const { return image_.width(); }
    int Height() const { return image_.height(); }
    // Copies of it stay as they are when the picture is drawn on later.
    const QImage& Image() const { return image_; }

    // The surface; a picture without an image first gets a bitmap of the
    // given size (the picture control's own).
    TBitmapCanvas& Canvas(int emptyWidth = 96, int emptyHeight = 77);

    // Replaces the image, held as a 32-bit one; the surface keeps its pen.
    void Assign(const QImage& image);

    // Reads a bitmap file, chosen by the name's extension (bmp only, letter
    // case ignored). The old image is replaced only once the file has been
    // read whole; on any error nothing changes.
    void LoadFromFile(const QString& fileName);

    // Writes the whole image as an uncompressed 24-bit bitmap file, replacing
    // an existing file only once the new one is complete.
    void SaveToFile(const QString& fileName) const;

private:
    QImage image_;
    TBitmapCanvas canvas_{image_};
};
