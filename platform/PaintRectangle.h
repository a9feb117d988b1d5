// The rectangle every drawing surface of the program draws: the one rule,
// written once for the picture's canvas, the test surfaces and the sample
// generator.
#pragma once

#include "platform/ColorValue.h"

#include <algorithm>

// Paints the rectangle covering 0 <= x < w, 0 <= y < h, clipped to a surface
// of clipWidth x clipHeight: a one-pixel outline along its own edge pixels
// (x = 0, y = 0, x = w - 1, y = h - 1) in the pen colour, the inside in the
// brush colour. The clip only hides pixels: a rectangle larger than the
// surface shows no outline where its edges fall outside. fillRun(x, y,
// count, colour) is called for each run of pixels of one colour, row by row
// from the top and left to right, each pixel painted in exactly one run.
template <class FillRun>
void PaintRectangleRuns(int w, int h, int clipWidth, int clipHeight, TColorValue pen,
                        TColorValue brush, FillRun&& fillRun) {
    const int right = std::min(w, clipWidth);
    const int bottom = std::min(h, clipHeight);
    if (right <= 0) {
        return;
    }
    for (int y = 0; y < bottom; ++y) {
        if (y == 0 || y == h - 1) {
            fillRun(0, y, right, pen);
            continue;
        }
        fillRun(0, y, 1, pen);
        // The inside runs up to the right edge, or to the clip before it.
        if (const int insideEnd = std::min(right, w - 1); insideEnd > 1) {
            fillRun(1, y, insideEnd - 1, brush);
        }
        if (w - 1 >= 1 && w - 1 < right) {
            fillRun(w - 1, y, 1, pen);
        }
    }
}

// The same rectangle a pixel at a time: setPixel(x, y, colour) is called
// once for every pixel painted, row by row from the top.
template <class SetPixel>
void PaintRectangle(int w, int h, int clipWidth, int clipHeight, TColorValue pen, TColorValue brush,
                    SetPixel&& setPixel) {
    PaintRectangleRuns(w, h, clipWidth, clipHeight, pen, brush,
                       [&setPixel](int x, int y, int count, TColorValue colour) {
                           for (int i = 0; i < count; ++i) {
                               setPixel(x + i, y, colour);
                           }
                       });
}
