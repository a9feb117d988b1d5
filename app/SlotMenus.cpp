/*
 * Attach registers two window handlers, each holding a shared copy of the SlotMenus. Popup lists
 * every item for one slot and runs the chosen command through RunCommand; KeyPressed acts only
 * while a slot's button has the focus, either opening the menu on a menu key or running the first
 * enabled binding that matches.
 */
#include "app/SlotMenus.h"

#include "app/SlotControls.h"
#include "app/Unit1.h"

#include <memory>

namespace {

// True for the Menu key with no modifier, or for F10 with Shift alone; Ctrl+Shift+F10 is not a
// menu key.
bool IsMenuKey(const TKeyPress& key) {
    const bool plain = !key.shift && !key.ctrl && !key.alt;
    const bool shiftOnly = key.shift && !key.ctrl && !key.alt;
    return (key.key == vkApps && plain) || (key.key == vkF10 && shiftOnly);
}

}  // namespace

SlotMenus& SlotMenus::Attach(TForm1& window) {
    // The handlers' copies keep the object alive after this pointer goes out of scope, so the
    // returned reference stays valid.
    const std::shared_ptr<SlotMenus> menus(new SlotMenus(window));
    window.AddContextPopupHandler([menus](int x, int y) {
        const int Slot = SlotAt(menus->window_, x, y);
        if (Slot == 0) {
            return false;
        }
        menus->Popup(Slot, x, y);
        return true;
    });
    window.AddKeyHandler([menus](const TKeyPress& key) { return menus->KeyPressed(key); });
    return *menus;
}

void SlotMenus::AddItem(Item item) {
    items_.push_back(std::move(item));
}

void SlotMenus::AddKey(Key key) {
    keys_.push_back(std::move(key));
}

int SlotMenus::FocusedSlot() const {
    return SlotOfButton(window_, window_.FocusedControl());
}

void SlotMenus::Popup(int Slot, int x, int y) {
    std::vector<TMenuItem> shown;
    shown.reserve(items_.size());
    for (const Item& item : items_) {
        // An item with no enabled test is shown enabled.
        shown.push_back({item.caption, !item.enabled || item.enabled(Slot), item.shortCut});
    }
    const int chosen = PopupMenu(window_, shown, x, y);
    if (chosen < 0 || chosen >= static_cast<int>(items_.size())) {
        return;
    }
    // A copy: the command may add items.
    const std::function<void(int)> run = items_[static_cast<std::size_t>(chosen)].run;
    if (run) {
        window_.RunCommand([&] { run(Slot); });
    }
}

bool SlotMenus::KeyPressed(const TKeyPress& key) {
    const int Slot = FocusedSlot();
    if (Slot == 0) {
        return false;
    }
    if (IsMenuKey(key)) {
        // Opens where the picture is, a little inside its top-left corner.
        const TRect& r = ControlsOfSlot(window_, Slot).picture->BoundsRect();
        Popup(Slot, r.Left + r.Width / 4, r.Top + r.Height / 4);
        return true;
    }
    for (const Key& binding : keys_) {
        if (binding.key == key && (!binding.enabled || binding.enabled(Slot))) {
            // Copied as in Popup: a command that adds keys may reallocate keys_ and leave binding
            // dangling.
            const std::function<void(int)> run = binding.run;
            window_.RunCommand([&] { run(Slot); });
            return true;
        }
    }
    return false;
}
