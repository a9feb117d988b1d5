// Section images for tests and fuzz targets, built from the entry's layout
// alone (no program code, so they serve as an independent reference): seeded
// bytes, slot markers, the level of a pixel, and the buffer the program makes
// of the bytes a download or a section file gives it.
#pragma once

#include "section/EntryLayout.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

namespace entries {

using Bytes = std::vector<std::uint8_t>;

// Where slot n (1 to 3) begins.
constexpr std::size_t SlotStart(int n) {
    return Slot1Offset + static_cast<std::size_t>(n - 1) * SlotSize;
}

// `size` seeded random bytes: the same seed gives the same bytes.
inline Bytes RandomBytes(std::size_t size, unsigned seed) {
    std::mt19937 rng(seed);
    Bytes bytes(size);
    for (auto& b : bytes) {
        b = static_cast<std::uint8_t>(rng());
    }
    return bytes;
}

// Writes the three markers of slot n of `entry`: valid ones, or ones whose
// first byte is wrong.
inline void MarkSlot(std::uint8_t* entry, int n, bool valid = true) {
    std::uint8_t* slot = entry + SlotStart(n);
    slot[0] = valid ? SlotWidthMarker : static_cast<std::uint8_t>(SlotWidthMarker + 1);
    slot[1] = SlotHeightMarker;
    slot[2] = SlotThirdMarker;
}

inline bool HasValidMarkers(const std::uint8_t* slot) {
    return slot[0] == SlotWidthMarker && slot[1] == SlotHeightMarker && slot[2] == SlotThirdMarker;
}

// Seeded random bytes with valid markers in every slot.
inline Bytes ValidEntry(unsigned seed) {
    Bytes entry = RandomBytes(SectionSize, seed);
    for (int n = 1; n <= SlotCount; ++n) {
        MarkSlot(entry.data(), n);
    }
    return entry;
}

// What the buffer holds after the program took the first `count` bytes of
// `bytes` (a download, or a section file loaded): them over zeros, every slot
// without valid markers blanked.
inline Bytes Repaired(const Bytes& bytes, std::size_t count = SectionSize) {
    Bytes out(SectionSize, 0);
    std::copy_n(bytes.begin(), std::min({count, bytes.size(), SectionSize}), out.begin());
    for (int n = 1; n <= SlotCount; ++n) {
        if (!HasValidMarkers(out.data() + SlotStart(n))) {
            std::fill_n(out.begin() + static_cast<long>(SlotStart(n)), SlotSize, BlankByte);
        }
    }
    return out;
}

// The colour each level (0 to 3) is drawn in, as a colour value 0x00BBGGRR:
// black, dark grey, light grey, white.
inline constexpr std::uint32_t LevelColor[4] = {0x000000, 0x808080, 0xC0C0C0, 0xFFFFFF};

// The level (0 to 3) of pixel x, y of the slot that begins at `slot`.
inline int PixelLevel(const std::uint8_t* slot, int x, int y) {
    const std::uint8_t byte =
        slot[SlotPixelOffset + static_cast<std::size_t>(y * SlotRowBytes + x / 4)];
    return (byte >> (6 - 2 * (x % 4))) & 3;
}

}  // namespace entries
