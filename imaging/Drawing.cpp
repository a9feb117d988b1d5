// Points, lines, rectangles, flood fill, invert and flips on the slot's levels.
#include "imaging/Drawing.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace imaging {

namespace {

// Coordinates past this are refused: a line's arithmetic stays well inside
// 64 bits, and no pointer or key comes near it (the editor clamps to the slot).
constexpr int FarOutside = 1 << 20;

void CheckCoordinates(Point p) {
    if (p.x < -FarOutside || p.x > FarOutside || p.y < -FarOutside || p.y > FarOutside) {
        throw std::out_of_range("A point lies too far outside the picture.");
    }
}

std::size_t Index(int x, int y) {
    return static_cast<std::size_t>(y) * TargetWidth + static_cast<std::size_t>(x);
}

// The offset across the line at step t along it (t from 0 to major, with the
// sign of major): t x minor / major rounded to the nearest pixel. A half falls
// towards the start in the line's first half and towards its end in the
// second, so the line is point-symmetric about its middle, as drawn by hand.
long long Across(long long t, long long major, long long minor) {
    long long n = t * minor;
    long long d = major;
    if (d < 0) {
        n = -n;
        d = -d;
    }
    long long q = n / d;
    if (n % d != 0 && n < 0) {
        --q;  // division truncates towards zero; this is the floor
    }
    const long long twiceRest = 2 * (n - q * d);
    if (twiceRest < d) {
        return q;
    }
    if (twiceRest > d) {
        return q + 1;
    }
    const bool towardsStart = 2 * (t < 0 ? -t : t) <= d;
    // Of q and q + 1, the one nearer the start (offset 0) or the other.
    return (n >= 0) == towardsStart ? q : q + 1;
}

void HorizontalRun(Levels& levels, int x0, int x1, int y, std::uint8_t grey) {
    if (y < 0 || y >= TargetHeight) {
        return;
    }
    x0 = std::max(x0, 0);
    x1 = std::min(x1, TargetWidth - 1);
    for (int x = x0; x <= x1; ++x) {
        levels[Index(x, y)] = grey;
    }
}

void VerticalRun(Levels& levels, int x, int y0, int y1, std::uint8_t grey) {
    if (x < 0 || x >= TargetWidth) {
        return;
    }
    y0 = std::max(y0, 0);
    y1 = std::min(y1, TargetHeight - 1);
    for (int y = y0; y <= y1; ++y) {
        levels[Index(x, y)] = grey;
    }
}

}  // namespace

void CheckGrey(std::uint8_t grey) {
    if (grey > 3) {
        throw std::invalid_argument("A grey level must be 0 to 3.");
    }
}

Point ClampToSlot(Point p) {
    return {std::clamp(p.x, 0, TargetWidth - 1), std::clamp(p.y, 0, TargetHeight - 1)};
}

PixelRect Spanned(Point a, Point b) {
    int left = std::min(a.x, b.x);
    int top = std::min(a.y, b.y);
    return {left, top, std::max(a.x, b.x) - left + 1, std::max(a.y, b.y) - top + 1};
}

PixelRect ClipToSlot(const PixelRect& rect) {
    int left = std::max(rect.x, 0);
    int top = std::max(rect.y, 0);
    int right = std::min(rect.x + rect.width, TargetWidth);
    int bottom = std::min(rect.y + rect.height, TargetHeight);
    if (right <= left || bottom <= top) {
        return {};
    }
    return {left, top, right - left, bottom - top};
}

std::uint8_t LevelAt(const Levels& levels, Point p) {
    return levels[Index(p.x, p.y)];
}

void SetPoint(Levels& levels, Point p, std::uint8_t grey) {
    CheckGrey(grey);
    if (InSlot(p)) {
        levels[Index(p.x, p.y)] = grey;
    }
}

std::vector<Point> LinePixels(Point a, Point b) {
    CheckCoordinates(a);
    CheckCoordinates(b);
    // Always walk from the same end, so that a line drawn from b to a is the
    // line from a to b, pixel for pixel (rounding halves would otherwise fall
    // the other way).
    if (b.x < a.x || (b.x == a.x && b.y < a.y)) {
        std::swap(a, b);
    }
    const long long dx = static_cast<long long>(b.x) - a.x;  // >= 0
    const long long dy = static_cast<long long>(b.y) - a.y;
    std::vector<Point> pixels;
    if (dx >= (dy < 0 ? -dy : dy)) {
        // One pixel a column. Only the columns inside the slot are walked.
        const int from = std::max(a.x, 0);
        const int to = std::min(b.x, TargetWidth - 1);
        for (int x = from; x <= to; ++x) {
            const long long y = dx == 0 ? a.y : a.y + Across(x - a.x, dx, dy);
            if (y >= 0 && y < TargetHeight) {
                pixels.push_back({x, static_cast<int>(y)});
            }
        }
    } else {
        // One pixel a row.
        const int from = std::max(std::min(a.y, b.y), 0);
        const int to = std::min(std::max(a.y, b.y), TargetHeight - 1);
        for (int y = from; y <= to; ++y) {
            const long long x = a.x + Across(static_cast<long long>(y) - a.y, dy, dx);
            if (x >= 0 && x < TargetWidth) {
                pixels.push_back({static_cast<int>(x), y});
            }
        }
    }
    return pixels;
}

void DrawLine(Levels& levels, Point a, Point b, std::uint8_t grey) {
    CheckGrey(grey);
    for (Point p : LinePixels(a, b)) {
        levels[Index(p.x, p.y)] = grey;
    }
}

void DrawRectangle(Levels& levels, Point a, Point b, std::uint8_t grey, bool filled) {
    CheckGrey(grey);
    CheckCoordinates(a);
    CheckCoordinates(b);
    const PixelRect r = Spanned(a, b);
    const int right = r.x + r.width - 1;
    const int bottom = r.y + r.height - 1;
    if (filled) {
        const PixelRect inside = ClipToSlot(r);
        for (int y = inside.y; y < inside.y + inside.height; ++y) {
            HorizontalRun(levels, inside.x, inside.x + inside.width - 1, y, grey);
        }
        return;
    }
    HorizontalRun(levels, r.x, right, r.y, grey);
    HorizontalRun(levels, r.x, right, bottom, grey);
    VerticalRun(levels, r.x, r.y, bottom, grey);
    VerticalRun(levels, right, r.y, bottom, grey);
}

bool FloodFill(Levels& levels, Point start, std::uint8_t grey) {
    CheckGrey(grey);
    if (!InSlot(start)) {
        return false;
    }
    const std::uint8_t old = levels[Index(start.x, start.y)];
    if (old == grey) {
        return false;
    }
    // Scanline fill: each run of the old grey is filled whole, and the rows
    // above and below it are searched for runs still to fill. The stack holds
    // seeds; a pixel is filled once, so the work is bounded by the slot.
    std::vector<Point> seeds{start};
    seeds.reserve(256);
    while (!seeds.empty()) {
        const Point seed = seeds.back();
        seeds.pop_back();
        if (levels[Index(seed.x, seed.y)] != old) {
            continue;
        }
        int left = seed.x;
        while (left > 0 && levels[Index(left - 1, seed.y)] == old) {
            --left;
        }
        int right = seed.x;
        while (right < TargetWidth - 1 && levels[Index(right + 1, seed.y)] == old) {
            ++right;
        }
        for (int x = left; x <= right; ++x) {
            levels[Index(x, seed.y)] = grey;
        }
        for (int ny : {seed.y - 1, seed.y + 1}) {
            if (ny < 0 || ny >= TargetHeight) {
                continue;
            }
            bool inRun = false;
            for (int x = left; x <= right; ++x) {
                const bool fillable = levels[Index(x, ny)] == old;
                if (fillable && !inRun) {
                    seeds.push_back({x, ny});
                }
                inRun = fillable;
            }
        }
    }
    return true;
}

void Invert(Levels& levels) {
    for (auto& level : levels) {
        level = static_cast<std::uint8_t>(3 - (level & 3));
    }
}

void FlipHorizontally(Levels& levels) {
    for (int y = 0; y < TargetHeight; ++y) {
        std::reverse(levels.begin() + static_cast<std::ptrdiff_t>(Index(0, y)),
                     levels.begin() + static_cast<std::ptrdiff_t>(Index(0, y + 1)));
    }
}

void FlipVertically(Levels& levels) {
    for (int y = 0; y < TargetHeight / 2; ++y) {
        std::swap_ranges(
            levels.begin() + static_cast<std::ptrdiff_t>(Index(0, y)),
            levels.begin() + static_cast<std::ptrdiff_t>(Index(0, y + 1)),
            levels.begin() + static_cast<std::ptrdiff_t>(Index(0, TargetHeight - 1 - y)));
    }
}

}  // namespace imaging
