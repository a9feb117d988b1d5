// Turning any picture into a phone picture: 96 x 77 pixels in the four grey
// levels of a slot. Orientation, fitting with its position, downscaling that
// averages every source pixel, brightness and contrast, invert, rotation and
// flips, and the four ways to the greys. Standard library only: both systems
// share it, and their backends hand it the decoded pixels.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace imaging {

constexpr int TargetWidth = 96;
constexpr int TargetHeight = 77;

// Decoded pixels: width x height words 0xAARRGGBB, row after row from the
// top, no padding (the layout of the window framework's TPixelBuffer, so a
// backend copies without converting). Alpha is straight, not premultiplied.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
};

enum class Fit {
    AsItIs,   // the top-left 96 x 77, as Load BMP takes a bitmap
    Fit,      // the whole picture inside, centred, the rest white
    Fill,     // covering, centred, the rest cut off
    Stretch,  // both sides scaled to the slot's, the aspect ratio lost
};

enum class Greys {
    Cut,             // each pixel to its grey by the window's own thresholds
    FloydSteinberg,  // error diffusion
    Atkinson,        // error diffusion, 3/4 of the error spread
    Ordered,         // a Bayer pattern
};

struct Settings {
    Fit fit = Fit::Fill;
    Greys greys = Greys::FloydSteinberg;
    int brightness = 0;  // -100 .. 100
    int contrast = 0;    // -100 .. 100
    bool invert = false;
    int quarterTurns = 0;  // clockwise, 0 .. 3
    bool flipHorizontal = false;
    bool flipVertical = false;
    // Where the picture is cut (As it is, Fill), how far the cut is moved
    // from its start (As it is: the top-left corner; Fill: centred), in slot
    // pixels: a positive panX shows more of the picture's right side (the
    // picture moves left in the slot), a positive panY more of its bottom.
    // Render clamps it to PanLimits, so the slot stays covered.
    int panX = 0;
    int panY = 0;

    friend bool operator==(const Settings&, const Settings&) = default;
};

// The picture's turns and flips are applied in this order: quarterTurns
// clockwise, then the horizontal flip, then the vertical one. These give the
// settings for turning or flipping the picture as the user sees it now
// (a turn after a flip is not the same as a flip after a turn).
Settings TurnedRight(Settings settings);
Settings TurnedLeft(Settings settings);
Settings FlippedHorizontally(Settings settings);
Settings FlippedVertically(Settings settings);

// The slot's pixels, each a grey level 0 (black) .. 3 (white), row after row.
using Levels = std::array<std::uint8_t, static_cast<std::size_t>(TargetWidth) * TargetHeight>;

// The EXIF orientation (1 .. 8) a file's bytes carry: JPEG (APP1 "Exif"),
// TIFF, PNG (eXIf) and WebP (EXIF chunk). 1 when there is none or it cannot
// be read; never throws, never reads outside [data, data + size).
int ExifOrientation(const std::uint8_t* data, std::size_t size);

// The picture turned upright for an EXIF orientation 1 .. 8 (any other value
// is taken as 1). Throws std::invalid_argument for an image whose pixel count
// is not width x height.
Image Orient(const Image& image, int orientation);

// True for a picture that is already a phone picture: 96 x 77, every pixel
// one of the four display greys, opaque.
bool IsPhonePicture(const Image& image);

// What the Picture dialog starts with for a picture it has not seen: a phone
// picture as it is, cut (it goes in unchanged); any other filling the slot,
// centred, dithered so that its tones survive.
Settings DefaultSettings(const Image& image);

// The phone picture for a source picture (upright, as decoded) and settings.
// It keeps what does not depend on tone and greys, so that a change of
// brightness, contrast, invert or greys costs only the slot's 7392 pixels: a
// slider's change is shown within a frame even for a photo of 24 megapixels.
class Preview {
public:
    // Throws std::invalid_argument, with the text "The picture is empty.", for
    // a picture without pixels or whose pixel count is not width x height.
    explicit Preview(Image source);

    const Image& Source() const { return source_; }

    // The slot's levels for these settings.
    Levels Render(const Settings& settings);

    // How far the picture can be moved from its start under these settings,
    // in slot pixels (all 0 where it is not cut); Render clamps the settings'
    // pan to these.
    struct PanRange {
        int minX = 0, maxX = 0, minY = 0, maxY = 0;
    };
    PanRange PanLimits(const Settings& settings) const;

private:
    Image source_;
    // The fitted, downscaled picture in colour before tone, and the settings
    // it was made for.
    struct Fitted;
    std::shared_ptr<Fitted> fitted_;
};

// The four display greys as pixel words 0xFFRRGGBB, level 0 .. 3 (the slot
// codec's palette: black, 0x808080, 0xC0C0C0, white).
extern const std::array<std::uint32_t, 4> DisplayGreys;

// The levels as a 96 x 77 picture in the display greys, for showing them.
Image LevelsImage(const Levels& levels);

}  // namespace imaging
