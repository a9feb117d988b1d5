#include "app/PictureExchange.h"

#include "app/EditHistory.h"
#include "app/Unit1.h"
#include "files/PictureFiles.h"
#include "files/SectionFiles.h"
#include "platform/Clipboard.h"
#include "platform/FileDrops.h"
#include "section/SectionBuffer.h"
#include "section/SlotCodec.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <stdexcept>
#include <system_error>

const char* const PictureExchange::NothingToPasteText = "The clipboard holds no picture";

namespace {

bool IsSectionFileName(const std::string& name) {
    if (name.size() < 4) {
        return false;
    }
    std::string extension = name.substr(name.size() - 4);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension == ".sec";
}

bool IsFolder(const std::string& name) {
    std::error_code error;
    return std::filesystem::is_directory(
        std::filesystem::path(std::u8string(name.begin(), name.end())), error);
}

// Straight alpha over white: a slot has no transparency, and an empty slot
// is white.
TPixelBuffer OverWhite(TPixelBuffer image) {
    for (int y = 0; y < image.Height(); ++y) {
        for (std::uint32_t* pixel = image.Row(y); pixel != image.Row(y) + image.Width(); ++pixel) {
            const std::uint32_t alpha = *pixel >> 24;
            std::uint32_t out = 0xFF000000u;
            for (int shift = 0; shift <= 16; shift += 8) {
                const std::uint32_t channel = (*pixel >> shift) & 0xFFu;
                out |= ((channel * alpha + 255u * (255u - alpha) + 127u) / 255u) << shift;
            }
            *pixel = out;
        }
    }
    return image;
}

}  // namespace

PictureExchange::PictureExchange(TForm1& window, EditHistory& history)
    : window_(window), history_(history), opener_(LoadBmpOpener(window)) {}

PictureExchange::Opener PictureExchange::LoadBmpOpener(TForm1& window) {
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

TPixelBuffer PictureExchange::SlotPixels(int Slot) {
    const std::uint8_t* pixels = SectionBuffer + SlotOffset(Slot) + SlotPixelOffset;
    TPixelBuffer image(SlotWidth, SlotHeight, 0xFFFFFFFFu);
    for (int y = 0; y < SlotHeight; ++y) {
        for (int x = 0; x < SlotWidth; ++x) {
            const std::uint8_t byte = pixels[y * SlotRowBytes + x / 4];
            const int level = (byte >> (6 - 2 * (x % 4))) & 3;
            // The palette's colour values are greys: the same in either
            // channel order.
            image.At(x, y) = 0xFF000000u | static_cast<std::uint32_t>(SlotPalette[level]);
        }
    }
    return image;
}

void PictureExchange::Copy(int Slot) const {
    CopyPictureToClipboard(SlotPixels(Slot));
}

bool PictureExchange::CanPaste() {
    return ClipboardOffersPicture();
}

void PictureExchange::Paste(int Slot) {
    std::optional<TClipboardPicture> pasted = ClipboardPicture();
    if (!pasted) {
        throw std::runtime_error(NothingToPasteText);
    }
    Open(Slot, IncomingPicture{std::move(pasted->fileName), std::move(pasted->image)});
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
    const int Slot = SlotAt(drop.x, drop.y);
    if (Slot == 0) {
        throw std::runtime_error(NotOnAPictureText(name));
    }
    Open(Slot, IncomingPicture{name, TPixelBuffer()});
}

int PictureExchange::SlotAt(int x, int y) const {
    for (int Slot = 1; Slot <= 3; ++Slot) {
        const TRect& bounds = window_.SlotImage(Slot)->BoundsRect();
        if (x >= bounds.Left && x < bounds.Left + bounds.Width && y >= bounds.Top &&
            y < bounds.Top + bounds.Height) {
            return Slot;
        }
    }
    return 0;
}

void PictureExchange::Open(int Slot, const IncomingPicture& picture) {
    history_.Run([this, Slot, &picture] { opener_(Slot, picture); });
}
