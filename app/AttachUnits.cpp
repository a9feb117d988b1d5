#include "app/AttachUnits.h"

#include "app/LoadPicture.h"
#include "app/SlotMenus.h"
#include "app/Unit1.h"

void AttachUnits(TForm1& window) {
    SlotMenus& menus = SlotMenus::Attach(window);
    AttachLoadPicture(window, menus);
}
