// A rectangle in pixels: left, top, width, height, as the controls' bounds
// are given. Negative positions and sizes reaching past a window are allowed.
#pragma once

#include <ostream>

struct TRect {
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;

    // The first column and row past the rectangle.
    constexpr int Right() const { return Left + Width; }
    constexpr int Bottom() const { return Top + Height; }
    constexpr bool Empty() const { return Width <= 0 || Height <= 0; }
    constexpr bool Contains(int x, int y) const {
        return x >= Left && x < Right() && y >= Top && y < Bottom();
    }
    friend constexpr bool operator==(const TRect&, const TRect&) = default;
};

// "(left, top, width x height)", for test failures.
inline std::ostream& operator<<(std::ostream& out, const TRect& r) {
    return out << '(' << r.Left << ", " << r.Top << ", " << r.Width << " x " << r.Height << ')';
}
