// The one in-memory image of NVM file 16-04 ("Backgrounds"), which is also the
// byte-for-byte content of a section file (".sec"); its layout is in
// EntryLayout.h.
#pragma once

#include "section/EntryLayout.h"

#include <cstddef>
#include <cstdint>

// The program-wide buffer. Nothing writes past byte 5564.
extern std::uint8_t SectionBuffer[SectionSize];

// Start-up content: StartupHeader, then zeros. The caller blanks the three
// slots afterwards.
void InitSectionBuffer();

// All 5565 bytes zero, header included.
void ZeroSectionBuffer();

// Offset of slot 1, 2 or 3 within the buffer: 12, 1863 or 3714.
std::size_t SlotOffset(int Slot);

// True exactly when the slot's first three bytes are 0x60 0x4D 0x00.
bool SlotIsValid(int Slot);
