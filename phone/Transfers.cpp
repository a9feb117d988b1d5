#include "phone/Transfers.h"

#include "phone/GBPCtrl.h"
#include "platform/Application.h"
#include "platform/Controls.h"
#include "section/SectionBuffer.h"
#include "section/SlotCodec.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

constexpr std::uint8_t NvmFirst = 16;
constexpr std::uint8_t NvmSecond = 4;

// The library is told nothing of the buffer's size and should write at most
// the entry's 5565 bytes; one that writes more would overwrite whatever lies
// behind SectionBuffer. It is given this much zeroed room instead, and only
// the entry's bytes are taken from it.
constexpr std::size_t ReadRoom = 64 * 1024;

void ShowPhoneError(const char* text) {
    Application->MessageBox(text, "Error");
}

std::uint8_t SelectedPort(const TransferWindow& window) {
    return static_cast<std::uint8_t>(window.SelectedPortIndex() + 1);
}

// A transfer holds the one thread while the phone answers: the window looks
// alive (its caption shows each step) but takes no input. Clicks and keys the
// user gives meanwhile would run their commands once it ends, an Upload or a
// Clear nobody wants any more, so they are dropped when the transfer ends,
// however it ends.
class InputDroppedAtEnd {
public:
    InputDroppedAtEnd() = default;
    ~InputDroppedAtEnd() {
        if (Application != nullptr) {
            Application->DiscardPendingInput();
        }
    }
    InputDroppedAtEnd(const InputDroppedAtEnd&) = delete;
    InputDroppedAtEnd& operator=(const InputDroppedAtEnd&) = delete;
};

// InitGBPMode with the library's word on a long step in the caption: our
// libGBP.so tells when it prepares Wine for a Windows phone library or
// starts its host (GBPStatus.h), which takes seconds; then the step's own
// text comes back. Another library says nothing.
//
// While the library waits it tells the step again every little while, and
// the window is kept alive meanwhile: it paints, and its close box works,
// while the user's clicks and keys are dropped as they are at a transfer's
// end. Closing the window gives up the wait (the library ends what it had
// started), and the program then ends without a box.
constexpr const char* InitializingCaption = "Initializing GBP mode ...";

TransferWindow* statusWindow = nullptr;
std::string statusShown;
bool closedWhileWaiting = false;

void ShowLibraryStatus(const char* text) {
    if (statusWindow == nullptr) {
        return;
    }
    // Called from inside the library: nothing may leave it.
    try {
        const bool waiting = text != nullptr && *text != '\0';
        const std::string caption = waiting ? text : InitializingCaption;
        if (caption != statusShown) {
            statusShown = caption;
            statusWindow->SetStatusCaption(caption);
        }
        if (waiting && !closedWhileWaiting && Application != nullptr) {
            Application->DiscardPendingInput();
            const TForm* main = Application->MainForm();
            if (main == nullptr || !main->Visible()) {
                closedWhileWaiting = true;
                GBP.Stop();
            }
        }
    } catch (...) {
    }
}

// 1 when the session is open; otherwise the box "Unable to initialize GBP
// mode" has been shown, unless the window was closed meanwhile.
bool InitGBPModeShowingStatus(TransferWindow& window) {
    window.SetStatusCaption(InitializingCaption);
    statusWindow = &window;
    statusShown = InitializingCaption;
    closedWhileWaiting = false;
    GBP.SetStatusCallback(&ShowLibraryStatus);
    // Taken back however the call ends: the phone library, loaded at the
    // first InitGBPMode, may fail to load with an exception.
    struct StatusTakenBack {
        StatusTakenBack() = default;
        StatusTakenBack(const StatusTakenBack&) = delete;
        StatusTakenBack& operator=(const StatusTakenBack&) = delete;
        ~StatusTakenBack() {
            GBP.SetStatusCallback(nullptr);
            statusWindow = nullptr;
        }
    };
    std::int32_t result = 0;
    {
        const StatusTakenBack takenBack;
        result = GBP.InitGBPMode(SelectedPort(window));
    }
    if (result != 1 && !closedWhileWaiting) {
        ShowPhoneError("Unable to initialize GBP mode");
    }
    return result == 1;
}

}  // namespace

void Download(TransferWindow& window) {
    const InputDroppedAtEnd dropped;
    if (InitGBPModeShowingStatus(window)) {
        ZeroSectionBuffer();
        window.SetStatusCaption("Reading NVM entry ...");
        std::vector<std::uint8_t> room(ReadRoom, 0);
        // Result not examined on purpose: RepairSlots blanks what a failed read left.
        GBP.ReadNVMFile(NvmFirst, NvmSecond, room.data(), 0);
        std::copy_n(room.begin(), SectionSize, SectionBuffer);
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
    const InputDroppedAtEnd dropped;
    if (InitGBPModeShowingStatus(window)) {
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
