/*
 * Keeps SectionBuffer on disk byte for byte. A load reads and size-checks the whole file before
 * touching the buffer, then repairs, redraws and re-enables the slots.
 */
#include "files/SectionFiles.h"

#include "platform/FileRoutines.h"
#include "section/SectionBuffer.h"
#include "section/SlotCodec.h"

#include <cstring>
#include <stdexcept>
#include <vector>

std::string SectionFileTooLongText(unsigned long long size) {
    return "The file is " + std::to_string(size) + " bytes long; a section file holds at most " +
           std::to_string(SectionSize) + " bytes.";
}

void SaveSectionFile(const std::string& fileName) {
    ReplaceFileContents(fileName, SectionBuffer, SectionSize, FileErrorTexts::BlockWrite);
}

void LoadSectionFile(const std::string& fileName) {
    // Throwing from the size callback refuses a long file before SectionBuffer changes.
    const std::vector<std::uint8_t> bytes = ReadWholeFile(fileName, [](std::uint64_t size) {
        if (size > SectionSize) {
            throw std::runtime_error(SectionFileTooLongText(size));
        }
    });

    // The window the slots are drawn on, before anything changes.
    SlotHost& window = CodecWindow();
    // Zeroing first clears the tail that a short file does not reach: a 100-byte file fills bytes
    // 0 to 99, and the rest stay zero.
    ZeroSectionBuffer();
    if (!bytes.empty()) {
        std::memcpy(SectionBuffer, bytes.data(), bytes.size());
    }
    RepairSlots();
    for (int slot = 1; slot <= SlotCount; ++slot) {
        DrawSlot(slot);
        if (SlotIsValid(slot)) {
            window.SetSaveEnabled(slot, true);
        }
    }
}
