#include "files/SectionFiles.h"

#include "platform/FileRoutines.h"
#include "section/SectionBuffer.h"
#include "section/SlotCodec.h"

#include <cstring>
#include <stdexcept>
#include <vector>

std::string SectionFileTooLongText(unsigned long long Size) {
    return "The file is " + std::to_string(Size) + " bytes long; a section file holds at most " +
           std::to_string(SectionSize) + " bytes.";
}

void SaveSectionFile(const std::string& FileName) {
    ReplaceFileContents(FileName, SectionBuffer, SectionSize, FileErrorTexts::BlockWrite);
}

void LoadSectionFile(SlotHost& Window, const std::string& FileName) {
    const std::vector<std::uint8_t> bytes = ReadWholeFile(FileName, [](std::uint64_t Size) {
        if (Size > SectionSize)
            throw std::runtime_error(SectionFileTooLongText(Size));
    });

    ZeroSectionBuffer();
    if (!bytes.empty())
        std::memcpy(SectionBuffer, bytes.data(), bytes.size());
    RepairSlots();
    for (int slot = 1; slot <= SlotCount; ++slot) {
        DrawSlot(slot);
        if (SlotIsValid(slot))
            Window.SetSaveEnabled(slot, true);
    }
}
