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

std::uint8_t SelectedPort(const TransferWindow& Window) {
    return static_cast<std::uint8_t>(Window.SelectedPortIndex() + 1);
}

}  // namespace

void Download(TransferWindow& Window) {
    Window.SetStatusCaption("Initializing GBP mode ...");
    if (GBP.InitGBPMode(SelectedPort(Window)) != 1) {
        ShowPhoneError("Unable to initialize GBP mode");
    } else {
        ZeroSectionBuffer();
        Window.SetStatusCaption("Reading NVM entry ...");
        // Result not examined on purpose: RepairSlots blanks what a failed read left.
        GBP.ReadNVMFile(NvmFirst, NvmSecond, SectionBuffer, 0);
        RepairSlots();
        Window.SetStatusCaption("Closing GBP mode ...");
        GBP.EndGBPMode();
        DrawSlot(1);
        DrawSlot(2);
        DrawSlot(3);
        // All three on purpose, blank slots included: Save BMP writes the picture, white or not.
        for (int Slot = 1; Slot <= SlotCount; ++Slot)
            Window.SetSaveEnabled(Slot, true);
    }
    Window.SetStatusCaption(Window.StandardCaptionText());
}

void Upload(TransferWindow& Window) {
    Window.SetStatusCaption("Initializing GBP mode ...");
    if (GBP.InitGBPMode(SelectedPort(Window)) != 1) {
        ShowPhoneError("Unable to initialize GBP mode");
    } else {
        Window.SetStatusCaption("Erasing NVM entry ...");
        if (GBP.ClearNVMFile(NvmFirst, NvmSecond) == 1) {
            Window.SetStatusCaption("Writing NVM entry ...");
            if (GBP.WriteNVMFile(NvmFirst, NvmSecond, SectionBuffer,
                                 static_cast<std::int32_t>(SectionSize)) != 1)
                ShowPhoneError("Unable to write NVM entry");
        } else {
            ShowPhoneError("Cannot clear old NVM entry");
        }
        Window.SetStatusCaption("Closing GBP mode ...");
        GBP.EndGBPMode();
        DrawSlot(1);
        DrawSlot(2);
        DrawSlot(3);
    }
    Window.SetStatusCaption(Window.StandardCaptionText());
}
