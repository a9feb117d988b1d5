/*
 * Builds the window's extra units in an order the calls need and returns the history and exchange
 * that the Editing object owns. Accessible names come last so that their change handler wraps any
 * handler set before it.
 */
#include "app/AttachUnits.h"

#include "app/AccessibleNames.h"
#include "app/EditHistory.h"
#include "app/EditingCommands.h"
#include "app/LibraryPreparation.h"
#include "app/LoadPicture.h"
#include "app/SlotMenus.h"
#include "app/TouchUpDialog.h"
#include "app/Unit1.h"

AttachedUnits AttachUnits(TForm1& window) {
    SlotMenus& menus = SlotMenus::Attach(window);
    Editing& editing = Editing::Attach(window);
    // Picture loads run as one history step each. The shower returned here is what AddCommands
    // needs for pasted and dropped pictures, so this comes before it.
    const PictureShower showPicture = AttachLoadPicture(
        window, menus,
        [&editing](const std::function<void()>& change) { editing.history.Run(change); });
    AttachTouchUp(window, menus,
                  [&editing](const std::function<void()>& change) { editing.history.Run(change); });
    editing.AddCommands(menus, showPicture);
    AttachLibraryPreparation();
    AttachAccessibleNames(window, editing.history);
    return {&editing.history, &editing.exchange};
}
