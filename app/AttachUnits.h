// The units the program's start attaches to the main window: what the window
// offers beyond TForm1's own controls and handlers, which stay as they are.
#pragma once

class TForm1;

// Attaches every unit to the window: the pictures' menus and keys
// (SlotMenus) with "Load picture..." (LoadPicture). What the units keep lives
// as long as the window.
void AttachUnits(TForm1& window);
