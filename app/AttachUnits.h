// The units the program's start attaches to the main window: what the window
// offers beyond TForm1's own controls and handlers, which stay as they are.
#pragma once

class EditHistory;
class PictureExchange;
class TForm1;

// What the program's start and the tests reach of the units attached.
struct AttachedUnits {
    EditHistory* history = nullptr;
    PictureExchange* exchange = nullptr;
};

// Attaches every unit to the window: the pictures' menus and keys
// (SlotMenus) with "Load picture..." (LoadPicture), then the history of
// changes with Copy, Paste, Undo, Redo and drops (EditingCommands), whose
// pasted and dropped pictures open the Picture dialog; last the names a
// screen reader gives the window's controls (AccessibleNames). What the units keep
// lives as long as the window.
AttachedUnits AttachUnits(TForm1& window);
