#include "app/AccessibleNames.h"

#include "app/EditHistory.h"
#include "app/SlotControls.h"
#include "app/Unit1.h"

#include <functional>
#include <string>
#include <utility>

std::string PictureStateDescription(bool holdsPicture) {
    return holdsPicture ? "holds a picture" : "empty";
}

namespace {

// A slot holds a picture exactly while its Save BMP command is enabled: the
// slot codec enables it as it stores a picture and disables it as it clears
// the slot.
void DescribePictures(const TForm1& window) {
    for (int slot = 1; slot <= 3; ++slot) {
        const SlotControls controls = ControlsOfSlot(window, slot);
        controls.picture->SetAccessibleDescription(
            PictureStateDescription(controls.saveBmp->Enabled()));
    }
}

}  // namespace

void AttachAccessibleNames(TForm1& window, EditHistory& history) {
    // Each slot's buttons with the slot's number: their captions repeat.
    for (int slot = 1; slot <= 3; ++slot) {
        const SlotControls controls = ControlsOfSlot(window, slot);
        const std::string number = std::to_string(slot);
        controls.picture->SetAccessibleName("Picture " + number);
        controls.clear->SetAccessibleName("Clear picture " + number);
        controls.loadBmp->SetAccessibleName("Load BMP into picture " + number);
        controls.saveBmp->SetAccessibleName("Save BMP of picture " + number);
    }
    window.RadioGroup1->SetAccessibleName("Port");
    window.RadioGroup1->SetAccessibleDescription("The serial port the phone is on");
    DescribePictures(window);

    std::function<void()> before = history.OnChange();
    history.SetOnChange([&window, before = std::move(before)] {
        if (before) {
            before();
        }
        DescribePictures(window);
    });
}
