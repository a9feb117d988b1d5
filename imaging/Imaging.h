// Turning any picture into a phone picture: 96 x 77 pixels in the four grey
// levels of a slot. Standard library only (and the slot codec's palette,
// thresholds and size): both systems share it, and their backends hand it the
// decoded pixels. How it treats light and gamma: docs/pictures.md.
//
// The way from a picture to the slot is a row of public stages, each a plain
// function of what the one before gives, so that each can be tested and
// reused alone:
//
//   Orient      the picture upright by its EXIF orientation
//   FitToSlot   fitted into the 96 x 77 slot (fit, turns, flips, pan),
//               averaging every source pixel: colour, before tone
//   ApplyTone   brightness, contrast and invert
//   ToGreys     the four grey levels (cut, or one of three dithers)
//   LevelEdits  hand edits laid over the levels, kept apart from them
//
// Preview composes the stages for the Picture dialog, keeping the fitted
// colour between renders so that a change of tone or greys costs only the
// slot's pixels. The edits come last and are held by the caller: a change of
// settings renders the picture again under them, and they stay.
#pragma once

#include "section/EntryLayout.h"
#include "section/SlotCodec.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace imaging {

// The slot's size is the entry's (section/EntryLayout.h says it once, for
// every layer): these are its names in the picture processing.
constexpr int TargetWidth = SlotWidth;
constexpr int TargetHeight = SlotHeight;
constexpr int SlotPixelCount = SlotWidth * SlotHeight;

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
    int brightness = 0;  // -100 .. 100 (beyond: the nearest end)
    int contrast = 0;    // -100 .. 100 (beyond: the nearest end)
    bool invert = false;
    int quarterTurns = 0;  // clockwise, 0 .. 3 (any other int: modulo 4)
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

// The slot's pixels, each a grey level 0 (black) .. 3 (white), row after row:
// the slot codec's own (ReadSlotLevels, StoreSlotLevels).
using Levels = SlotLevels;

// Levels and pixels, each way once. The pixel word 0xFFRRGGBB a level is
// shown in: the slot codec's palette (SlotPalette), whose greys read the same
// in either channel order. A level above 3 counts modulo 4.
constexpr std::uint32_t LevelPixel(int level) {
    return 0xFF000000u | static_cast<std::uint32_t>(SlotPalette[level & 3]);
}
// The four as pixel words, level 0 .. 3.
inline constexpr std::array<std::uint32_t, 4> DisplayGreys = {LevelPixel(0), LevelPixel(1),
                                                              LevelPixel(2), LevelPixel(3)};
// A pixel word with straight alpha laid on white, opaque: a slot has no
// transparency and an empty slot is white. Each channel is mixed in encoded
// values, as a picture viewer shows a picture over white, and rounded.
constexpr std::uint32_t OverWhite(std::uint32_t pixel) {
    const std::uint32_t alpha = pixel >> 24;
    if (alpha == 0xFFu) {
        return pixel;
    }
    const std::uint32_t white = 255u * (255u - alpha) + 127u;
    std::uint32_t out = 0xFF000000u;
    for (int shift = 0; shift <= 16; shift += 8) {
        out |= ((((pixel >> shift) & 0xFFu) * alpha + white) / 255u) << shift;
    }
    return out;
}
// The level of a pixel word: laid on white, then the slot codec's thresholds
// on its colour (ColorToLevel), as Load BMP takes a bitmap's pixel: a
// saturated yellow is black. LevelPixel's words come back as their levels.
int PixelLevel(std::uint32_t pixel);
// The levels as a picture in the display greys, each level a zoom x zoom
// square (zoom 1 .. 64; any other is refused with std::invalid_argument).
Image LevelsImage(const Levels& levels, int zoom = 1);

// The EXIF orientation (1 .. 8) a file's bytes carry: JPEG (APP1 "Exif"),
// TIFF, PNG (eXIf) and WebP (EXIF chunk). 1 when there is none or it cannot
// be read; never throws, never reads outside [data, data + size).
int ExifOrientation(const std::uint8_t* data, std::size_t size);
// Reads up to count bytes of a file at an offset; fewer only where it ends.
using ByteReader = std::function<std::size_t(std::uint64_t at, void* out, std::size_t count)>;
// The same for a file of size bytes read where its parts are (a few bytes at
// a time): a big file need not be in memory for it.
int ExifOrientation(const ByteReader& read, std::uint64_t size);

// The picture turned upright for an EXIF orientation 1 .. 8 (any other value
// is taken as 1). Throws std::invalid_argument ("The picture is empty.") for
// an image without pixels or whose pixel count is not width x height.
Image Orient(const Image& image, int orientation);

// True for a picture that is already a phone picture: 96 x 77, every pixel
// one of the four display greys, opaque.
bool IsPhonePicture(const Image& image);

// What the Picture dialog starts with for a picture it has not seen: a phone
// picture as it is, cut (it goes in unchanged); any other filling the slot,
// centred, dithered so that its tones survive.
Settings DefaultSettings(const Image& image);

// How far the picture can be moved from its start under some settings, in
// slot pixels (all 0 where it is not cut).
struct PanRange {
    int minX = 0, maxX = 0, minY = 0, maxY = 0;
};
// For a picture of this size (upright, as decoded); FitToSlot clamps the
// settings' pan to these.
PanRange PanLimits(int width, int height, const Settings& settings);

// The picture fitted to the slot in colour, before tone: what the geometry
// makes of the source.
struct SlotColour {
    // Encoded red, green and blue 0 .. 1 of each slot pixel, row after row
    // (3 x SlotPixelCount values).
    std::vector<float> rgb;
    // Whether the picture reaches the slot pixel (SlotPixelCount values):
    // where it does not (Fit, or As it is for a picture smaller than the
    // slot), the slot is white whatever the tone.
    std::vector<bool> covered;
};

// Stage: the fit. The picture (upright, as decoded) turned and flipped,
// placed by the settings' fit and pan, and averaged into the slot's pixels in
// linear light. Only the fit, turns, flips and pan count. Throws
// std::invalid_argument ("The picture is empty.") as Orient does.
SlotColour FitToSlot(const Image& source, const Settings& settings);

// Stage: the tone. Brightness, contrast and invert on each covered pixel's
// encoded values, in the order a user sees them; the white around the
// picture stays white.
SlotColour ApplyTone(SlotColour colour, const Settings& settings);

// Stage: the greys. "Cut" takes each pixel by the slot codec's thresholds on
// its colour, as Load BMP does; the dithers work on its light. Uncovered
// pixels are white. Throws std::invalid_argument for a colour whose sizes are
// not the slot's.
Levels ToGreys(const SlotColour& colour, Greys greys);

// Stage: the edits. Levels a user set by hand on some of the slot's pixels,
// kept apart from the levels the other stages make, so that those can be
// made again (another setting, another picture) with the edits laid over
// them, lost to nothing. The edits belong to the slot's pixels, not to the
// picture: a turn or a pan moves the picture under them.
class LevelEdits {
public:
    // No pixel edited.
    LevelEdits() { set_.fill(None); }

    bool Empty() const;
    // The level set at (x, y); none where nothing is set or outside the slot.
    std::optional<std::uint8_t> At(int x, int y) const;
    // Sets the level at (x, y). A point outside the slot is left out (a
    // stroke past the edge is clipped); a level other than 0 .. 3 is refused
    // with std::invalid_argument, so no edit can make a pixel that is not one
    // of the four greys.
    void Set(int x, int y, int level);
    // Takes back the edit at (x, y), if any.
    void Erase(int x, int y);
    void Clear() { set_.fill(None); }

    // The levels below with the edits laid over them.
    Levels Over(const Levels& below) const;

    friend bool operator==(const LevelEdits&, const LevelEdits&) = default;

private:
    static constexpr std::uint8_t None = 0xFF;
    std::array<std::uint8_t, SlotPixelCount> set_;
};

// The phone picture for a source picture (upright, as decoded) and settings:
// the stages above composed. It keeps the fitted colour, so that a change of
// brightness, contrast, invert or greys costs only the slot's 7392 pixels: a
// slider's change is shown within a frame even for a photo of 24 megapixels.
class Preview {
public:
    // Throws std::invalid_argument, with the text "The picture is empty.", for
    // a picture without pixels or whose pixel count is not width x height.
    explicit Preview(Image source);

    const Image& Source() const { return source_; }

    // The slot's levels for these settings, with the edits laid over them:
    // ToGreys(ApplyTone(FitToSlot(source, settings))), then the edits.
    Levels Render(const Settings& settings, const LevelEdits& edits = LevelEdits());

    using PanRange = imaging::PanRange;
    PanRange PanLimits(const Settings& settings) const;

private:
    Image source_;
    // The fitted colour, and the geometry it was made for.
    struct Fitted;
    std::shared_ptr<Fitted> fitted_;
};

}  // namespace imaging
