/*
 * Carries pictures between this program and others: a slot's picture out to the clipboard, and a
 * clipboard picture or a dropped file into a slot. Paste and Drop sort what arrived. Several
 * files, a folder, or a picture dropped beside the pictures are refused with a runtime_error whose
 * text says what can be dropped, before anything changes. One picture file, or clipboard bytes
 * decoded to pixels, becomes an IncomingPicture handed to Open, which runs the current opener
 * inside history_.Run, so taking it in is one step of the history. A dropped section file is
 * loaded as a step of its own.
 */
#include "app/PictureExchange.h"

#include "app/EditHistory.h"
#include "app/SlotControls.h"
#include "app/SlotPictures.h"
#include "app/Unit1.h"
#include "files/PictureFiles.h"
#include "files/SectionFiles.h"
#include "platform/Clipboard.h"
#include "platform/FileDrops.h"
#include "platform/PictureReader.h"
#include "section/SlotCodec.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <stdexcept>
#include <system_error>

const char* const PictureExchange::NothingToPasteText = "The clipboard holds no picture";

namespace {

// Compares the last four characters without regard to case, so "A.SEC" counts as a section file; a
// name shorter than four characters never does.
bool IsSectionFileName(const std::string& name) {
    if (name.size() < 4) {
        return false;
    }
    std::string extension = name.substr(name.size() - 4);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension == ".sec";
}

// The UTF-8 name becomes a path through u8string so that non-ASCII names are read as UTF-8. A name
// that cannot be checked, such as a missing file, fills error instead of throwing and gives false,
// so it goes on to the later checks.
bool IsFolder(const std::string& name) {
    std::error_code error;
    return std::filesystem::is_directory(
        std::filesystem::path(std::u8string(name.begin(), name.end())), error);
}

}  // namespace

PictureExchange::PictureExchange(TForm1& window, EditHistory& history)
    : window_(window), history_(history), opener_(LoadBmpOpener(window)) {}

PictureExchange::Opener PictureExchange::LoadBmpOpener(TForm1& window) {
    // The window is held by reference, so it must outlive the opener. A file name is loaded as
    // Load BMP loads it; pixels are laid over white, Save is enabled for the slot, and the slot is
    // stored.
    return [&window](int Slot, const IncomingPicture& picture) {
        TPicture& target = window.SlotImage(Slot)->Picture();
        if (!picture.fileName.empty()) {
            LoadPictureFile(Slot, target, picture.fileName);
            return;
        }
        target.Assign(OverWhite(picture.image));
        window.SetSaveEnabled(Slot, true);
        StoreSlot(Slot, false);
    };
}

std::string PictureExchange::SeveralFilesText(std::size_t count) {
    return std::to_string(count) +
           " files were dropped. Drop one picture file on a picture, or one section file";
}

std::string PictureExchange::FolderText(const std::string& name) {
    return name + " is a folder. Drop one picture file on a picture, or one section file";
}

std::string PictureExchange::NotOnAPictureText(const std::string& name) {
    return "Drop the picture " + name + " on one of the three pictures";
}

void PictureExchange::Copy(int Slot) const {
    CopyPictureToClipboard(SlotPicture(Slot));
}

bool PictureExchange::CanPaste() {
    return ClipboardOffersPicture();
}

std::string PictureExchange::SeveralFilesCopiedText(std::size_t count) {
    return std::to_string(count) +
           " files are on the clipboard. Copy one picture file, then paste it on a picture";
}

void PictureExchange::Paste(int Slot) {
    std::optional<TClipboardPicture> pasted = ClipboardPicture();
    if (!pasted) {
        throw std::runtime_error(NothingToPasteText);
    }
    // A copied file wins over any image data on the clipboard, and exactly one file is accepted.
    if (!pasted->fileNames.empty()) {
        if (pasted->fileNames.size() > 1) {
            throw std::runtime_error(SeveralFilesCopiedText(pasted->fileNames.size()));
        }
        Open(Slot, IncomingPicture{pasted->fileNames.front(), TPixelBuffer()});
        return;
    }
    // The bytes go through the reader a file's go through, with its bounds
    // and texts.
    const PictureOrigin clipboard = PictureOrigin::Clipboard();
    // Empty bytes get the reader's own empty-file text, with the clipboard named as the origin.
    if (pasted->bytes.empty()) {
        throw std::runtime_error(EmptyPictureFileText(clipboard));
    }
    TDecodedPicture decoded = DecodePicture(clipboard, pasted->bytes, 0);
    // Frees the encoded bytes before the opener runs, so they are not held beside the decoded
    // pixels.
    pasted->bytes = std::vector<std::uint8_t>();
    Open(Slot, IncomingPicture{std::string(), std::move(decoded.pixels)});
}

void PictureExchange::Drop(const TFileDrop& drop) {
    if (drop.fileNames.size() != 1) {
        throw std::runtime_error(SeveralFilesText(drop.fileNames.size()));
    }
    const std::string& name = drop.fileNames.front();
    if (IsFolder(name)) {
        throw std::runtime_error(FolderText(name));
    }
    if (IsSectionFileName(name)) {
        history_.Run([&name] { LoadSectionFile(name); });
        return;
    }
    // Only a drop inside one of the three pictures has a slot; anywhere else gives 0.
    const int Slot = SlotAt(window_, drop.x, drop.y);
    if (Slot == 0) {
        throw std::runtime_error(NotOnAPictureText(name));
    }
    Open(Slot, IncomingPicture{name, TPixelBuffer()});
}

void PictureExchange::Open(int Slot, const IncomingPicture& picture) {
    // Calls opener_ as it is when the step runs, so a SetOpener made earlier takes effect here.
    history_.Run([this, Slot, &picture] { opener_(Slot, picture); });
}
