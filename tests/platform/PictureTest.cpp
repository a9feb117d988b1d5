/*
 * Tests TPicture, a bitmap reached through a canvas that reads and writes colours as 0x00BBGGRR
 * while the image beneath holds 0xAARRGGBB. The first Canvas request on an empty picture makes a
 * white bitmap of the size asked; later requests keep the bitmap that is there. Reads outside the
 * bitmap give -1 and writes there are ignored. Rectangle draws a pen-coloured border with a white
 * inside, clipped to the bitmap. Neither the assigned image nor a copy taken through Image() sees
 * later writes, and an assigned image is made opaque.
 */
#include "platform/Picture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

// Stops at the first pixel that differs; a 0 x 0 image passes, since neither loop runs.
bool AllPixels(const TPixelBuffer& image, std::uint32_t pixel) {
    for (int y = 0; y < image.Height(); ++y) {
        for (int x = 0; x < image.Width(); ++x) {
            if (image.At(x, y) != pixel) {
                return false;
            }
        }
    }
    return true;
}

// Packs the channels as 0xAARRGGBB with alpha forced to 0xFF, e.g. qRgb(0x11, 0x22, 0x33) is
// 0xFF112233.
constexpr std::uint32_t qRgb(std::uint32_t r, std::uint32_t g, std::uint32_t b) {
    return 0xFF000000u | (r << 16) | (g << 8) | b;
}

TPixelBuffer Filled(int w, int h, std::uint32_t colour) {
    return TPixelBuffer(w, h, colour);
}

TEST(Picture, EmptyPictureGetsABitmapOfTheControlsSizeOnFirstRequest) {
    TPicture picture;
    EXPECT_TRUE(picture.Empty());
    TBitmapCanvas& canvas = picture.Canvas(96, 77);
    EXPECT_FALSE(picture.Empty());
    EXPECT_EQ(canvas.Width(), 96);
    EXPECT_EQ(canvas.Height(), 77);
    EXPECT_TRUE(AllPixels(picture.Image(), qRgb(0xFF, 0xFF, 0xFF))) << "a new bitmap is white";
    // A later request keeps the bitmap it has.
    canvas.SetPixel(5, 5, 0x123456);
    // A request for another size does not resize a bitmap that already exists.
    EXPECT_EQ(picture.Canvas(10, 10).Width(), 96);
    EXPECT_EQ(picture.Canvas(96, 77).Pixel(5, 5), 0x123456);
}

TEST(Picture, PixelsOutsideTheBitmapReadInvalidAndIgnoreWrites) {
    TPicture picture;
    picture.Assign(Filled(3, 2, qRgb(0x11, 0x22, 0x33)));
    TBitmapCanvas& canvas = picture.Canvas(96, 77);
    struct Point {
        int x, y;
    } outside[] = {{-1, 0}, {0, -1}, {3, 0}, {0, 2}, {1000000, 1}, {-2147483647 - 1, 0}};
    for (const Point& p : outside) {
        EXPECT_EQ(canvas.Pixel(p.x, p.y), -1) << p.x << ',' << p.y;
        canvas.SetPixel(p.x, p.y, 0x000000);
    }
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 3; ++x) {
            // 0x332211 is qRgb(0x11, 0x22, 0x33) read back with red and blue swapped and alpha
            // dropped.
            EXPECT_EQ(canvas.Pixel(x, y), 0x332211) << x << ',' << y;
        }
    }
    // 0x00BBGGRR on the surface, 0xAARRGGBB underneath.
    canvas.SetPixel(1, 1, 0xFF0000);
    EXPECT_EQ(picture.Image().At(1, 1), qRgb(0, 0, 0xFF));
}

TEST(Picture, RectangleCoversExactlyItsBoundsAndIsClippedByTheBitmap) {
    struct Case {
        int bitmapW, bitmapH, w, h;
    } cases[] = {{96, 77, 96, 77}, {200, 150, 200, 150}, {5, 4, 3, 2}, {4, 4, 10, 10},
                 {1, 1, 1, 1},     {6, 5, 2, 7},         {6, 5, 1, 3}, {6, 5, 0, 3},
                 {6, 5, 3, 0},     {5, 5, 6, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.bitmapW << 'x' << c.bitmapH << " rect " << c.w << 'x' << c.h);
        TPicture picture;
        picture.Assign(Filled(c.bitmapW, c.bitmapH, qRgb(1, 2, 3)));
        TBitmapCanvas& canvas = picture.Canvas(96, 77);
        canvas.SetPenColor(0x0000FF);
        canvas.Rectangle(c.w, c.h);
        // The first wrong pixel of each case, so one case does not hide the next.
        std::string firstWrong;
        for (int y = 0; y < c.bitmapH && firstWrong.empty(); ++y) {
            for (int x = 0; x < c.bitmapW && firstWrong.empty(); ++x) {
                // Untouched pixels read as 0x030201, which is qRgb(1, 2, 3) in 0x00BBGGRR.
                TColorValue expected = 0x030201;
                if (x < c.w && y < c.h) {
                    // The border lies on the rectangle's first and last row and column, so for {6,
                    // 5, 2, 7} every pixel in the two columns is border (w is 2) and the bottom
                    // edge at y = 6 falls off the bitmap. A width or height of 0 leaves everything
                    // untouched.
                    const bool edge = x == 0 || y == 0 || x == c.w - 1 || y == c.h - 1;
                    expected = edge ? 0x0000FF : 0xFFFFFF;
                }
                if (canvas.Pixel(x, y) != expected) {
                    firstWrong = std::to_string(x) + ',' + std::to_string(y) + " is " +
                                 std::to_string(canvas.Pixel(x, y)) + ", expected " +
                                 std::to_string(expected);
                }
            }
        }
        // Comparing with "" prints the first wrong pixel on failure.
        EXPECT_EQ(firstWrong, "");
    }
}

TEST(Picture, WritesNeverReachACopyHeldElsewhere) {
    const TPixelBuffer source = Filled(8, 8, qRgb(9, 9, 9));
    TPicture picture;
    picture.Assign(source);
    picture.Canvas(96, 77).SetPixel(0, 0, 0xFFFFFF);
    picture.Canvas(96, 77).Rectangle(4, 4);
    EXPECT_EQ(source.At(0, 0), qRgb(9, 9, 9)) << "the assigned image was written to";
    EXPECT_EQ(source.At(2, 2), qRgb(9, 9, 9));

    const TPixelBuffer copy = picture.Image();
    picture.Canvas(96, 77).SetPixel(7, 7, 0x000000);
    picture.Canvas(96, 77).SetPenColor(0x00FF00);
    picture.Canvas(96, 77).Rectangle(8, 8);
    EXPECT_EQ(copy.At(7, 7), qRgb(9, 9, 9)) << "a copy taken through Image() changed";
    // This copy was taken after the first 4 x 4 rectangle, whose inside is white, so (2, 2) reads
    // white here.
    EXPECT_EQ(copy.At(2, 2), qRgb(0xFF, 0xFF, 0xFF));  // inside the first rectangle
    // (7, 7) is a corner of the 8 x 8 rectangle, so it takes the pen colour even though SetPixel
    // wrote 0x000000 there just before.
    EXPECT_EQ(picture.Canvas(96, 77).Pixel(7, 7), 0x00FF00);

    // An image is held opaque, whatever alpha it came with.
    picture.Assign(TPixelBuffer(4, 4, 0x00123456u));
    EXPECT_EQ(picture.Image().At(3, 3), 0xFF123456u);
    // After Assign, the canvas takes the image's size and ignores the 96 x 77 that is asked for.
    EXPECT_EQ(picture.Canvas(96, 77).Width(), 4);
}

}  // namespace
