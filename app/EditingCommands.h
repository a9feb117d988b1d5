// The history of changes and pictures between programs, attached to the
// window: the window's commands become steps (EditHistory), files dropped on
// the window are taken (PictureExchange), and each picture's menu gets
// "Copy", "Paste", "Undo" and "Redo" with their keys. Pictures pasted or
// dropped open the Picture dialog for their slot.
#pragma once

#include "app/EditHistory.h"
#include "app/LoadPicture.h"
#include "app/PictureExchange.h"

class SlotMenus;
class TForm1;

class Editing {
public:
    // Makes the history and the exchange for the window, held by the
    // window's own handlers so they live as long as it: the window's Clear,
    // Load BMP, Load section and Download become steps, and the window takes
    // drops of files.
    static Editing& Attach(TForm1& window);

    // Adds "Copy", "Paste", "Undo" and "Redo" to the pictures' menus, with
    // Ctrl+C and Ctrl+V while one of a picture's buttons has the focus, and
    // Ctrl+Z and the system's redo keys (Ctrl+Y; on Linux also
    // Ctrl+Shift+Z) wherever the focus is. Pasted and dropped pictures open
    // the Picture dialog (showPicture).
    void AddCommands(SlotMenus& menus, PictureShower showPicture);

    // The same picture as OpenPicture gives for a file, for pixels.
    static OpenedPicture OpenPixels(const TPixelBuffer& image);

    explicit Editing(TForm1& window)
        : history(window), exchange(window, history), window_(window) {}

    EditHistory history;
    PictureExchange exchange;

private:
    TForm1& window_;
};
