// Drawing on the slot's 96 x 77 levels (each 0 black .. 3 white): points,
// lines, rectangles, flood fill, invert and flips. What the Touch up editor
// draws with; standard library only, so both systems share it. Every
// operation clips to the slot: a point outside it is left out, never an
// error, so a stroke or shape may start, end or run outside the slot. A grey
// above 3 is refused (std::invalid_argument), so nothing here can make a
// pixel that is not one of the four greys.
#pragma once

#include "imaging/Imaging.h"

#include <cstdint>
#include <vector>

namespace imaging {

struct Point {
    int x = 0;
    int y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

// A rectangle of pixels: left, top, and its size (empty when either is 0).
struct PixelRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    bool Empty() const { return width <= 0 || height <= 0; }
    bool Contains(Point p) const {
        return p.x >= x && p.y >= y && p.x < x + width && p.y < y + height;
    }
    friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

constexpr bool InSlot(Point p) {
    return p.x >= 0 && p.y >= 0 && p.x < TargetWidth && p.y < TargetHeight;
}

// The nearest pixel of the slot (what a drag that leaves the canvas draws to).
Point ClampToSlot(Point p);

// The rectangle spanned by two corners in any order, both included.
PixelRect Spanned(Point a, Point b);

// The part of a rectangle inside the slot (empty when none is).
PixelRect ClipToSlot(const PixelRect& rect);

std::uint8_t LevelAt(const Levels& levels, Point p);  // p inside the slot
void SetPoint(Levels& levels, Point p, std::uint8_t grey);

// The pixels of the 8-connected line from a to b, both ends included, one a
// column (or a row, for a steep line): the same pixels whichever end it is
// drawn from. Only those inside the slot are listed, at most 96 however far
// outside the ends lie.
std::vector<Point> LinePixels(Point a, Point b);
void DrawLine(Levels& levels, Point a, Point b, std::uint8_t grey);

// Corner to corner in any order, both corners included: the one-pixel outline,
// or the whole area when filled.
void DrawRectangle(Levels& levels, Point a, Point b, std::uint8_t grey, bool filled);

// Fills the 4-connected area of start's grey, up to other greys and the
// slot's edges. Filling with the grey already there, or from outside the
// slot, changes nothing; returns whether a pixel changed.
bool FloodFill(Levels& levels, Point start, std::uint8_t grey);

// Each grey to its opposite (black <-> white, dark <-> light grey).
void Invert(Levels& levels);
void FlipHorizontally(Levels& levels);
void FlipVertically(Levels& levels);

// Throws std::invalid_argument for a grey above 3.
void CheckGrey(std::uint8_t grey);

}  // namespace imaging
