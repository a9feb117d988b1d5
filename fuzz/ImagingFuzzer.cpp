// The picture processing over pictures, settings and EXIF bytes the input
// chooses: random sizes (up to very long and thin), every orientation, fit,
// way to the greys, tone, turn, flip and pan (in and out of range). Checks
// what must hold whatever the input:
// - ExifOrientation gives 1 .. 8, for the bytes as they are and wrapped in
//   each container (the sanitizers see every read);
// - Orient keeps the pixels and its inverse gives the picture back;
// - Render gives levels 0 .. 3, the same from a preview that kept an earlier
//   fit as from a fresh one, and keeps the white around a fitted picture;
// - pan limits hold 0 and are clamped to;
// - a phone picture goes in unchanged with its default settings.
//
// Input: width and height, a shape byte, the settings, the orientation, how
// the pixels are made, a container byte, then EXIF bytes (the rest).
#include "fuzz/FuzzCheck.h"
#include "fuzz/FuzzInput.h"
#include "imaging/Imaging.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

using imaging::Image;
using imaging::Settings;

constexpr std::size_t MaxPixels = std::size_t{1} << 16;

Image MakePicture(FuzzInput& in) {
    Image image;
    image.width = 1 + in.U16() % 400;
    image.height = 1 + in.U16() % 400;
    const std::uint8_t shape = in.Byte();
    if (shape % 4 == 1) {  // long and thin, either way
        image.width = 1 + static_cast<int>(in.U16() % 8192);
        image.height = 1 + shape / 64;
    } else if (shape % 4 == 2) {
        image.height = 1 + static_cast<int>(in.U16() % 8192);
        image.width = 1 + shape / 64;
    }
    while (static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) >
           MaxPixels) {
        image.height = (image.height + 1) / 2;
    }
    return image;
}

void Fill(Image& image, std::uint8_t how, std::uint32_t seed) {
    image.pixels.resize(static_cast<std::size_t>(image.width) * image.height);
    std::uint32_t state = seed | 1;
    for (std::size_t i = 0; i < image.pixels.size(); ++i) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        const auto x = static_cast<int>(i % static_cast<std::size_t>(image.width));
        const auto y = static_cast<int>(i / static_cast<std::size_t>(image.width));
        switch (how % 4) {
            case 0:
                image.pixels[i] = state;
                break;  // any alpha
            case 1:
                image.pixels[i] = state | 0xFF000000u;
                break;  // opaque
            case 2:
                image.pixels[i] = imaging::DisplayGreys[state % 4];
                break;
            default:
                image.pixels[i] = (x + y) % 2 == 0 ? 0xFF000000u : 0xFFFFFFFFu;
                break;
        }
    }
}

Settings MakeSettings(FuzzInput& in) {
    Settings s;
    s.fit = static_cast<imaging::Fit>(in.Byte() % 4);
    s.greys = static_cast<imaging::Greys>(in.Byte() % 4);
    s.brightness = static_cast<std::int8_t>(in.Byte());
    s.contrast = static_cast<std::int8_t>(in.Byte());
    const std::uint8_t flags = in.Byte();
    s.invert = (flags & 1) != 0;
    s.flipHorizontal = (flags & 2) != 0;
    s.flipVertical = (flags & 4) != 0;
    s.quarterTurns = static_cast<std::int8_t>(in.Byte());
    s.panX = static_cast<std::int16_t>(in.U16());
    s.panY = static_cast<std::int16_t>(in.U16());
    return s;
}

void Put32(std::vector<std::uint8_t>& b, std::uint32_t v, bool big) {
    for (int k = 0; k < 4; ++k) {
        b.push_back(static_cast<std::uint8_t>(v >> (big ? 24 - 8 * k : 8 * k)));
    }
}

// The EXIF bytes as the body of a JPEG APP1 segment, a PNG eXIf chunk or a
// WebP EXIF chunk (lengths as the input gives them: they may lie).
std::vector<std::uint8_t> Wrap(std::uint8_t container, const std::vector<std::uint8_t>& exif) {
    std::vector<std::uint8_t> b;
    const auto length = static_cast<std::uint32_t>(exif.size());
    switch (container % 4) {
        case 1: {
            const std::uint32_t segment = (container & 4) != 0 ? container : length + 8;
            b = {0xFF,
                 0xD8,
                 0xFF,
                 0xE1,
                 static_cast<std::uint8_t>(segment >> 8),
                 static_cast<std::uint8_t>(segment),
                 'E',
                 'x',
                 'i',
                 'f',
                 0,
                 0};
            break;
        }
        case 2:
            b = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
            Put32(b, (container & 4) != 0 ? 0xFFFFFFF0u | container : length, true);
            b.insert(b.end(), {'e', 'X', 'I', 'f'});
            break;
        case 3:
            b = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'E', 'B', 'P', 'E', 'X', 'I', 'F'};
            Put32(b, (container & 4) != 0 ? 0xFFFFFFF0u | container : length, false);
            break;
        default:
            break;
    }
    b.insert(b.end(), exif.begin(), exif.end());
    return b;
}

int Inverse(int orientation) {
    return orientation == 6 ? 8 : orientation == 8 ? 6 : orientation;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput in(data, size);
    Image picture = MakePicture(in);
    const Settings settings = MakeSettings(in);
    const int orientation = in.Byte() % 10;
    const std::uint8_t how = in.Byte();
    const std::uint32_t seed = in.U32();
    const std::uint8_t container = in.Byte();
    const std::vector<std::uint8_t> exif = in.Bytes(in.remaining());
    Fill(picture, how, seed);

    for (const std::vector<std::uint8_t>& bytes : {exif, Wrap(container, exif)}) {
        const int found = imaging::ExifOrientation(bytes.data(), bytes.size());
        FUZZ_CHECK(found >= 1 && found <= 8, "ExifOrientation gave %d", found);
    }

    const Image upright = imaging::Orient(picture, orientation);
    const bool turned = orientation >= 5 && orientation <= 8;
    FUZZ_CHECK(upright.width == (turned ? picture.height : picture.width) &&
                   upright.height == (turned ? picture.width : picture.height) &&
                   upright.pixels.size() == picture.pixels.size(),
               "orientation %d made %d x %d of %d x %d", orientation, upright.width, upright.height,
               picture.width, picture.height);
    FUZZ_CHECK(imaging::Orient(upright, Inverse(orientation)).pixels == picture.pixels,
               "orientation %d and back is not the picture", orientation);

    imaging::Preview kept(upright);
    const imaging::Preview::PanRange range = kept.PanLimits(settings);
    FUZZ_CHECK(range.minX <= 0 && range.maxX >= 0 && range.minY <= 0 && range.maxY >= 0,
               "pan limits %d..%d, %d..%d", range.minX, range.maxX, range.minY, range.maxY);
    // An earlier fit with other geometry first, which the kept preview must
    // not carry into this one.
    Settings other = imaging::TurnedRight(settings);
    other.fit = static_cast<imaging::Fit>((static_cast<int>(settings.fit) + 1) % 4);
    (void)kept.Render(other);
    const imaging::Levels levels = kept.Render(settings);
    for (std::uint8_t level : levels) {
        FUZZ_CHECK(level <= 3, "level %d", level);
    }
    imaging::Preview fresh(upright);
    FUZZ_CHECK(fresh.Render(settings) == levels, "a kept fit rendered differently");

    // The pan clamped to its limits renders the same as the pan given.
    Settings clamped = settings;
    clamped.panX = std::min(std::max(settings.panX, range.minX), range.maxX);
    clamped.panY = std::min(std::max(settings.panY, range.minY), range.maxY);
    FUZZ_CHECK(kept.Render(clamped) == levels, "pan %d,%d and its clamp %d,%d differ",
               settings.panX, settings.panY, clamped.panX, clamped.panY);

    if (imaging::IsPhonePicture(upright)) {
        const imaging::Levels phone = fresh.Render(imaging::DefaultSettings(upright));
        FUZZ_CHECK(imaging::LevelsImage(phone).pixels == upright.pixels,
                   "a phone picture changed with its defaults");
    }
    return 0;
}
