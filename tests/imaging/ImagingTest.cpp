// The picture processing: fits on odd shapes, orientation, the four ways to
// the greys, tone, turns and flips, transparency, the default settings and the
// averaging of large reductions.
#include "imaging/Imaging.h"
#include "section/SectionBuffer.h"
#include "section/SlotCodec.h"
#include "tests/support/MemorySurface.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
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
constexpr int W = imaging::TargetWidth;
constexpr int H = imaging::TargetHeight;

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
    const std::uint8_t* pixels = SectionBuffer + SlotOffset(1) + SlotPixelOffset;
    Levels levels{};
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            const std::uint8_t b = pixels[y * SlotRowBytes + x / 4];
            levels[static_cast<std::size_t>(y * W + x)] =
                static_cast<std::uint8_t>((b >> (6 - 2 * (x % 4))) & 3);
        }
    }
    return levels;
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
    }
}

}  // namespace
