// The layout of NVM file 16-04 ("Backgrounds"), which is also the byte-for-byte
// content of a section file (".sec"): a 12-byte header followed by three
// picture slots of 1851 bytes each. Constants only and the standard library
// only, so that the phone emulator, the tools, the fuzz targets and the tests
// take the same numbers as the program without linking it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

constexpr std::size_t SectionSize = 5565;
constexpr std::size_t SectionHeaderSize = 12;
constexpr std::size_t SlotSize = 1851;
constexpr int SlotCount = 3;

// Where slots 1, 2 and 3 begin.
constexpr std::size_t Slot1Offset = 12;
constexpr std::size_t Slot2Offset = 1863;
constexpr std::size_t Slot3Offset = 3714;

// A slot starts with three marker bytes, then 77 rows of 24 bytes, four
// 2-bit pixels per byte, the leftmost pixel in bits 7-6.
constexpr std::uint8_t SlotWidthMarker = 0x60;   // 96
constexpr std::uint8_t SlotHeightMarker = 0x4D;  // 77
constexpr std::uint8_t SlotThirdMarker = 0x00;
constexpr std::size_t SlotPixelOffset = 3;
constexpr int SlotWidth = 96;
constexpr int SlotHeight = 77;
constexpr int SlotRowBytes = 24;

// Every byte of a blank (empty) slot.
constexpr std::uint8_t BlankByte = 0xFF;

// The header the program's buffer starts with, before anything is loaded.
constexpr std::array<std::uint8_t, SectionHeaderSize> StartupHeader = {
    0x24, 0x88, 0x8E, 0xAD, 0x00, 0xE9, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00};

static_assert(SectionHeaderSize + SlotCount * SlotSize == SectionSize);
static_assert(Slot1Offset == SectionHeaderSize && Slot2Offset == Slot1Offset + SlotSize &&
              Slot3Offset == Slot2Offset + SlotSize);
static_assert(SlotPixelOffset + SlotHeight * SlotRowBytes == SlotSize);
static_assert(SlotRowBytes * 4 == SlotWidth);
