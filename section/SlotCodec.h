// The slot codec: draws a slot's 2-bit pixels onto its picture, encodes a
// picture into a slot by cutting every colour down to four grey levels, and
// blanks slots. It works on the program-wide SectionBuffer and reaches the
// pictures and the Save BMP switches only through the window it works on
// (CodecWindow).
#pragma once

#include "section/EntryLayout.h"

#include <array>
#include <cstdint>

// A colour value laid out as 0x00BBGGRR (blue in the most significant byte).
// Pixel reads outside a bitmap give InvalidColor, all 32 bits set.
using TColor = std::int32_t;
constexpr TColor InvalidColor = -1;
constexpr TColor clBlack = 0x000000;
constexpr TColor clWhite = 0xFFFFFF;

// The colour each grey level 0..3 is drawn in: the one palette of the
// program. Its colours are greys, so each reads the same in either channel
// order (0x00BBGGRR or a pixel word's 0x00RRGGBB).
inline constexpr TColor SlotPalette[4] = {0x000000, 0x808080, 0xC0C0C0, 0xFFFFFF};

// A slot's pixels as grey levels 0 (black) .. 3 (white), SlotWidth x
// SlotHeight, row after row from the top.
using SlotLevels = std::array<std::uint8_t, static_cast<std::size_t>(SlotWidth) * SlotHeight>;

// The four-level quantisation: the colour value is compared as a signed
// 32-bit integer, so blue decides first and -1 falls into level 0.
int ColorToLevel(TColor color);

// The drawing surface on the bitmap of a slot's picture.
class PictureSurface {
public:
    virtual int Width() const = 0;
    virtual int Height() const = 0;
    // Colour of pixel (x, y); InvalidColor outside the bitmap.
    virtual TColor Pixel(int x, int y) const = 0;
    // Sets pixel (x, y); does nothing outside the bitmap.
    virtual void SetPixel(int x, int y, TColor color) = 0;
    // Covers 0 <= x < w, 0 <= y < h: a one-pixel outline in the pen colour,
    // the inside in the (solid white) brush colour.
    virtual void Rectangle(int w, int h) = 0;
    virtual void SetPenColor(TColor color) = 0;

protected:
    ~PictureSurface() = default;
};

// What the codec needs of the main window, for slot 1, 2 or 3. The codec
// works on one window, the newest host alive: a host becomes the codec's
// window as it is constructed, before any handler of it can run, and stops
// being it as it is destroyed. The operations below, and every command that
// calls them, reach the pictures and the Save BMP switches only that way.
class SlotHost {
public:
    // The surface of the slot's picture. May throw (a picture that holds no
    // bitmap); the codec lets the error pass.
    virtual PictureSurface& SlotSurface(int Slot) = 0;
    // Enables or disables the slot's Save BMP command.
    virtual void SetSaveEnabled(int Slot, bool enabled) = 0;

    SlotHost(const SlotHost&) = delete;
    SlotHost& operator=(const SlotHost&) = delete;

protected:
    SlotHost() noexcept;
    ~SlotHost();
};

// The window the codec works on. Throws std::logic_error while there is none
// (before the main window exists, or after it has gone).
SlotHost& CodecWindow();

// The levels the slot's bytes hold, valid or not: a blank slot reads white.
// Throws std::logic_error for a slot other than 1, 2 or 3 (SlotOffset).
SlotLevels ReadSlotLevels(int Slot);

// Paints the slot's pixel data onto its picture. The surface is requested
// first; an invalid slot then leaves the picture unchanged.
void DrawSlot(int Slot);

// Blank: the slot's 1851 bytes become 0xFF, its whole bitmap white, its Save
// BMP disabled. Encode: markers, then the top-left 96 x 77 pixels quantised
// into the slot, then DrawSlot.
void StoreSlot(int Slot, bool Blank);

// Encodes levels straight into the slot, as StoreSlot does a picture's
// quantised pixels: markers, then the levels (each taken modulo 4), then
// DrawSlot. Without a window nothing is touched.
void StoreSlotLevels(int Slot, const SlotLevels& levels);

// Blanks every slot whose markers are wrong, slot 1 first.
void RepairSlots();
