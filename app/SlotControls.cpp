/*
 * Ties slot numbers 1 to 3 to the main window's controls: each slot's picture and its three
 * buttons. It also finds the slot under a point or behind a button, and lists the buttons that
 * change the entry.
 */
#include "app/SlotControls.h"

#include "app/Unit1.h"

#include <stdexcept>
#include <string>

SlotControls ControlsOfSlot(const TForm1& window, int Slot) {
    switch (Slot) {
        case 1:
            return {window.Image1, window.Button4, window.Button7, window.Button1};
        case 2:
            return {window.Image2, window.Button5, window.Button8, window.Button2};
        case 3:
            return {window.Image3, window.Button6, window.Button9, window.Button3};
    }
    // Any number other than 1, 2 or 3 throws logic_error instead of returning null controls.
    throw std::logic_error("slot number out of range: " + std::to_string(Slot));
}

std::vector<TButton*> EntryChangingButtons(const TForm1& window) {
    std::vector<TButton*> buttons;
    // Each slot gives its Clear and Load BMP buttons in slot order. Save BMP is left out, and the
    // two window buttons come after them.
    for (int Slot = 1; Slot <= SlotCount; ++Slot) {
        const SlotControls slot = ControlsOfSlot(window, Slot);
        buttons.push_back(slot.clear);
        buttons.push_back(slot.loadBmp);
    }
    buttons.push_back(window.Button11);  // Download
    buttons.push_back(window.Button14);  // Load section
    return buttons;
}

// Returns the first slot whose picture contains the point, or 0 when no picture contains it.
int SlotAt(const TForm1& window, int x, int y) {
    for (int Slot = 1; Slot <= SlotCount; ++Slot) {
        if (ControlsOfSlot(window, Slot).picture->BoundsRect().Contains(x, y)) {
            return Slot;
        }
    }
    return 0;
}

// Only the three buttons of a slot match. The picture itself, another control or null gives 0.
int SlotOfButton(const TForm1& window, const TWinControl* control) {
    if (control == nullptr) {
        return 0;
    }
    for (int Slot = 1; Slot <= SlotCount; ++Slot) {
        const SlotControls slot = ControlsOfSlot(window, Slot);
        if (control == slot.clear || control == slot.loadBmp || control == slot.saveBmp) {
            return Slot;
        }
    }
    return 0;
}
