#include "phone/Transfers.h"

#include "phone/GBPCtrl.h"
#include "platform/Application.h"
#include "section/SectionBuffer.h"
#include "section/SlotCodec.h"

namespace {

constexpr std::uint8_t NvmFirst = 16;
constexpr std::uint8_t NvmSecond = 4;

void ShowPhoneError(const char* text) {
    Application->MessageBox(text, "Error");
}

std::uint8_t SelectedPort(const TransferWindow& window) {
    return static_cast<std::uint8_t>(window.SelectedPortIndex() + 1);
}

}  // namespace

void Download(TransferWindow& window) {
    window.SetStatusCaption("Initializing GBP mode ...");
    if (GBP.InitGBPMode(SelectedPort(window)) != 1) {
        ShowPhoneError("Unable to initialize GBP mode");
    } else {
        ZeroSectionBuffer();
        window.SetStatusCaption("Reading NVM entry ...");
        // Result not examined on purpose: RepairSlots blanks what a failed read left.
        GBP.ReadNVMFile(NvmFirst, NvmSecond, SectionBuffer, 0);
        RepairSlots();
        window.SetStatusCaption("Closing GBP mode ...");
        GBP.EndGBPMode();
        DrawSlot(1);
        DrawSlot(2);
        DrawSlot(3);
        // All three on purpose, blank slots included: Save BMP writes the picture, white or not.
        for (int Slot = 1; Slot <= SlotCount; ++Slot) {
            CodecWindow().SetSaveEnabled(Slot, true);
        }
    }
    window.SetStatusCaption(window.StandardCaptionText());
}

void Upload(TransferWindow& window) {
    window.SetStatusCaption("Initializing GBP mode ...");
    if (GBP.InitGBPMode(SelectedPort(window)) != 1) {
        ShowPhoneError("Unable to initialize GBP mode");
    } else {
        window.SetStatusCaption("Erasing NVM entry ...");
        if (GBP.ClearNVMFile(NvmFirst, NvmSecond) == 1) {
            window.SetStatusCaption("Writing NVM entry ...");
            if (GBP.WriteNVMFile(NvmFirst, NvmSecond, SectionBuffer,
                                 static_cast<std::int32_t>(SectionSize)) != 1) {
                ShowPhoneError("Unable to write NVM entry");
            }
        } else {
            ShowPhoneError("Cannot clear old NVM entry");
        }
        window.SetStatusCaption("Closing GBP mode ...");
        GBP.EndGBPMode();
        DrawSlot(1);
        DrawSlot(2);
        DrawSlot(3);
    }
    window.SetStatusCaption(window.StandardCaptionText());
}
