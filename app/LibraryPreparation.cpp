#include "app/LibraryPreparation.h"

#include "phone/GBPCtrl.h"
#include "platform/Application.h"

void AttachLibraryPreparation() {
    // Once the window is up, so that the preparation takes nothing from it.
    Application->RunWhenShown([] { GBP.Prepare(); });
}
