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
// surface shows no outline where its edges fall outside. setPixel(x, y, colour)
// is called once for every pixel painted, row by row from the top.
template <class SetPixel>
void PaintRectangle(int w, int h, int clipWidth, int clipHeight, TColorValue pen, TColorValue brush,
                    SetPixel&& setPixel) {
    const int right = std::min(w, clipWidth);
    const int bottom = std::min(h, clipHeight);
    for (int y = 0; y < bottom; ++y) {
        for (int x = 0; x < right; ++x) {
            const bool edge = x == 0 || y == 0 || x == w - 1 || y == h - 1;
            setPixel(x, y, edge ? pen : brush);
        }
    }
}
