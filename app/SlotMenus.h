// The context menu of each of the window's three pictures, and the keys that
// act on a picture: a unit of its own that the program's start attaches to
// the main window (AttachUnits), leaving TForm1 as it is.
//
// The menu opens with a right click on a picture, or from the keyboard with
// the Menu key or Shift+F10 while one of that picture's three buttons (Clear,
// Load BMP, Save BMP) has the focus. Other units add their items and keys
// here: an item is listed in every picture's menu, in the order added, and
// told which picture (Slot 1, 2 or 3) it acts on; a key acts on the picture
// whose buttons have the focus.
#pragma once

#include "platform/Controls.h"

#include <functional>
#include <string>
#include <vector>

class TForm1;

class SlotMenus {
public:
    // Makes the menus of the window's pictures, held by the window's own
    // handlers, so they live as long as the window.
    static SlotMenus& Attach(TForm1& window);
    SlotMenus(const SlotMenus&) = delete;
    SlotMenus& operator=(const SlotMenus&) = delete;

    struct Item {
        std::string caption;  // shown exactly as it stands
        // Runs as a command of the window (errors in the error box).
        std::function<void(int Slot)> run;
        // Whether the item can be chosen for the picture now; none: always.
        std::function<bool(int Slot)> enabled;
        // The keys shown beside the item ("Ctrl+C"); bind them with AddKey.
        std::string shortCut;
    };
    // Lists the item in every picture's menu, after those added before.
    void AddItem(Item item);

    struct Key {
        TKeyPress key;
        // Runs as a command of the window for the picture whose buttons have
        // the focus; the key is then taken from the control.
        std::function<void(int Slot)> run;
        // Whether the key acts for the picture now; when it does not, or no
        // picture's button has the focus, the key goes on to the control.
        std::function<bool(int Slot)> enabled;
    };
    void AddKey(Key key);

    const std::vector<Item>& Items() const { return items_; }

    // The picture (1, 2 or 3) one of whose buttons has the focus; 0 for none.
    int FocusedSlot() const;

    // Shows the picture's menu at a point of the window's client area and
    // runs the item chosen.
    void Popup(int Slot, int x, int y);

private:
    explicit SlotMenus(TForm1& window) : window_(window) {}
    bool KeyPressed(const TKeyPress& key);

    TForm1& window_;
    std::vector<Item> items_;
    std::vector<Key> keys_;
};
