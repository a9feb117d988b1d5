// A picture holds one image, a bitmap (or nothing yet), and offers the drawing
// surface on it. The same on every platform: the image is a TPixelBuffer and
// the files are read and written by the shared bitmap decoder and writer.
#pragma once

#include "platform/ColorValue.h"
#include "platform/PixelBuffer.h"

#include <string>

// The drawing surface on a picture's bitmap: pixel read and write, a
// rectangle, a pen colour; the brush is solid white. It works on the
// picture's image itself, so it always sees the picture's current image.
class TBitmapCanvas {
public:
    explicit TBitmapCanvas(TPixelBuffer& image) : image_(image) {}
    TBitmapCanvas(const TBitmapCanvas&) = delete;
    TBitmapCanvas& operator=(const TBitmapCanvas&) = delete;

    int Width() const { return image_.Width(); }
    int Height() const { return image_.Height(); }

    // InvalidColorValue outside the bitmap.
    TColorValue Pixel(int x, int y) const;
    // Does nothing outside the bitmap.
    void SetPixel(int x, int y, TColorValue value);
    // Covers 0 <= x < w, 0 <= y < h (clipped to the bitmap): a one-pixel
    // outline in the pen colour, the inside in the brush colour
    // (PaintRectangle).
    void Rectangle(int w, int h);

    TColorValue PenColor() const { return pen_; }
    void SetPenColor(TColorValue value) { pen_ = value; }
    TColorValue BrushColor() const { return brush_; }

private:
    TPixelBuffer& image_;
    TColorValue pen_ = 0x000000;
    TColorValue brush_ = 0xFFFFFF;
};

class TPicture {
public:
    TPicture() = default;
    TPicture(const TPicture&) = delete;
    TPicture& operator=(const TPicture&) = delete;

    // No image yet (also after an image of 0 x 0 pixels).
    bool Empty() const { return image_.Empty(); }
    int Width() const { return image_.Width(); }
    int Height() const { return image_.Height(); }
    // The image's pixels, alpha 0xFF. A copy stays as it is when the picture
    // is drawn on later.
    const TPixelBuffer& Image() const { return image_; }

    // The surface; a picture without an image first gets a white bitmap of
    // the given size (the picture control's own).
    TBitmapCanvas& Canvas(int emptyWidth, int emptyHeight);

    // Replaces the image; alpha is set to 0xFF. The surface keeps its pen.
    void Assign(TPixelBuffer image);

    // Reads a picture file, chosen by the name's extension (ReadablePictureFormats,
    // letter case ignored); the name is UTF-8, as the file dialogs give it. The
    // old image is replaced only once the file has been read whole; on any
    // error nothing changes. Errors: "Unknown picture file extension (.<ext>)",
    // "Cannot open file <name>", the decoder's texts (BitmapFile.h).
    void LoadFromFile(const std::string& fileName);

    // Writes the whole image as an uncompressed 24-bit bitmap file, replacing
    // an existing file only once the new one is complete ("Cannot create file
    // <name>", "Stream write error").
    void SaveToFile(const std::string& fileName) const;

private:
    TPixelBuffer image_;
    TBitmapCanvas canvas_{image_};
};
