/*
 * Moves slot pixels between SectionBuffer and the pictures of the current SlotHost. ReadSlotLevels
 * unpacks the 2-bit levels, and DrawSlot paints them in SlotPalette. StoreSlot either blanks a
 * slot or quantises its picture with ColorToLevel, writes the markers, packs the levels and
 * redraws. RepairSlots blanks each slot whose markers are wrong. The store functions fetch
 * CodecWindow before writing, so without a host the buffer stays unchanged.
 */
#include "section/SlotCodec.h"

#include "section/SectionBuffer.h"

#include <cstring>
#include <stdexcept>

static_assert(SlotPalette[1] == 0x808080 && SlotPalette[2] == 0xC0C0C0,
              "the palette's greys read the same in either channel order");

namespace {

// The newest host alive, or none.
SlotHost* codecWindow = nullptr;

void WriteMarkers(std::uint8_t* slot) {
    slot[0] = SlotWidthMarker;
    slot[1] = SlotHeightMarker;
    slot[2] = SlotThirdMarker;
}

// Four pixels a byte, the leftmost in bits 7-6.
void PackLevels(std::uint8_t* slot, const SlotLevels& levels) {
    std::uint8_t* pixels = slot + SlotPixelOffset;
    for (std::size_t b = 0; b < levels.size() / 4; ++b) {
        int packed = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            // Multiplying by 4 shifts earlier pixels up two bits. For example, levels 3,0,1,2 pack
            // to 198 (0xC6).
            packed = packed * 4 + (levels[4 * b + k] & 3);
        }
        pixels[b] = static_cast<std::uint8_t>(packed);
    }
}

}  // namespace

SlotHost::SlotHost() noexcept {
    codecWindow = this;
}

SlotHost::~SlotHost() {
    // An older host's destruction leaves a newer host in place.
    if (codecWindow == this) {
        codecWindow = nullptr;
    }
}

SlotHost& CodecWindow() {
    if (codecWindow == nullptr) {
        throw std::logic_error("the slot codec has no window to draw on");
    }
    return *codecWindow;
}

int ColorToLevel(TColor color) {
    // Signed comparison: 0x3FFFFF gives 0, 0x808080 gives 1, 0xC0C0C0 gives 2, and InvalidColor
    // (-1) gives 0.
    if (color < 0x404040) {
        return 0;
    }
    if (color < 0xB0B0B0) {
        return 1;
    }
    if (color < 0xD0D0D0) {
        return 2;
    }
    return 3;
}

SlotLevels ReadSlotLevels(int Slot) {
    const std::uint8_t* pixels = SectionBuffer + SlotOffset(Slot) + SlotPixelOffset;
    SlotLevels levels{};
    for (std::size_t i = 0; i < levels.size(); ++i) {
        // Pixel i lives in byte i/4 at shift 6, 4, 2 or 0. For example, i=5 reads bits 5-4 of byte
        // 1.
        levels[i] = static_cast<std::uint8_t>((pixels[i / 4] >> (6 - 2 * (i % 4))) & 3u);
    }
    return levels;
}

void DrawSlot(int Slot) {
    // The surface is fetched before the marker check, so a picture without a bitmap throws even
    // for an invalid slot.
    PictureSurface& surface = CodecWindow().SlotSurface(Slot);
    if (!SlotIsValid(Slot)) {
        return;
    }
    const SlotLevels levels = ReadSlotLevels(Slot);
    for (int y = 0; y < SlotHeight; ++y) {
        for (int x = 0; x < SlotWidth; ++x) {
            surface.SetPixel(x, y,
                             SlotPalette[levels[static_cast<std::size_t>(y * SlotWidth + x)]]);
        }
    }
}

void StoreSlot(int Slot, bool Blank) {
    std::uint8_t* slot = SectionBuffer + SlotOffset(Slot);
    // Without a window nothing is touched.
    SlotHost& window = CodecWindow();
    if (Blank) {
        std::memset(slot, BlankByte, SlotSize);
        PictureSurface& surface = window.SlotSurface(Slot);
        surface.SetPenColor(clWhite);
        // A white pen plus the white brush turns the whole bitmap white.
        surface.Rectangle(surface.Width(), surface.Height());
        window.SetSaveEnabled(Slot, false);
        return;
    }
    WriteMarkers(slot);
    PictureSurface& surface = window.SlotSurface(Slot);
    SlotLevels levels{};
    for (int y = 0; y < SlotHeight; ++y) {
        for (int x = 0; x < SlotWidth; ++x) {
            levels[static_cast<std::size_t>(y * SlotWidth + x)] =
                static_cast<std::uint8_t>(ColorToLevel(surface.Pixel(x, y)));
        }
    }
    PackLevels(slot, levels);
    // The redraw shows the picture in the four palette greys it now holds.
    DrawSlot(Slot);
}

void StoreSlotLevels(int Slot, const SlotLevels& levels) {
    std::uint8_t* slot = SectionBuffer + SlotOffset(Slot);
    // Without a window nothing is touched.
    CodecWindow();
    WriteMarkers(slot);
    PackLevels(slot, levels);
    DrawSlot(Slot);
}

void RepairSlots() {
    for (int Slot = 1; Slot <= SlotCount; ++Slot) {
        if (!SlotIsValid(Slot)) {
            // Blanking also disables that slot's Save BMP.
            StoreSlot(Slot, true);
        }
    }
}
