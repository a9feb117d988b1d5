/*
 * Attach puts one Editing on the heap, tied to the drop and key handlers that copy its shared_ptr,
 * and returns a reference to it. AddCommands then connects the exchange's opener and the slot
 * menus and keys to that same object. Undo and redo keys are handled on the window, wherever the
 * focus is. Copy and paste keys are handled through the slot menus.
 */
#include "app/EditingCommands.h"

#include "app/SlotMenus.h"
#include "app/SlotPictures.h"
#include "app/Unit1.h"
#include "platform/FileDrops.h"

#include <memory>
#include <string>

namespace {

constexpr int KeyC = 'C';
constexpr int KeyV = 'V';
constexpr int KeyY = 'Y';
constexpr int KeyZ = 'Z';

constexpr TKeyPress Ctrl(int key, bool shift = false) {
    return TKeyPress{key, shift, true, false};
}

// The system's redo keys: Ctrl+Y on Windows; Ctrl+Shift+Z, and Ctrl+Y, on
// Linux. The menu shows the first.
#ifdef _WIN32
constexpr const char* RedoShortCut = "Ctrl+Y";
bool IsRedoKey(const TKeyPress& key) {
    return key == Ctrl(KeyY);
}
#else
constexpr const char* RedoShortCut = "Ctrl+Shift+Z";
bool IsRedoKey(const TKeyPress& key) {
    // Ctrl(KeyZ) and Ctrl(KeyZ, true) differ only in Shift, which keeps Undo and this redo key
    // apart.
    return key == Ctrl(KeyZ, true) || key == Ctrl(KeyY);
}
#endif

}  // namespace

Editing& Editing::Attach(TForm1& window) {
    // The handlers below hold copies of this pointer, so the returned reference lasts as long as
    // they do.
    const auto editing = std::make_shared<Editing>(window);
    editing->history.AttachToCommands();
    AcceptFileDrops(window, [editing](const TFileDrop& drop) { editing->exchange.Drop(drop); });
    // Undo and Redo take the entry back and forth wherever the focus is.
    window.AddKeyHandler([editing](const TKeyPress& key) {
        const bool undo = key == Ctrl(KeyZ);
        const bool redo = IsRedoKey(key);
        // Only Ctrl+Z and the redo keys are taken; every other key returns false.
        if (!undo && !redo) {
            return false;
        }
        editing->window_.RunCommand([&] {
            if (undo) {
                editing->history.Undo();
            } else {
                editing->history.Redo();
            }
        });
        return true;
    });
    return *editing;
}

void Editing::AddCommands(SlotMenus& menus, PictureShower showPicture) {
    // A picture with no file name carries its pixels and opens through OpenPixels. One with a file
    // name is opened from the file, as Load picture opens it.
    exchange.SetOpener([showPicture](int Slot, const IncomingPicture& picture) {
        showPicture(Slot, picture.fileName.empty() ? OpenPixels(picture.image)
                                                   : OpenPicture(picture.fileName));
    });
    // Copy is always enabled and Paste only while CanPaste holds. The shortcut strings are shown
    // in the menu, while Ctrl+C and Ctrl+V act through AddKey below and Ctrl+Z and redo through
    // Attach.
    menus.AddItem({"Copy", [this](int Slot) { exchange.Copy(Slot); }, {}, "Ctrl+C"});
    menus.AddItem({"Paste", [this](int Slot) { exchange.Paste(Slot); },
                   [](int) { return PictureExchange::CanPaste(); }, "Ctrl+V"});
    menus.AddItem({"Undo", [this](int) { history.Undo(); },
                   [this](int) { return history.CanUndo(); }, "Ctrl+Z"});
    menus.AddItem({"Redo", [this](int) { history.Redo(); },
                   [this](int) { return history.CanRedo(); }, RedoShortCut});
    menus.AddKey({Ctrl(KeyC), [this](int Slot) { exchange.Copy(Slot); }, {}});
    menus.AddKey({Ctrl(KeyV), [this](int Slot) { exchange.Paste(Slot); },
                  [](int) { return PictureExchange::CanPaste(); }});
}

OpenedPicture Editing::OpenPixels(const TPixelBuffer& image) {
    OpenedPicture opened;
    // No full-size decoder is set, so the dialog treats the picture as not reduced. A phone
    // picture pasted this way goes in unchanged. A 96 x 77 image is described as "Pasted picture,
    // 96 x 77 pixels".
    opened.source = ImageOf(image);
    opened.about = "Pasted picture, " + std::to_string(image.Width()) + " x " +
                   std::to_string(image.Height()) + " pixels";
    return opened;
}
