// TForm1's controls by role, kept beside the window so that TForm1 stays as
// it is: each slot's picture and its three buttons, the buttons whose clicks
// change the entry, and which slot lies under a point or owns the focused
// button. The units attached to the window (the pictures' menus, the history
// of changes, pictures between programs) know the window's controls only
// through this map.
#pragma once

#include <vector>

class TButton;
class TForm1;
class TImage;
class TWinControl;

// A slot's picture and the three buttons beside it.
struct SlotControls {
    TImage* picture = nullptr;
    TButton* clear = nullptr;
    TButton* loadBmp = nullptr;
    TButton* saveBmp = nullptr;
};

// The controls of slot 1, 2 or 3; any other number is refused with
// std::logic_error, as TForm1::SlotImage refuses it.
SlotControls ControlsOfSlot(const TForm1& window, int Slot);

// The buttons whose clicks change the entry, a picture or a Save BMP switch,
// and so are steps of the history of changes: each slot's Clear and Load
// BMP, Download and Load section. (Save BMP, Upload and Save section change
// none of these.)
std::vector<TButton*> EntryChangingButtons(const TForm1& window);

// The slot (1, 2 or 3) whose picture lies under a point of the window's
// client area; 0 for none.
int SlotAt(const TForm1& window, int x, int y);

// The slot (1, 2 or 3) one of whose buttons is the control; 0 for any other
// control and for none.
int SlotOfButton(const TForm1& window, const TWinControl* control);
