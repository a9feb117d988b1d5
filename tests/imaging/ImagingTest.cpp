// The picture processing: fits on odd shapes, orientation, the four ways to
// the greys, tone, turns and flips, transparency, the default settings and the
// averaging of large reductions.
#include "imaging/Imaging.h"
#include "section/SectionBuffer.h"
#include "section/SlotCodec.h"
#include "tests/support/MemorySurface.h"

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <optional>
#include <random>
#include <sstream>
#include <string>

namespace {

using imaging::Fit;
using imaging::Greys;
using imaging::Image;
using imaging::Levels;
using imaging::Preview;
using imaging::Settings;
constexpr int W = SlotWidth;
constexpr int H = SlotHeight;

Image MakeImage(int width, int height, const std::function<std::uint32_t(int, int)>& pixel) {
    Image image;
    image.width = width;
    image.height = height;
    image.pixels.resize(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            image.pixels[static_cast<std::size_t>(y) * width + x] = pixel(x, y);
        }
    }
    return image;
}

std::uint32_t Grey(int v) {
    const auto u = static_cast<std::uint32_t>(v);
    return 0xFF000000u | (u << 16) | (u << 8) | u;
}

Image RandomColours(int width, int height, unsigned seed) {
    std::mt19937 random(seed);
    return MakeImage(width, height, [&](int, int) { return 0xFF000000u | (random() & 0xFFFFFFu); });
}

Settings With(Fit fit, Greys greys) {
    Settings s;
    s.fit = fit;
    s.greys = greys;
    return s;
}

int At(const Levels& levels, int x, int y) {
    return levels[static_cast<std::size_t>(y * W + x)];
}

// The levels as rows of digits, for failure messages.
std::string Show(const Levels& levels) {
    std::ostringstream out;
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            out << At(levels, x, y);
        }
        out << '\n';
    }
    return out.str();
}

double Linear(int v) {
    const double e = v / 255.0;
    return e <= 0.04045 ? e / 12.92 : std::pow((e + 0.055) / 1.055, 2.4);
}

// The light a level gives off on screen, 0 .. 1.
double LevelLight(int level) {
    return Linear(static_cast<int>(imaging::DisplayGreys[static_cast<std::size_t>(level)] & 0xFF));
}

// What the slot codec (Load BMP's quantisation) makes of a 96 x 77 picture.
Levels SlotCodecLevels(const Image& image) {
    InitSectionBuffer();
    WindowDouble window;
    MemorySurface& surface = window.surfaces[0];
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            const std::uint32_t p = image.pixels[static_cast<std::size_t>(y * W + x)];
            // 0x00RRGGBB to the colour value 0x00BBGGRR.
            surface.SetPixel(
                x, y,
                static_cast<TColor>(((p & 0xFFu) << 16) | (p & 0xFF00u) | ((p >> 16) & 0xFFu)));
        }
    }
    StoreSlot(1, false);
    return ReadSlotLevels(1);
}

TEST(Fits, EachFitCoversWhatItShouldOnOddShapes) {
    // A black picture: where it lands the slot is black, the rest white.
    struct Case {
        int width, height;
        Fit fit;
        int left, top, columns, rows;
    } cases[] = {
        {1, 1, Fit::AsItIs, 0, 0, 1, 1},      {1, 1, Fit::Fit, 9, 0, 77, 77},
        {1, 1, Fit::Fill, 0, 0, W, H},        {1, 1, Fit::Stretch, 0, 0, W, H},
        {96, 77, Fit::AsItIs, 0, 0, W, H},    {96, 77, Fit::Fit, 0, 0, W, H},
        {96, 77, Fit::Fill, 0, 0, W, H},      {96, 77, Fit::Stretch, 0, 0, W, H},
        {97, 77, Fit::AsItIs, 0, 0, W, H},    {97, 77, Fit::Fit, 0, 0, W, 76},
        {97, 77, Fit::Fill, 0, 0, W, H},      {97, 77, Fit::Stretch, 0, 0, W, H},
        {4000, 10, Fit::AsItIs, 0, 0, W, 10}, {4000, 10, Fit::Fit, 0, 38, W, 1},
        {4000, 10, Fit::Fill, 0, 0, W, H},    {4000, 10, Fit::Stretch, 0, 0, W, H},
        {10, 4000, Fit::AsItIs, 0, 0, 10, H}, {10, 4000, Fit::Fit, 47, 0, 1, H},
        {10, 4000, Fit::Fill, 0, 0, W, H},    {10, 4000, Fit::Stretch, 0, 0, W, H},
    };
    for (const Case& c : cases) {
        Preview preview(MakeImage(c.width, c.height, [](int, int) { return Grey(0); }));
        for (Greys greys : {Greys::Cut, Greys::FloydSteinberg, Greys::Atkinson, Greys::Ordered}) {
            const Levels levels = preview.Render(With(c.fit, greys));
            bool ok = true;
            for (int y = 0; y < H && ok; ++y) {
                for (int x = 0; x < W && ok; ++x) {
                    const bool inside =
                        x >= c.left && x < c.left + c.columns && y >= c.top && y < c.top + c.rows;
                    ok = At(levels, x, y) == (inside ? 0 : 3);
                }
            }
            EXPECT_TRUE(ok) << c.width << " x " << c.height << ", fit " << int(c.fit) << ", greys "
                            << int(greys) << ":\n"
                            << Show(levels);
        }
    }
}

TEST(Fits, FillStartsCentredAndMovesUpToTheEdges) {
    // 400 x 77, its left half black: Fill cuts 96 columns, centred.
    Preview preview(MakeImage(400, 77, [](int x, int) { return Grey(x < 200 ? 0 : 255); }));
    Settings s = With(Fit::Fill, Greys::Cut);
    const Preview::PanRange range = preview.PanLimits(s);
    EXPECT_EQ(range.minX, -152);
    EXPECT_EQ(range.maxX, 152);
    EXPECT_EQ(range.minY, 0);
    EXPECT_EQ(range.maxY, 0);
    struct Case {
        int panX;
        int blackColumns;  // the slot's columns left of the picture's middle
    } cases[] = {{0, 48}, {10, 38}, {-10, 58}, {152, 0}, {-152, 96}, {5000, 0}, {-5000, 96}};
    for (const Case& c : cases) {
        s.panX = c.panX;
        const Levels levels = preview.Render(s);
        int black = 0;
        for (int x = 0; x < W; ++x) {
            black += At(levels, x, 40) == 0 ? 1 : 0;
        }
        EXPECT_EQ(black, c.blackColumns) << "panX " << c.panX;
    }
}

TEST(Fits, PanLimitsFollowTheCut) {
    struct Case {
        int width, height;
        Fit fit;
        int quarterTurns;
        Preview::PanRange range;
    } cases[] = {
        {200, 100, Fit::AsItIs, 0, {0, 104, 0, 23}},
        {200, 100, Fit::AsItIs, 1, {0, 4, 0, 123}},  // turned: 100 x 200
        {50, 50, Fit::AsItIs, 0, {0, 0, 0, 0}},
        {200, 100, Fit::Fit, 0, {0, 0, 0, 0}},
        {200, 100, Fit::Stretch, 0, {0, 0, 0, 0}},
        {96, 154, Fit::Fill, 0, {0, 0, -39, 39}},  // 77 of the slot's rows cut off, 38.5 a side
        {960, 770, Fit::Fill, 0, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        Preview preview(MakeImage(c.width, c.height, [](int, int) { return Grey(9); }));
        Settings s = With(c.fit, Greys::Cut);
        s.quarterTurns = c.quarterTurns;
        const Preview::PanRange r = preview.PanLimits(s);
        EXPECT_TRUE(r.minX == c.range.minX && r.maxX == c.range.maxX && r.minY == c.range.minY &&
                    r.maxY == c.range.maxY)
            << c.width << " x " << c.height << " fit " << int(c.fit) << " turns " << c.quarterTurns
            << ": got x " << r.minX << ".." << r.maxX << ", y " << r.minY << ".." << r.maxY;
    }
}

TEST(Fits, AsItIsMovesByWholePixels) {
    const Image image = RandomColours(150, 100, 7);
    Preview preview(image);
    Settings s = With(Fit::AsItIs, Greys::Cut);
    s.panX = 30;
    s.panY = 12;
    const Levels moved = preview.Render(s);
    // The same as the picture cut at (30, 12) beforehand.
    Preview cut(MakeImage(W, H, [&](int x, int y) {
        return image.pixels[static_cast<std::size_t>(y + 12) * 150 + x + 30];
    }));
    EXPECT_EQ(moved, cut.Render(With(Fit::AsItIs, Greys::Cut)));
}

TEST(Orientation, EachOfTheEightTurnsThePictureUpright) {
    // The stored picture   a b c    and what each orientation shows.
    //                      d e f
    const Image stored = MakeImage(3, 2, [](int x, int y) { return Grey(10 * (3 * y + x + 1)); });
    const std::uint32_t a = Grey(10), b = Grey(20), c = Grey(30), d = Grey(40), e = Grey(50),
                        f = Grey(60);
    struct Case {
        int orientation;
        int width;
        std::vector<std::uint32_t> upright;
    } cases[] = {
        {1, 3, {a, b, c, d, e, f}}, {2, 3, {c, b, a, f, e, d}}, {3, 3, {f, e, d, c, b, a}},
        {4, 3, {d, e, f, a, b, c}}, {5, 2, {a, d, b, e, c, f}}, {6, 2, {d, a, e, b, f, c}},
        {7, 2, {f, c, e, b, d, a}}, {8, 2, {c, f, b, e, a, d}}, {0, 3, {a, b, c, d, e, f}},
        {9, 3, {a, b, c, d, e, f}},  // not an orientation: as stored
    };
    for (const Case& k : cases) {
        const Image upright = imaging::Orient(stored, k.orientation);
        EXPECT_EQ(upright.width, k.width) << "orientation " << k.orientation;
        EXPECT_EQ(upright.height, 6 / k.width) << "orientation " << k.orientation;
        EXPECT_EQ(upright.pixels, k.upright) << "orientation " << k.orientation;
    }
}

TEST(Orientation, AnInconsistentImageIsRefused) {
    Image image;
    image.width = 5;
    image.height = 5;
    image.pixels.resize(24);
    EXPECT_THROW(imaging::Orient(image, 6), std::invalid_argument);
    EXPECT_THROW(Preview{image}, std::invalid_argument);
    EXPECT_THROW(Preview{Image{}}, std::invalid_argument);
    try {
        Preview preview{Image{}};
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "The picture is empty.");
    }
}

// The turned and flipped picture as it lands in the slot (As it is, Cut), for
// a picture small enough to show whole.
Levels Shown(const Image& image, const Settings& turns) {
    Settings s = turns;
    s.fit = Fit::AsItIs;
    s.greys = Greys::Cut;
    return Preview(image).Render(s);
}

TEST(TurnsAndFlips, EachStateShowsThePictureSoTurned) {
    // The same as the picture turned beforehand with the matching EXIF
    // orientation (whose maps the table above checks).
    const Image image = RandomColours(40, 30, 11);
    struct Case {
        int quarterTurns;
        bool flipHorizontal, flipVertical;
        int orientation;
    } cases[] = {
        {0, false, false, 1}, {1, false, false, 6}, {2, false, false, 3},  {3, false, false, 8},
        {0, true, false, 2},  {0, false, true, 4},  {0, true, true, 3},    {1, true, false, 5},
        {1, false, true, 7},  {3, true, false, 7},  {-1, false, false, 8}, {5, false, false, 6},
    };
    for (const Case& c : cases) {
        Settings s;
        s.quarterTurns = c.quarterTurns;
        s.flipHorizontal = c.flipHorizontal;
        s.flipVertical = c.flipVertical;
        EXPECT_EQ(Shown(image, s), Shown(imaging::Orient(image, c.orientation), Settings{}))
            << "turns " << c.quarterTurns << " flips " << c.flipHorizontal << c.flipVertical;
    }
}

TEST(TurnsAndFlips, CommandsKeepTheTurnsWithinAQuarterOfTheWay) {
    // Any int of turns is taken modulo 4; a command gives 0 .. 3, also from
    // the ends of int's range.
    const struct {
        int quarterTurns;
        bool flip;
        int right, left;
    } cases[] = {{0, false, 1, 3},     {3, false, 0, 2},       {-1, false, 0, 2},
                 {0, true, 3, 1},      {INT_MAX, false, 0, 2}, {INT_MIN, false, 1, 3},
                 {INT_MAX, true, 2, 0}};
    for (const auto& c : cases) {
        Settings s;
        s.quarterTurns = c.quarterTurns;
        s.flipHorizontal = c.flip;
        EXPECT_EQ(imaging::TurnedRight(s).quarterTurns, c.right) << c.quarterTurns << " " << c.flip;
        EXPECT_EQ(imaging::TurnedLeft(s).quarterTurns, c.left) << c.quarterTurns << " " << c.flip;
    }
}

TEST(TurnsAndFlips, ScaledFitsTurnTheWholePicture) {
    // Scaled and cut, a turned picture lands as the picture turned
    // beforehand does. The two sum the same pixels in another order, so a
    // few slot pixels right at a threshold may differ; a wrong map moves
    // whole regions.
    const Image image = MakeImage(300, 170, [](int x, int y) {
        return Grey(static_cast<int>(127 + 100 * std::sin(x / 17.0) * std::cos(y / 23.0)) +
                    (x > 250 && y < 40 ? 20 : 0));
    });
    const struct {
        int quarterTurns;
        bool flipHorizontal;
        int orientation;
    } cases[] = {{1, false, 6}, {2, false, 3}, {3, false, 8}, {0, true, 2}, {1, true, 5}};
    for (Fit fit : {Fit::Fit, Fit::Fill, Fit::Stretch}) {
        for (const auto& c : cases) {
            Settings turned = With(fit, Greys::Ordered);
            turned.quarterTurns = c.quarterTurns;
            turned.flipHorizontal = c.flipHorizontal;
            turned.panX = 7;  // moves a cut, where there is one
            Settings before = With(fit, Greys::Ordered);
            before.panX = 7;
            const Levels a = Preview(image).Render(turned);
            const Levels b = Preview(imaging::Orient(image, c.orientation)).Render(before);
            int differ = 0;
            for (std::size_t i = 0; i < a.size(); ++i) {
                differ += a[i] != b[i] ? 1 : 0;
            }
            EXPECT_LE(differ, 10) << "fit " << int(fit) << " orientation " << c.orientation << ":\n"
                                  << Show(a) << "\n"
                                  << Show(b);
        }
    }
}

TEST(TurnsAndFlips, EachCommandActsOnThePictureAsShown) {
    // From every state, a command shows what the shown picture becomes:
    // turned right (orientation 6), left (8), mirrored (2), upside down (4).
    const Image image = RandomColours(30, 20, 12);
    struct Command {
        const char* name;
        Settings (*apply)(Settings);
        int orientation;
    } commands[] = {{"right", imaging::TurnedRight, 6},
                    {"left", imaging::TurnedLeft, 8},
                    {"flip horizontally", imaging::FlippedHorizontally, 2},
                    {"flip vertically", imaging::FlippedVertically, 4}};
    for (int state = 0; state < 16; ++state) {
        Settings s;
        s.quarterTurns = state % 4;
        s.flipHorizontal = (state & 4) != 0;
        s.flipVertical = (state & 8) != 0;
        // The shown picture, cut out of the slot.
        const int sw = s.quarterTurns % 2 == 0 ? 30 : 20, sh = 50 - sw;
        const Levels before = Shown(image, s);
        const Image shown = MakeImage(sw, sh, [&](int x, int y) {
            return imaging::DisplayGreys[static_cast<std::size_t>(At(before, x, y))];
        });
        for (const Command& c : commands) {
            EXPECT_EQ(Shown(image, c.apply(s)), Shown(imaging::Orient(shown, c.orientation), {}))
                << c.name << " from turns " << s.quarterTurns << " flips " << s.flipHorizontal
                << s.flipVertical;
        }
    }
}

TEST(Greys, CutIsTheSlotCodecsQuantisation) {
    // Random colours (each channel decides somewhere), a grey ramp and the
    // colours at the thresholds, in every fit that keeps 96 x 77 as it is.
    const Image ramp = MakeImage(W, H, [](int x, int y) { return Grey((x * 77 + y) % 256); });
    const Image edges = MakeImage(W, H, [](int x, int y) {
        static const std::uint32_t near[] = {0x3F3F3F, 0x404040, 0x40403F, 0xAFAFAF, 0xB0B0B0,
                                             0xB0B0AF, 0xCFCFCF, 0xD0D0D0, 0xD0D0CF, 0x0000D0,
                                             0xD00000, 0x808080, 0xC0C0C0, 0xFFFFFF, 0};
        return 0xFF000000u | near[(x + 3 * y) % 15];
    });
    for (const Image& image : {RandomColours(W, H, 1), RandomColours(W, H, 2), ramp, edges}) {
        const Levels codec = SlotCodecLevels(image);
        Preview preview(image);
        for (Fit fit : {Fit::AsItIs, Fit::Fit, Fit::Fill, Fit::Stretch}) {
            EXPECT_EQ(preview.Render(With(fit, Greys::Cut)), codec) << "fit " << int(fit);
        }
    }
}

TEST(Greys, EveryByteValueKeepsItsCutThroughTheFit) {
    // Each of the 256 values of each channel comes back exactly after the
    // fit's trip through linear light.
    for (int channel = 0; channel < 3; ++channel) {
        const Image image = MakeImage(W, H, [&](int x, int y) {
            const auto v = static_cast<std::uint32_t>((y * W + x) % 256);
            const std::uint32_t others = 0x404040u & ~(0xFFu << (8 * channel));
            return 0xFF000000u | (v << (8 * channel)) | others;
        });
        EXPECT_EQ(Preview(image).Render(With(Fit::Stretch, Greys::Cut)), SlotCodecLevels(image))
            << "channel " << channel;
    }
}

TEST(Greys, EachDitherKeepsTheLightOfAGreyRamp) {
    // A ramp from black to white across the slot; in bands of 12 columns
    // the dithered light must match the ramp's.
    const Image ramp = MakeImage(W, H, [](int x, int) { return Grey(x * 255 / (W - 1)); });
    for (Greys greys : {Greys::FloydSteinberg, Greys::Atkinson, Greys::Ordered}) {
        const Levels levels = Preview(ramp).Render(With(Fit::AsItIs, greys));
        double total = 0, want = 0;
        for (int band = 0; band < W / 12; ++band) {
            double got = 0, ramps = 0;
            for (int x = band * 12; x < band * 12 + 12; ++x) {
                for (int y = 0; y < H; ++y) {
                    got += LevelLight(At(levels, x, y));
                    ramps += Linear(x * 255 / (W - 1));
                }
            }
            total += got;
            want += ramps;
            // Atkinson drops a quarter of the error: it may clip the ends.
            const double tolerance = greys == Greys::Atkinson ? 0.05 : 0.02;
            EXPECT_NEAR(got / (12 * H), ramps / (12 * H), tolerance)
                << "greys " << int(greys) << ", columns " << band * 12 << ".." << band * 12 + 11
                << ":\n"
                << Show(levels);
        }
        EXPECT_NEAR(total / (W * H), want / (W * H), 0.01) << "greys " << int(greys);
    }
}

TEST(Greys, FloydSteinbergRunsOddRowsRightToLeft) {
    // Three covered pixels on a row, the rest uncovered (white, taking no
    // error). The middle one (light 0.1) comes out black with an error of
    // +0.1, whose 7/16 goes to the next pixel in the row's direction; the
    // pixel there (light 0.08, below the threshold 0.108 between black and
    // the dark grey) then comes out dark grey. The first pixel of the three
    // in the row's direction is black without error, so nothing flows back.
    // Even rows run left to right, odd rows right to left.
    const auto encoded = [](double light) {
        return static_cast<float>(light <= 0.0031308 ? light * 12.92
                                                     : 1.055 * std::pow(light, 1 / 2.4) - 0.055);
    };
    struct Case {
        int row;
        double left, middle, right;  // the light of pixels 49, 50, 51
        int want[3];
    } cases[] = {
        {4, 0.0, 0.1, 0.08, {0, 0, 1}},  // even: the error flows right
        {1, 0.08, 0.1, 0.0, {1, 0, 0}},  // odd: the error flows left
    };
    for (const Case& c : cases) {
        imaging::SlotColour colour;
        colour.rgb.assign(3u * W * H, 1.0f);
        colour.covered.assign(static_cast<std::size_t>(W * H), false);
        const double light[3] = {c.left, c.middle, c.right};
        for (int k = 0; k < 3; ++k) {
            const auto i = static_cast<std::size_t>(c.row * W + 49 + k);
            colour.covered[i] = true;
            std::fill_n(colour.rgb.begin() + static_cast<std::ptrdiff_t>(3 * i), 3,
                        encoded(light[k]));
        }
        const Levels levels = imaging::ToGreys(colour, Greys::FloydSteinberg);
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(At(levels, 49 + k, c.row), c.want[k])
                << "row " << c.row << " pixel " << 49 + k;
        }
    }
}

TEST(Greys, TheFourGreysThemselvesStayFlat) {
    // An area in one display grey is that grey in every way to the greys.
    for (int level = 0; level < 4; ++level) {
        const Image flat = MakeImage(
            W, H, [&](int, int) { return imaging::DisplayGreys[static_cast<std::size_t>(level)]; });
        for (Greys greys : {Greys::Cut, Greys::FloydSteinberg, Greys::Atkinson, Greys::Ordered}) {
            Levels want;
            want.fill(static_cast<std::uint8_t>(level));
            EXPECT_EQ(Preview(flat).Render(With(Fit::Fill, greys)), want)
                << "level " << level << " greys " << int(greys);
        }
    }
}

TEST(Tone, BrightnessContrastAndInvert) {
    // A flat picture in one grey, cut: where the tone moves it.
    struct Case {
        int grey;
        int brightness, contrast;
        bool invert;
        int level;
    } cases[] = {
        {0x80, 0, 0, false, 1},   {0x80, 100, 0, false, 3},  {0x80, -100, 0, false, 0},
        {0x80, 60, 0, false, 2},  {0x80, 20, 0, false, 1},   {0x90, 0, 100, false, 3},
        {0x70, 0, 100, false, 0}, {0x00, 0, -100, false, 1}, {0xFF, 0, -100, false, 1},
        {0x00, 0, 0, true, 3},    {0xFF, 0, 0, true, 0},     {0x3F, 0, 0, true, 2},
        {0x00, -100, 0, true, 1}, {0x00, 300, 0, false, 1},  // clamped to 100
    };
    for (const Case& c : cases) {
        Settings s = With(Fit::Fill, Greys::Cut);
        s.brightness = c.brightness;
        s.contrast = c.contrast;
        s.invert = c.invert;
        const Levels levels =
            Preview(MakeImage(7, 7, [&](int, int) { return Grey(c.grey); })).Render(s);
        EXPECT_EQ(At(levels, 50, 40), c.level)
            << "grey " << c.grey << " brightness " << c.brightness << " contrast " << c.contrast
            << " invert " << c.invert;
    }
}

TEST(Tone, ChangesOnlyThePictureNotTheWhiteAroundIt) {
    Settings s = With(Fit::Fit, Greys::FloydSteinberg);
    s.invert = true;
    s.brightness = -80;
    const Levels levels = Preview(MakeImage(200, 10, [](int, int) { return Grey(255); })).Render(s);
    EXPECT_EQ(At(levels, 10, 0), 3);   // white around the picture
    EXPECT_EQ(At(levels, 10, 40), 0);  // the inverted, darkened picture
}

TEST(Transparency, TransparentPartsLieOnWhite) {
    struct Case {
        std::uint32_t pixel;
        int level;  // cut
    } cases[] = {
        {0x00000000u, 3}, {0x00FF0000u, 3}, {0x80000000u, 1},
        {0xFF000000u, 0}, {0x40000000u, 2}, {0xC0000000u, 0},
    };
    for (const Case& c : cases) {
        Preview preview(MakeImage(W, H, [&](int, int) { return c.pixel; }));
        EXPECT_EQ(At(preview.Render(With(Fit::AsItIs, Greys::Cut)), 3, 3), c.level)
            << std::hex << "pixel 0x" << c.pixel;
    }
    // Wholly transparent, large and reduced: white in every way to the greys.
    Preview clear(MakeImage(640, 480, [](int x, int) { return x % 2 == 0 ? 0u : 0x00123456u; }));
    Levels white;
    white.fill(3);
    for (Greys greys : {Greys::Cut, Greys::FloydSteinberg, Greys::Atkinson, Greys::Ordered}) {
        EXPECT_EQ(clear.Render(With(Fit::Fill, greys)), white) << "greys " << int(greys);
    }
}

TEST(Defaults, APhonePictureGoesInUnchanged) {
    std::mt19937 random(5);
    Levels want{};
    for (auto& l : want) {
        l = static_cast<std::uint8_t>(random() % 4);
    }
    const Image phone = imaging::LevelsImage(want);
    ASSERT_TRUE(imaging::IsPhonePicture(phone));
    const Settings s = imaging::DefaultSettings(phone);
    EXPECT_EQ(s.fit, Fit::AsItIs);
    EXPECT_EQ(s.greys, Greys::Cut);
    EXPECT_EQ(Preview(phone).Render(s), want);
}

TEST(Defaults, AnyOtherPictureFillsTheSlotDithered) {
    Image nearly = imaging::LevelsImage(Levels{});
    nearly.pixels[100] = 0xFF010101u;  // not a display grey
    Image translucent = imaging::LevelsImage(Levels{});
    translucent.pixels[0] = 0x80000000u;
    const Image cases[] = {nearly, translucent, RandomColours(97, 77, 3),
                           MakeImage(96, 76, [](int, int) { return 0xFF000000u; })};
    for (const Image& image : cases) {
        EXPECT_FALSE(imaging::IsPhonePicture(image)) << image.width << " x " << image.height;
        const Settings s = imaging::DefaultSettings(image);
        EXPECT_EQ(s.fit, Fit::Fill);
        EXPECT_EQ(s.greys, Greys::FloydSteinberg);
        EXPECT_EQ(s, Settings{});
    }
}

TEST(Downscaling, AveragesEverySourcePixel) {
    // Fine checkerboards reduced by large factors, exact and not: every slot
    // pixel is the average light, half of white's. Sampling would give black
    // and white patches (or all one of them); the light of 0.5 lies between
    // the greys 0xC0C0C0 and 0x808080, so only they may appear.
    struct Case {
        int width, height;
        Fit fit;
    } cases[] = {
        {960, 770, Fit::Fill}, {1001, 803, Fit::Fill}, {2000, 1500, Fit::Fill},
        {3001, 777, Fit::Fit}, {777, 3001, Fit::Fit},  {4000, 10, Fit::Stretch},
    };
    for (const Case& c : cases) {
        Preview preview(MakeImage(c.width, c.height,
                                  [](int x, int y) { return Grey((x + y) % 2 == 0 ? 0 : 255); }));
        for (Greys greys : {Greys::FloydSteinberg, Greys::Ordered}) {
            const Levels levels = preview.Render(With(c.fit, greys));
            double light = 0;
            int pixels = 0;
            bool onlyMiddle = true;
            for (int i = 0; i < W * H; ++i) {
                const int l = levels[static_cast<std::size_t>(i)];
                if (c.fit == Fit::Fit && l == 3) {
                    continue;  // the white around it, or a light slot pixel: see below
                }
                onlyMiddle = onlyMiddle && (l == 1 || l == 2);
                light += LevelLight(l);
                ++pixels;
            }
            EXPECT_TRUE(onlyMiddle) << c.width << " x " << c.height << ":\n" << Show(levels);
            if (c.fit != Fit::Fit) {
                EXPECT_NEAR(light / pixels, 0.5, 0.01) << c.width << " x " << c.height;
            }
        }
    }
}

TEST(LevelsAndPixels, EachWayOnceInTheCodecsPalette) {
    for (int level = 0; level < 4; ++level) {
        EXPECT_EQ(imaging::LevelPixel(level),
                  0xFF000000u | static_cast<std::uint32_t>(SlotPalette[level]))
            << "level " << level;
        EXPECT_EQ(imaging::PixelLevel(imaging::LevelPixel(level)), level) << "level " << level;
    }
    // Pixels that are not greys go by the codec's thresholds, as Load BMP
    // takes them, on white where they are transparent.
    struct Case {
        std::uint32_t pixel;
        std::uint32_t overWhite;
        int level;
    } cases[] = {
        {0xFFFFFF00u, 0xFFFFFF00u, 0},  // saturated yellow: black, as the codec has it
        {0xFF0000FFu, 0xFF0000FFu, 3},  // pure blue decides first: white
        {0x00000000u, 0xFFFFFFFFu, 3},  // wholly transparent: white
        {0x80000000u, 0xFF7F7F7Fu, 1},  // half-transparent black: mid grey
        {0x40FF0000u, 0xFFFFBFBFu, 2},  // a quarter-opaque red: its blue decides
        {0xFF123456u, 0xFF123456u, 1},  // blue 0x56 first
    };
    for (const Case& c : cases) {
        EXPECT_EQ(imaging::OverWhite(c.pixel), c.overWhite) << std::hex << "pixel 0x" << c.pixel;
        EXPECT_EQ(imaging::PixelLevel(c.pixel), c.level) << std::hex << "pixel 0x" << c.pixel;
    }
    // Enlarged, each level is a square of zoom x zoom.
    std::mt19937 random(12);
    Levels levels{};
    for (auto& l : levels) {
        l = static_cast<std::uint8_t>(random() % 4);
    }
    for (int zoom : {1, 3}) {
        const Image image = imaging::LevelsImage(levels, zoom);
        ASSERT_EQ(image.width, W * zoom);
        ASSERT_EQ(image.height, H * zoom);
        for (int y = 0; y < image.height; ++y) {
            for (int x = 0; x < image.width; ++x) {
                ASSERT_EQ(image.pixels[static_cast<std::size_t>(y * image.width + x)],
                          imaging::LevelPixel(At(levels, x / zoom, y / zoom)))
                    << "zoom " << zoom << " pixel " << x << ',' << y;
            }
        }
    }
    EXPECT_THROW(imaging::LevelsImage(levels, 0), std::invalid_argument);
}

TEST(Stages, TheFitPlacesTheColourAndMarksWhatItCovers) {
    // A picture of two pixels, red and blue, fitted: a band of 96 x 48 across
    // the middle, white around it, red at its start and blue at its end.
    // Turned a quarter clockwise, it stands 39 x 77 in the middle, red on top.
    const Image pair =
        MakeImage(2, 1, [](int x, int) { return x == 0 ? 0xFFFF0000u : 0xFF0000FFu; });
    struct Case {
        int quarterTurns;
        int left, top, columns, rows;
    } cases[] = {{0, 0, 14, 96, 48}, {1, 28, 0, 39, 77}};
    for (const Case& c : cases) {
        SCOPED_TRACE("turns " + std::to_string(c.quarterTurns));
        Settings s = With(Fit::Fit, Greys::Cut);
        s.quarterTurns = c.quarterTurns;
        const imaging::SlotColour fitted = imaging::FitToSlot(pair, s);
        ASSERT_EQ(fitted.rgb.size(), 3u * W * H);
        ASSERT_EQ(fitted.covered.size(), static_cast<std::size_t>(W * H));
        const auto rgb = [&](int x, int y) {
            const auto i = 3 * static_cast<std::size_t>(y * W + x);
            return std::array<float, 3>{fitted.rgb[i], fitted.rgb[i + 1], fitted.rgb[i + 2]};
        };
        for (int y = 0; y < H; ++y) {
            for (int x = 0; x < W; ++x) {
                const bool inside =
                    x >= c.left && x < c.left + c.columns && y >= c.top && y < c.top + c.rows;
                ASSERT_EQ(fitted.covered[static_cast<std::size_t>(y * W + x)], inside)
                    << "at " << x << ',' << y;
                if (!inside) {
                    ASSERT_EQ(rgb(x, y), (std::array<float, 3>{1, 1, 1})) << "at " << x << ',' << y;
                }
            }
        }
        const std::array<float, 3> first = rgb(c.left, c.top);
        const std::array<float, 3> last = rgb(c.left + c.columns - 1, c.top + c.rows - 1);
        for (std::size_t k = 0; k < 3; ++k) {
            EXPECT_NEAR(first[k], k == 0 ? 1 : 0, 1e-4) << "red at the start, channel " << k;
            EXPECT_NEAR(last[k], k == 2 ? 1 : 0, 1e-4) << "blue at the end, channel " << k;
        }
    }
}

TEST(Stages, ToneMovesOnlyWhatThePictureCovers) {
    // Encoded values in, encoded values out; the white around stays white.
    struct Case {
        float in;
        int brightness, contrast;
        bool invert;
        float out;
    } cases[] = {
        {0.25f, 0, 0, false, 0.25f},      {0.25f, 0, 0, true, 0.75f}, {0.25f, 100, 0, false, 0.75f},
        {0.25f, -100, 0, false, 0},       {0.25f, 0, 25, false, 0},   {0.75f, 0, 25, false, 1},
        {0.4f, 0, -100, false, 0.49375f}, {0.25f, 50, 0, true, 1},
    };
    for (const Case& c : cases) {
        imaging::SlotColour colour;
        colour.rgb.assign(3u * W * H, c.in);
        colour.covered.assign(static_cast<std::size_t>(W * H), true);
        colour.covered[5] = false;
        colour.rgb[15] = colour.rgb[16] = colour.rgb[17] = 1.0f;
        Settings s;
        s.brightness = c.brightness;
        s.contrast = c.contrast;
        s.invert = c.invert;
        const imaging::SlotColour toned = imaging::ApplyTone(colour, s);
        EXPECT_NEAR(toned.rgb[0], c.out, 1e-5)
            << "in " << c.in << " brightness " << c.brightness << " contrast " << c.contrast
            << " invert " << c.invert;
        EXPECT_EQ(toned.rgb[16], 1.0f) << "the white around, inverted " << c.invert;
    }
}

TEST(Stages, GreysTakeAnyColourInTheSlot) {
    // A colour made by hand, not by the fit: cut takes each pixel by the
    // codec's thresholds, the dithers its light; uncovered pixels are white.
    imaging::SlotColour colour;
    colour.covered.assign(static_cast<std::size_t>(W * H), true);
    for (int i = 0; i < W * H; ++i) {
        const float yellow[] = {1, 1, 0};
        const float grey = static_cast<float>(i % W) / (W - 1);
        for (int c = 0; c < 3; ++c) {
            colour.rgb.push_back(i < W ? yellow[c] : grey);
        }
    }
    colour.covered[static_cast<std::size_t>(W * H - 1)] = false;
    const Levels cut = imaging::ToGreys(colour, Greys::Cut);
    EXPECT_EQ(At(cut, 10, 0), 0) << "a saturated yellow is black";
    for (int x = 0; x < W; ++x) {
        const auto v =
            static_cast<std::uint32_t>(std::lround(static_cast<float>(x) / (W - 1) * 255));
        ASSERT_EQ(At(cut, x, 5), imaging::PixelLevel(Grey(static_cast<int>(v)))) << "column " << x;
    }
    for (Greys greys : {Greys::Cut, Greys::FloydSteinberg, Greys::Atkinson, Greys::Ordered}) {
        EXPECT_EQ(At(imaging::ToGreys(colour, greys), W - 1, H - 1), 3) << "greys " << int(greys);
    }
    colour.covered.pop_back();
    EXPECT_THROW(imaging::ToGreys(colour, Greys::Cut), std::invalid_argument);
}

TEST(Stages, HandEditsStayOverTheLevelsWhateverIsRenderedUnder) {
    imaging::LevelEdits edits;
    EXPECT_TRUE(edits.Empty());
    edits.Set(0, 0, 0);
    edits.Set(W - 1, H - 1, 3);
    edits.Set(40, 30, 2);
    edits.Set(40, 30, 1);  // the last level set counts
    edits.Set(-1, 0, 0);   // outside: clipped
    edits.Set(W, H, 0);
    edits.Set(7, 7, 2);
    edits.Erase(7, 7);
    EXPECT_FALSE(edits.Empty());
    EXPECT_EQ(edits.At(40, 30), std::optional<std::uint8_t>(1));
    EXPECT_EQ(edits.At(7, 7), std::nullopt);
    EXPECT_EQ(edits.At(-1, 0), std::nullopt);
    for (int bad : {-1, 4, 255}) {
        EXPECT_THROW(edits.Set(1, 1, bad), std::invalid_argument) << "level " << bad;
    }
    EXPECT_EQ(edits.At(1, 1), std::nullopt);

    // Under every setting the picture is rendered anew and the three edited
    // pixels keep their levels; the rest is what the settings give.
    const Image image = RandomColours(300, 200, 21);
    Preview preview(image);
    std::mt19937 random(8);
    for (int step = 0; step < 12; ++step) {
        Settings s;
        s.fit = static_cast<Fit>(random() % 4);
        s.greys = static_cast<Greys>(random() % 4);
        s.brightness = static_cast<int>(random() % 201) - 100;
        s.invert = random() % 2 == 1;
        s.quarterTurns = static_cast<int>(random() % 4);
        Levels want = Preview(image).Render(s);
        want[0] = 0;
        want[static_cast<std::size_t>(W * H - 1)] = 3;
        want[static_cast<std::size_t>(30 * W + 40)] = 1;
        EXPECT_EQ(preview.Render(s, edits), want) << "step " << step;
    }
    edits.Clear();
    EXPECT_TRUE(edits.Empty());
}

TEST(Preview, KeepsItsFitAcrossToneChangesAndRefitsOnGeometry) {
    // Rendering after another setting gives what a fresh preview gives: the
    // kept fit never leaks into the next geometry.
    const Image image = RandomColours(300, 200, 9);
    Preview kept(image);
    std::mt19937 random(4);
    for (int i = 0; i < 40; ++i) {
        Settings s;
        s.fit = static_cast<Fit>(random() % 4);
        s.greys = static_cast<Greys>(random() % 4);
        s.brightness = static_cast<int>(random() % 201) - 100;
        s.contrast = static_cast<int>(random() % 201) - 100;
        s.invert = random() % 2 == 1;
        s.quarterTurns = static_cast<int>(random() % 4);
        s.flipHorizontal = random() % 2 == 1;
        s.flipVertical = random() % 2 == 1;
        s.panX = static_cast<int>(random() % 101) - 50;
        s.panY = static_cast<int>(random() % 101) - 50;
        EXPECT_EQ(kept.Render(s), Preview(image).Render(s)) << "step " << i;
        // It is the stages composed.
        EXPECT_EQ(kept.Render(s),
                  imaging::ToGreys(imaging::ApplyTone(imaging::FitToSlot(image, s), s), s.greys))
            << "step " << i;
    }
}

}  // namespace
