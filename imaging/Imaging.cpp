// Orientation, the Picture dialog's settings, fitting and the four ways to
// the greys.
//
// Light and gamma: pixel values are sRGB-encoded, as files and screens have
// them. Everything that mixes light works on linear light (the sRGB curve
// undone): averaging source pixels into a slot pixel, and the dithers, whose
// patterns the eye averages as light. The four display greys are the slot
// codec's palette as a screen shows it (0x808080 is 21.6 % of white's light,
// 0xC0C0C0 52.7 %), so a dithered area gives off the light of the picture's
// area. What a user turns by hand works on the encoded values, as in any
// picture editor: brightness, contrast, invert, and "Cut", which is the slot
// codec's own thresholds on the encoded colour.
#include "imaging/Imaging.h"

#include "section/SlotCodec.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>

namespace imaging {

namespace {

constexpr auto SlotPixels = static_cast<std::size_t>(SlotPixelCount);

void CheckImage(const Image& image) {
    if (image.width <= 0 || image.height <= 0 ||
        image.pixels.size() !=
            static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height)) {
        throw std::invalid_argument("The picture is empty.");
    }
}

double ToLinear(double encoded) {
    return encoded <= 0.04045 ? encoded / 12.92 : std::pow((encoded + 0.055) / 1.055, 2.4);
}

double ToEncoded(double linear) {
    return linear <= 0.0031308 ? linear * 12.92 : 1.055 * std::pow(linear, 1 / 2.4) - 0.055;
}

// Linear light of the encoded values: each 8-bit value, and a fine table over
// 0 .. 1 for values the tone controls have moved off the 8-bit steps.
struct LightTables {
    static constexpr int FineSteps = 4096;
    std::array<float, 256> ofByte{};
    std::array<float, FineSteps + 1> fine{};

    LightTables() {
        for (int v = 0; v < 256; ++v) {
            ofByte[static_cast<std::size_t>(v)] = static_cast<float>(ToLinear(v / 255.0));
        }
        for (int i = 0; i <= FineSteps; ++i) {
            fine[static_cast<std::size_t>(i)] =
                static_cast<float>(ToLinear(static_cast<double>(i) / FineSteps));
        }
    }

    // encoded in 0 .. 1, by linear interpolation between the fine steps.
    float Linear(float encoded) const {
        const float at = std::clamp(encoded, 0.0f, 1.0f) * FineSteps;
        const int i = std::min(static_cast<int>(at), FineSteps - 1);
        const float t = at - static_cast<float>(i);
        const auto u = static_cast<std::size_t>(i);
        return fine[u] + (fine[u + 1] - fine[u]) * t;
    }
};

const LightTables& Light() {
    static const LightTables tables;
    return tables;
}

// The display greys in linear light, level 0 .. 3.
const std::array<float, 4>& LevelLight() {
    static const std::array<float, 4> light = [] {
        std::array<float, 4> l{};
        for (std::size_t k = 0; k < 4; ++k) {
            l[k] = static_cast<float>(ToLinear((DisplayGreys[k] & 0xFFu) / 255.0));
        }
        return l;
    }();
    return light;
}

// The settings' clockwise quarter turns as 0 .. 3 (any int: -1 is 3).
int QuarterTurns(const Settings& settings) {
    return ((settings.quarterTurns % 4) + 4) % 4;
}

// The geometric steps after orientation, as a map of the plane: a point
// (x, y) of the source goes to (m[0] x + m[1] y + ox, m[2] x + m[3] y + oy)
// of the turned and flipped picture, whose size is width x height.
struct Placement {
    std::array<int, 4> m{1, 0, 0, 1};
    double ox = 0, oy = 0;
    int width = 0, height = 0;

    // Then q (a map of the plane fixing the origin), then the shift (sx, sy).
    void Then(const std::array<int, 4>& q, double sx, double sy) {
        const std::array<int, 4> n{q[0] * m[0] + q[1] * m[2], q[0] * m[1] + q[1] * m[3],
                                   q[2] * m[0] + q[3] * m[2], q[2] * m[1] + q[3] * m[3]};
        const double nx = q[0] * ox + q[1] * oy + sx;
        const double ny = q[2] * ox + q[3] * oy + sy;
        m = n;
        ox = nx;
        oy = ny;
    }
    // Where a point of the turned and flipped picture lies in the source
    // (the inverse map: m is orthogonal, its inverse its transpose).
    void Back(double x, double y, double& sx, double& sy) const {
        const double dx = x - ox, dy = y - oy;
        sx = m[0] * dx + m[2] * dy;
        sy = m[1] * dx + m[3] * dy;
    }
    bool SwapsAxes() const { return m[0] == 0; }
};

Placement PlacementFor(int width, int height, const Settings& settings) {
    Placement p;
    p.width = width;
    p.height = height;
    const int turns = QuarterTurns(settings);
    for (int t = 0; t < turns; ++t) {
        // A clockwise quarter turn: (x, y) -> (height - y, x).
        p.Then({0, -1, 1, 0}, p.height, 0);
        std::swap(p.width, p.height);
    }
    if (settings.flipHorizontal) {
        p.Then({-1, 0, 0, 1}, p.width, 0);
    }
    if (settings.flipVertical) {
        p.Then({1, 0, 0, -1}, 0, p.height);
    }
    return p;
}

// What of the turned picture is shown where in the slot: the region
// [x, x + w) x [y, y + h) of the picture (in its pixels, fractional) fills
// the slot's rectangle at (left, top), columns x rows.
struct Layout {
    double x = 0, y = 0, w = 0, h = 0;
    int left = 0, top = 0, columns = 0, rows = 0;
    PanRange pan;
};

int PanBound(double slotPixels) {
    // The largest picture gives a few million; far from int's limits.
    return static_cast<int>(std::ceil(std::min(slotPixels, 1e9) - 1e-9));
}

Layout LayoutFor(int width, int height, const Settings& settings) {
    Layout l;
    const double w = width, h = height;
    switch (settings.fit) {
        case Fit::AsItIs: {
            l.columns = std::min(width, SlotWidth);
            l.rows = std::min(height, SlotHeight);
            l.pan.maxX = width - l.columns;
            l.pan.maxY = height - l.rows;
            l.x = std::clamp(settings.panX, 0, l.pan.maxX);
            l.y = std::clamp(settings.panY, 0, l.pan.maxY);
            l.w = l.columns;
            l.h = l.rows;
            break;
        }
        case Fit::Fit: {
            const double s = std::min(SlotWidth / w, SlotHeight / h);
            l.columns = std::clamp(static_cast<int>(std::lround(w * s)), 1, SlotWidth);
            l.rows = std::clamp(static_cast<int>(std::lround(h * s)), 1, SlotHeight);
            l.left = (SlotWidth - l.columns) / 2;
            l.top = (SlotHeight - l.rows) / 2;
            l.w = w;
            l.h = h;
            break;
        }
        case Fit::Fill: {
            const double s = std::max(SlotWidth / w, SlotHeight / h);
            l.columns = SlotWidth;
            l.rows = SlotHeight;
            l.w = std::min(w, SlotWidth / s);
            l.h = std::min(h, SlotHeight / s);
            // The part cut off, in picture pixels and in slot pixels; the cut
            // starts centred and moves by whole slot pixels, up to the edges.
            const double cutX = w - l.w, cutY = h - l.h;
            l.pan.maxX = PanBound(cutX * s / 2);
            l.pan.maxY = PanBound(cutY * s / 2);
            l.pan.minX = -l.pan.maxX;
            l.pan.minY = -l.pan.maxY;
            const int panX = std::clamp(settings.panX, l.pan.minX, l.pan.maxX);
            const int panY = std::clamp(settings.panY, l.pan.minY, l.pan.maxY);
            l.x = std::clamp(cutX / 2 + panX / s, 0.0, cutX);
            l.y = std::clamp(cutY / 2 + panY / s, 0.0, cutY);
            break;
        }
        case Fit::Stretch: {
            l.columns = SlotWidth;
            l.rows = SlotHeight;
            l.w = w;
            l.h = h;
            break;
        }
    }
    return l;
}

// Box filter weights along one axis: cell i of count covers
// [start + i * length / count, start + (i + 1) * length / count) of the
// pixels 0 .. size - 1, each pixel weighted by how much of it the cell covers.
struct Taps {
    std::vector<int> first;   // per cell: its first pixel
    std::vector<int> offset;  // per cell: where its weights start (count + 1 entries)
    std::vector<float> weight;

    Taps(double start, double length, int count, int size) {
        first.resize(static_cast<std::size_t>(count));
        offset.resize(static_cast<std::size_t>(count) + 1);
        const double step = length / count;
        for (int i = 0; i < count; ++i) {
            const double lo = std::clamp(start + i * step, 0.0, double(size));
            const double hi = std::clamp(start + (i + 1) * step, lo, double(size));
            int from = std::min(static_cast<int>(std::floor(lo)), size - 1);
            const int to = std::max(from + 1, static_cast<int>(std::ceil(hi)));
            first[static_cast<std::size_t>(i)] = from;
            offset[static_cast<std::size_t>(i)] = static_cast<int>(weight.size());
            double total = 0;
            const std::size_t begin = weight.size();
            for (int p = from; p < to && p < size; ++p) {
                const double cover = std::min(hi, p + 1.0) - std::max(lo, double(p));
                weight.push_back(static_cast<float>(std::max(cover, 0.0)));
                total += std::max(cover, 0.0);
            }
            // A cell thinner than rounding (or at the very edge) takes its
            // pixel whole.
            if (total <= 0) {
                weight.resize(begin);
                weight.push_back(1.0f);
                total = 1;
            }
            for (std::size_t k = begin; k < weight.size(); ++k) {
                weight[k] = static_cast<float>(weight[k] / total);
            }
        }
        offset[static_cast<std::size_t>(count)] = static_cast<int>(weight.size());
    }
};

// The linear light of one pixel's channels, laid on white where it is
// transparent.
inline void PixelLight(std::uint32_t pixel, const LightTables& light, float& r, float& g,
                       float& b) {
    const std::uint32_t opaque = OverWhite(pixel);
    r = light.ofByte[(opaque >> 16) & 0xFFu];
    g = light.ofByte[(opaque >> 8) & 0xFFu];
    b = light.ofByte[opaque & 0xFFu];
}

// The source's rectangle averaged, in linear light, into cells x rows cells:
// red, green and blue per cell, row after row. A large rectangle is shared
// out by rows among the processor's cores (at most four): opening a photo
// of many megapixels, and dragging it in the preview, waits for this.
std::vector<float> AreaAverage(const Image& source, double x, double y, double w, double h,
                               int cells, int rows) {
    const Taps across(x, w, cells, source.width);
    const Taps down(y, h, rows, source.height);
    const LightTables& light = Light();
    std::vector<float> out(static_cast<std::size_t>(cells) * rows * 3);
    // Each part's row of sums is allocated before any thread starts, so
    // nothing in a helper thread can throw.
    auto average = [&](int fromRow, int toRow, std::vector<double>& row) {
        for (int j = fromRow; j < toRow; ++j) {
            std::fill(row.begin(), row.end(), 0.0);
            const auto uj = static_cast<std::size_t>(j);
            for (int k = down.offset[uj]; k < down.offset[uj + 1]; ++k) {
                const int sy = down.first[uj] + (k - down.offset[uj]);
                const double wy = down.weight[static_cast<std::size_t>(k)];
                const std::uint32_t* line =
                    source.pixels.data() + static_cast<std::size_t>(sy) * source.width;
                for (int i = 0; i < cells; ++i) {
                    const auto ui = static_cast<std::size_t>(i);
                    // The pixels a cell covers whole share one weight;
                    // only its first and last may be cut.
                    const std::uint32_t* p = line + across.first[ui];
                    const int begin = across.offset[ui], count = across.offset[ui + 1] - begin;
                    const float* wx = across.weight.data() + begin;
                    float r, g, b;
                    PixelLight(p[0], light, r, g, b);
                    float sr = wx[0] * r, sg = wx[0] * g, sb = wx[0] * b;
                    if (count > 1) {
                        float mr = 0, mg = 0, mb = 0;
                        for (int t = 1; t + 1 < count; ++t) {
                            PixelLight(p[t], light, r, g, b);
                            mr += r;
                            mg += g;
                            mb += b;
                        }
                        PixelLight(p[count - 1], light, r, g, b);
                        const float middle = count > 2 ? wx[1] : 0.0f;
                        sr += middle * mr + wx[count - 1] * r;
                        sg += middle * mg + wx[count - 1] * g;
                        sb += middle * mb + wx[count - 1] * b;
                    }
                    row[3 * ui] += wy * sr;
                    row[3 * ui + 1] += wy * sg;
                    row[3 * ui + 2] += wy * sb;
                }
            }
            for (std::size_t k = 0; k < row.size(); ++k) {
                out[uj * row.size() + k] = static_cast<float>(row[k]);
            }
        }
    };
    // Below about a megapixel, a thread costs more than it saves.
    constexpr double SharedFrom = 1 << 20;
    const unsigned cores = std::min(4u, std::max(1u, std::thread::hardware_concurrency()));
    const int parts = w * h < SharedFrom ? 1 : static_cast<int>(std::min<unsigned>(cores, rows));
    std::vector<std::vector<double>> sums(static_cast<std::size_t>(parts),
                                          std::vector<double>(static_cast<std::size_t>(cells) * 3));
    std::vector<std::thread> helpers;
    for (int part = 1; part < parts; ++part) {
        const int from = rows * part / parts, to = rows * (part + 1) / parts;
        std::vector<double>& row = sums[static_cast<std::size_t>(part)];
        try {
            helpers.emplace_back([&average, from, to, &row] { average(from, to, row); });
        } catch (const std::system_error&) {
            average(from, to, row);  // no thread to be had: this one does it
        }
    }
    average(0, rows / parts, sums[0]);
    for (std::thread& helper : helpers) {
        helper.join();
    }
    return out;
}

// Brightness, contrast and invert on an encoded value 0 .. 1, in the order a
// user sees them: the sliders act on the (inverted) picture shown.
struct Tone {
    bool invert = false;
    float gain = 1, offset = 0;

    explicit Tone(const Settings& s) : invert(s.invert) {
        const int contrast = std::clamp(s.contrast, -100, 100);
        const int brightness = std::clamp(s.brightness, -100, 100);
        // Contrast doubles the slope every 25 steps (1/16 .. 16 times),
        // around mid grey; brightness shifts by up to half the range.
        gain = static_cast<float>(std::exp2(contrast / 25.0));
        offset = static_cast<float>(brightness / 200.0);
    }
    bool Identity() const { return !invert && gain == 1 && offset == 0; }
    float operator()(float v) const {
        if (invert) {
            v = 1 - v;
        }
        return std::clamp((v - 0.5f) * gain + 0.5f + offset, 0.0f, 1.0f);
    }
};

std::uint8_t NearestLevel(float light) {
    const std::array<float, 4>& l = LevelLight();
    std::uint8_t level = 0;
    for (std::uint8_t k = 1; k < 4; ++k) {
        if (light > (l[k - 1] + l[k]) / 2) {
            level = k;
        }
    }
    return level;
}

// Error diffusion over the slot's grey light. Pixels outside the picture
// (covered false) stay white and take no error. Floyd-Steinberg runs in
// alternate directions row by row (serpentine), which keeps its error from
// drifting into diagonal worms; Atkinson spreads 6/8 of the error, as its
// author did, which keeps the highlights and shadows clean.
void Diffuse(std::array<float, SlotPixels>& grey, const std::vector<bool>& covered, Greys greys,
             Levels& out) {
    const std::array<float, 4>& l = LevelLight();
    struct Tap {
        int dx, dy;
        float share;
    };
    static constexpr Tap FloydSteinberg[] = {
        {1, 0, 7 / 16.0f}, {-1, 1, 3 / 16.0f}, {0, 1, 5 / 16.0f}, {1, 1, 1 / 16.0f}};
    static constexpr Tap Atkinson[] = {{1, 0, 1 / 8.0f}, {2, 0, 1 / 8.0f}, {-1, 1, 1 / 8.0f},
                                       {0, 1, 1 / 8.0f}, {1, 1, 1 / 8.0f}, {0, 2, 1 / 8.0f}};
    const bool fs = greys == Greys::FloydSteinberg;
    const Tap* taps = fs ? FloydSteinberg : Atkinson;
    const int tapCount = fs ? 4 : 6;
    for (int y = 0; y < SlotHeight; ++y) {
        const bool backwards = fs && (y % 2 == 1);
        for (int n = 0; n < SlotWidth; ++n) {
            const int x = backwards ? SlotWidth - 1 - n : n;
            const auto at = static_cast<std::size_t>(y * SlotWidth + x);
            if (!covered[at]) {
                out[at] = 3;
                continue;
            }
            // Carried error is bounded so that a run of saturated pixels
            // cannot pile it up and smear it far past an edge.
            const float value = std::clamp(grey[at], -0.5f, 1.5f);
            const std::uint8_t level = NearestLevel(value);
            out[at] = level;
            const float error = value - l[level];
            for (int k = 0; k < tapCount; ++k) {
                const int tx = x + (backwards ? -taps[k].dx : taps[k].dx);
                const int ty = y + taps[k].dy;
                if (tx < 0 || tx >= SlotWidth || ty >= SlotHeight) {
                    continue;
                }
                const auto to = static_cast<std::size_t>(ty * SlotWidth + tx);
                if (covered[to]) {
                    grey[to] += error * taps[k].share;
                }
            }
        }
    }
}

// Ordered dither with an 8 x 8 Bayer matrix between the two display greys
// around each pixel's light: the share of the lighter one is the pixel's
// place between them, so an area keeps its light.
void Ordered(const std::array<float, SlotPixels>& grey, const std::vector<bool>& covered,
             Levels& out) {
    static constexpr std::uint8_t Bayer[8][8] = {
        {0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26},
        {12, 44, 4, 36, 14, 46, 6, 38}, {60, 28, 52, 20, 62, 30, 54, 22},
        {3, 35, 11, 43, 1, 33, 9, 41},  {51, 19, 59, 27, 49, 17, 57, 25},
        {15, 47, 7, 39, 13, 45, 5, 37}, {63, 31, 55, 23, 61, 29, 53, 21}};
    const std::array<float, 4>& l = LevelLight();
    for (int y = 0; y < SlotHeight; ++y) {
        for (int x = 0; x < SlotWidth; ++x) {
            const auto at = static_cast<std::size_t>(y * SlotWidth + x);
            if (!covered[at]) {
                out[at] = 3;
                continue;
            }
            const float v = std::clamp(grey[at], 0.0f, 1.0f);
            std::uint8_t low = 0;
            while (low < 2 && v >= l[low + 1u]) {
                ++low;
            }
            const float place = (v - l[low]) / (l[low + 1u] - l[low]);
            const float threshold = (Bayer[y % 8][x % 8] + 0.5f) / 64.0f;
            out[at] = static_cast<std::uint8_t>(place > threshold ? low + 1 : low);
        }
    }
}

std::uint8_t ToByte(float encoded) {
    return static_cast<std::uint8_t>(std::lround(std::clamp(encoded, 0.0f, 1.0f) * 255.0f));
}

// What of the settings the fit depends on, the pan clamped: equal geometries
// fit the same.
Settings GeometryOf(int width, int height, const Settings& settings) {
    const Placement place = PlacementFor(width, height, settings);
    const PanRange pan = LayoutFor(place.width, place.height, settings).pan;
    Settings geometry;
    geometry.fit = settings.fit;
    geometry.quarterTurns = QuarterTurns(settings);
    geometry.flipHorizontal = settings.flipHorizontal;
    geometry.flipVertical = settings.flipVertical;
    geometry.panX = std::clamp(settings.panX, pan.minX, pan.maxX);
    geometry.panY = std::clamp(settings.panY, pan.minY, pan.maxY);
    return geometry;
}

void CheckColour(const SlotColour& colour) {
    if (colour.rgb.size() != 3 * SlotPixels || colour.covered.size() != SlotPixels) {
        throw std::invalid_argument("The colour is not the slot's size.");
    }
}

}  // namespace

struct Preview::Fitted {
    Settings geometry;  // what it was made for (GeometryOf)
    SlotColour colour;
};

Settings TurnedRight(Settings settings) {
    // A turn after one flip runs the other way in the order turns, flips.
    const int step = settings.flipHorizontal != settings.flipVertical ? 3 : 1;
    settings.quarterTurns = (QuarterTurns(settings) + step) % 4;
    return settings;
}

Settings TurnedLeft(Settings settings) {
    const int step = settings.flipHorizontal != settings.flipVertical ? 1 : 3;
    settings.quarterTurns = (QuarterTurns(settings) + step) % 4;
    return settings;
}

Settings FlippedHorizontally(Settings settings) {
    settings.flipHorizontal = !settings.flipHorizontal;
    return settings;
}

Settings FlippedVertically(Settings settings) {
    settings.flipVertical = !settings.flipVertical;
    return settings;
}

Image Orient(const Image& image, int orientation) {
    CheckImage(image);
    if (orientation < 1 || orientation > 8) {
        orientation = 1;
    }
    const int w = image.width, h = image.height;
    const bool swap = orientation >= 5;
    Image out;
    out.width = swap ? h : w;
    out.height = swap ? w : h;
    out.pixels.resize(image.pixels.size());
    std::size_t at = 0;
    for (int y = 0; y < out.height; ++y) {
        for (int x = 0; x < out.width; ++x) {
            int sx = x, sy = y;
            switch (orientation) {
                case 2:
                    sx = w - 1 - x;
                    break;
                case 3:
                    sx = w - 1 - x, sy = h - 1 - y;
                    break;
                case 4:
                    sy = h - 1 - y;
                    break;
                case 5:
                    sx = y, sy = x;
                    break;
                case 6:
                    sx = y, sy = h - 1 - x;
                    break;
                case 7:
                    sx = w - 1 - y, sy = h - 1 - x;
                    break;
                case 8:
                    sx = w - 1 - y, sy = x;
                    break;
                default:
                    break;
            }
            out.pixels[at++] = image.pixels[static_cast<std::size_t>(sy) * w + sx];
        }
    }
    return out;
}

bool IsPhonePicture(const Image& image) {
    if (image.width != SlotWidth || image.height != SlotHeight ||
        image.pixels.size() != static_cast<std::size_t>(SlotPixels)) {
        return false;
    }
    return std::all_of(image.pixels.begin(), image.pixels.end(), [](std::uint32_t p) {
        return std::find(DisplayGreys.begin(), DisplayGreys.end(), p) != DisplayGreys.end();
    });
}

Settings DefaultSettings(const Image& image) {
    Settings settings;
    if (IsPhonePicture(image)) {
        settings.fit = Fit::AsItIs;
        settings.greys = Greys::Cut;
    }
    return settings;
}

int PixelLevel(std::uint32_t pixel) {
    const std::uint32_t opaque = OverWhite(pixel);
    // The pixel word's 0x00RRGGBB as the colour value 0x00BBGGRR.
    return ColorToLevel(static_cast<TColor>(((opaque & 0xFFu) << 16) | (opaque & 0xFF00u) |
                                            ((opaque >> 16) & 0xFFu)));
}

Image LevelsImage(const Levels& levels, int zoom) {
    if (zoom < 1 || zoom > 64) {
        throw std::invalid_argument("The zoom must lie between 1 and 64.");
    }
    Image image;
    image.width = SlotWidth * zoom;
    image.height = SlotHeight * zoom;
    image.pixels.resize(static_cast<std::size_t>(image.width) * image.height);
    std::uint32_t* out = image.pixels.data();
    for (int y = 0; y < image.height; ++y) {
        const std::size_t row = static_cast<std::size_t>(y / zoom) * SlotWidth;
        for (int x = 0; x < image.width; ++x) {
            *out++ = LevelPixel(levels[row + static_cast<std::size_t>(x / zoom)]);
        }
    }
    return image;
}

PanRange PanLimits(int width, int height, const Settings& settings) {
    const Placement p = PlacementFor(width, height, settings);
    return LayoutFor(p.width, p.height, settings).pan;
}

SlotColour FitToSlot(const Image& source, const Settings& settings) {
    CheckImage(source);
    const Placement place = PlacementFor(source.width, source.height, settings);
    const Settings geometry = GeometryOf(source.width, source.height, settings);
    const Layout layout = LayoutFor(place.width, place.height, geometry);
    SlotColour fitted;
    fitted.rgb.assign(3 * SlotPixels, 1.0f);
    fitted.covered.assign(SlotPixels, false);
    // The region in the source: its corners mapped back, and the cells
    // along the source's own axes (swapped where the picture is turned).
    double x0, y0, x1, y1;
    place.Back(layout.x, layout.y, x0, y0);
    place.Back(layout.x + layout.w, layout.y + layout.h, x1, y1);
    const double sx = std::min(x0, x1), sy = std::min(y0, y1);
    const double sw = std::abs(x1 - x0), sh = std::abs(y1 - y0);
    const int cells = place.SwapsAxes() ? layout.rows : layout.columns;
    const int lines = place.SwapsAxes() ? layout.columns : layout.rows;
    const std::vector<float> light = AreaAverage(source, sx, sy, sw, sh, cells, lines);
    for (int j = 0; j < layout.rows; ++j) {
        for (int i = 0; i < layout.columns; ++i) {
            // The centre of the slot pixel, back in the source, lies in the
            // middle of one cell.
            double px, py;
            place.Back(layout.x + (i + 0.5) * layout.w / layout.columns,
                       layout.y + (j + 0.5) * layout.h / layout.rows, px, py);
            const int ci =
                std::clamp(static_cast<int>(std::floor((px - sx) / sw * cells)), 0, cells - 1);
            const int cj =
                std::clamp(static_cast<int>(std::floor((py - sy) / sh * lines)), 0, lines - 1);
            const auto from = static_cast<std::size_t>(cj * cells + ci) * 3;
            const auto to =
                static_cast<std::size_t>((layout.top + j) * SlotWidth + layout.left + i);
            fitted.covered[to] = true;
            for (std::size_t c = 0; c < 3; ++c) {
                fitted.rgb[to * 3 + c] = static_cast<float>(ToEncoded(light[from + c]));
            }
        }
    }
    return fitted;
}

SlotColour ApplyTone(SlotColour colour, const Settings& settings) {
    CheckColour(colour);
    const Tone tone(settings);
    if (tone.Identity()) {
        return colour;
    }
    for (std::size_t i = 0; i < SlotPixels; ++i) {
        if (colour.covered[i]) {
            for (std::size_t c = 3 * i; c < 3 * i + 3; ++c) {
                colour.rgb[c] = tone(colour.rgb[c]);
            }
        }
    }
    return colour;
}

Levels ToGreys(const SlotColour& colour, Greys greys) {
    CheckColour(colour);
    const std::vector<float>& rgb = colour.rgb;
    Levels levels{};
    if (greys == Greys::Cut) {
        // The slot codec's own quantisation of the colour value 0x00BBGGRR.
        for (std::size_t i = 0; i < levels.size(); ++i) {
            if (!colour.covered[i]) {
                levels[i] = 3;
                continue;
            }
            const TColor value =
                ToByte(rgb[3 * i]) | (ToByte(rgb[3 * i + 1]) << 8) | (ToByte(rgb[3 * i + 2]) << 16);
            levels[i] = static_cast<std::uint8_t>(ColorToLevel(value));
        }
        return levels;
    }
    // The grey light of each slot pixel: luminance from linear red, green
    // and blue (Rec. 709, the sRGB primaries).
    const LightTables& light = Light();
    std::array<float, SlotPixels> grey{};
    for (std::size_t i = 0; i < grey.size(); ++i) {
        grey[i] = colour.covered[i] ? 0.2126f * light.Linear(rgb[3 * i]) +
                                          0.7152f * light.Linear(rgb[3 * i + 1]) +
                                          0.0722f * light.Linear(rgb[3 * i + 2])
                                    : 1.0f;
    }
    if (greys == Greys::Ordered) {
        Ordered(grey, colour.covered, levels);
    } else {
        Diffuse(grey, colour.covered, greys, levels);
    }
    return levels;
}

bool LevelEdits::Empty() const {
    return std::all_of(set_.begin(), set_.end(), [](std::uint8_t l) { return l == None; });
}

std::optional<std::uint8_t> LevelEdits::At(int x, int y) const {
    if (x < 0 || y < 0 || x >= SlotWidth || y >= SlotHeight) {
        return std::nullopt;
    }
    const std::uint8_t level = set_[static_cast<std::size_t>(y * SlotWidth + x)];
    return level == None ? std::nullopt : std::optional<std::uint8_t>(level);
}

void LevelEdits::Set(int x, int y, int level) {
    if (level < 0 || level > 3) {
        throw std::invalid_argument("A grey level lies between 0 and 3, not " +
                                    std::to_string(level) + ".");
    }
    if (x >= 0 && y >= 0 && x < SlotWidth && y < SlotHeight) {
        set_[static_cast<std::size_t>(y * SlotWidth + x)] = static_cast<std::uint8_t>(level);
    }
}

void LevelEdits::Erase(int x, int y) {
    if (x >= 0 && y >= 0 && x < SlotWidth && y < SlotHeight) {
        set_[static_cast<std::size_t>(y * SlotWidth + x)] = None;
    }
}

Levels LevelEdits::Over(const Levels& below) const {
    Levels out = below;
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (set_[i] != None) {
            out[i] = set_[i];
        }
    }
    return out;
}

Preview::Preview(Image source) : source_(std::move(source)) {
    CheckImage(source_);
}

PanRange Preview::PanLimits(const Settings& settings) const {
    return imaging::PanLimits(source_.width, source_.height, settings);
}

Levels Preview::Render(const Settings& settings, const LevelEdits& edits) {
    const Settings geometry = GeometryOf(source_.width, source_.height, settings);
    if (!fitted_ || !(fitted_->geometry == geometry)) {
        auto fitted = std::make_shared<Fitted>();
        fitted->geometry = geometry;
        fitted->colour = FitToSlot(source_, geometry);
        fitted_ = std::move(fitted);
    }
    return edits.Over(ToGreys(ApplyTone(fitted_->colour, settings), settings.greys));
}

}  // namespace imaging
