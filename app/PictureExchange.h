// Pictures between programs: a slot's picture copied to the system's
// clipboard and a picture pasted from it, and files dropped on the window. A
// unit of its own beside the main window, which the program's start attaches
// to it; every change it makes is a step of the history (EditHistory).
#pragma once

#include "platform/PixelBuffer.h"

#include <functional>
#include <string>

class EditHistory;
class TForm1;
struct TFileDrop;

// A picture that comes from outside for a slot: a picture file, or pixels
// (from the clipboard), one of the two.
struct IncomingPicture {
    std::string fileName;  // UTF-8; empty for pixels
    TPixelBuffer image;    // alpha straight; empty for a file
};

class PictureExchange {
public:
    // What takes an incoming picture into a slot; it throws to refuse it
    // (a file it cannot read), and it may let the user decline, changing
    // nothing. It runs as a step of the history.
    using Opener = std::function<void(int Slot, const IncomingPicture& picture)>;

    // The opener stores the picture as Load BMP stores a bitmap
    // (LoadBmpOpener), until SetOpener gives another (the Picture dialog).
    PictureExchange(TForm1& window, EditHistory& history);
    static Opener LoadBmpOpener(TForm1& window);
    PictureExchange(const PictureExchange&) = delete;
    PictureExchange& operator=(const PictureExchange&) = delete;

    void SetOpener(Opener opener) { opener_ = std::move(opener); }

    // Puts the slot's picture as the entry holds it (SlotPicture) on the
    // clipboard.
    void Copy(int Slot) const;
    // Whether the clipboard offers a picture, image data or a file.
    static bool CanPaste();
    // Takes the clipboard's picture into the slot through the opener: its
    // bytes decoded as a picture file's are (DecodePicture: the same bounds
    // and texts), or the one file copied; several files are refused with
    // SeveralFilesCopiedText, as a drop of them is. With nothing on the
    // clipboard to paste, the error "The clipboard holds no picture".
    void Paste(int Slot);

    // A drop on the window: one picture file on one of the three pictures
    // goes to that slot through the opener; one section file anywhere is
    // loaded as Load section loads it. Anything else (several files, a
    // folder, a picture beside the pictures) is refused with a text that
    // says what can be dropped, and nothing changes.
    void Drop(const TFileDrop& drop);

    // The texts of the refusals.
    static std::string SeveralFilesText(std::size_t count);
    static std::string SeveralFilesCopiedText(std::size_t count);
    static std::string FolderText(const std::string& name);
    static std::string NotOnAPictureText(const std::string& name);
    static const char* const NothingToPasteText;

private:
    void Open(int Slot, const IncomingPicture& picture);

    TForm1& window_;
    EditHistory& history_;
    Opener opener_;
};
