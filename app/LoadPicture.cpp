#include "app/LoadPicture.h"

#include "app/PictureDialog.h"
#include "app/SlotMenus.h"
#include "app/SlotPictures.h"
#include "app/Unit1.h"
#include "imaging/Imaging.h"
#include "platform/Dialogs.h"
#include "platform/PictureReader.h"

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <utility>

namespace {

// The decoder may reduce a big picture by a whole factor as long as its
// shorter side keeps this many pixels: more than four source pixels for
// every phone pixel whatever the fit, so the reduction costs nothing the
// result shows, while a photo of 24 megapixels decodes in a fraction of the
// time.
constexpr int MinDecodedShortSide = 400;

// The decoded pixels as the picture upright. They are moved, not copied: a
// picture of 100 megapixels is 400 MB. Only a turn or a flip by the
// orientation tag makes a second copy for a moment.
imaging::Image Upright(TPixelBuffer pixels, int orientation) {
    imaging::Image image;
    image.width = pixels.Width();
    image.height = pixels.Height();
    image.pixels = std::move(pixels).TakePixels();
    if (orientation <= 1 || orientation > 8) {
        return image;
    }
    return imaging::Orient(image, orientation);
}

std::string BaseName(const std::string& fileName) {
    const std::size_t slash = fileName.find_last_of("/\\");
    return slash == std::string::npos ? fileName : fileName.substr(slash + 1);
}

// What the user chose by hand in the Picture dialog that makes sense for any
// picture: the fit, the greys, brightness, contrast and invert. What the
// program chose (a phone picture's "As it is" and "Cut") and what belongs to
// one picture (its turns, flips and pan) are not among them.
struct HandChoices {
    std::optional<imaging::Fit> fit;
    std::optional<imaging::Greys> greys;
    std::optional<int> brightness;
    std::optional<int> contrast;
    std::optional<bool> invert;

    // A picture's own defaults with the choices laid over them.
    imaging::Settings Over(imaging::Settings settings) const {
        settings.fit = fit.value_or(settings.fit);
        settings.greys = greys.value_or(settings.greys);
        settings.brightness = brightness.value_or(settings.brightness);
        settings.contrast = contrast.value_or(settings.contrast);
        settings.invert = invert.value_or(settings.invert);
        return settings;
    }

    // Takes what the user changed between the start and what was stored.
    void Take(const imaging::Settings& start, const imaging::Settings& chosen) {
        const auto take = [](auto& choice, const auto& from, const auto& to) {
            if (from != to) {
                choice = to;
            }
        };
        take(fit, start.fit, chosen.fit);
        take(greys, start.greys, chosen.greys);
        take(brightness, start.brightness, chosen.brightness);
        take(contrast, start.contrast, chosen.contrast);
        take(invert, start.invert, chosen.invert);
    }
};

// What the unit keeps for the run: its file dialog and the user's choices.
struct LoadPictureState {
    explicit LoadPictureState(TForm1& w) : window(w) {}
    TForm1& window;
    std::unique_ptr<TOpenDialog> dialog;
    HandChoices chosen;

    void Load(int Slot);
    void Show(int Slot, OpenedPicture opened);
};

void LoadPictureState::Load(int Slot) {
    // Made on first use: listing the formats loads the decoders.
    if (!dialog) {
        dialog = std::make_unique<TOpenDialog>(window);
        dialog->SetTitle("Load picture");
        dialog->SetFilter(ReadablePictureFilter());
    }
    if (!dialog->Execute()) {
        return;
    }
    Show(Slot, OpenPicture(dialog->FileName()));
}

void LoadPictureState::Show(int Slot, OpenedPicture opened) {
    const bool reduced = static_cast<bool>(opened.full);
    // Each picture starts from its own defaults: a phone picture goes in
    // unchanged; any other takes what the user chose by hand before.
    imaging::Settings start = imaging::DefaultSettings(opened.source);
    if (reduced || !imaging::IsPhonePicture(opened.source)) {
        start = chosen.Over(start);
    }

    TPictureDialog picture(std::move(opened.source), std::move(opened.full), start, opened.about);
    if (picture.ShowModal() != mrOk) {
        return;
    }
    chosen.Take(start, picture.Settings());
    StoreLevels(window, Slot, picture.Result());
}

}  // namespace

namespace {

// The EXIF orientation the picture's file carries, read a few bytes at a
// time where it is.
int OrientationOf(const TPictureSource& source) {
    const imaging::ByteReader read = [&source](std::uint64_t at, void* out, std::size_t count) {
        try {
            return source.ReadAt(at, out, count);
        } catch (const std::exception&) {
            return std::size_t{0};  // unread: the decoder says what is wrong
        }
    };
    return imaging::ExifOrientation(read, source.Size());
}

}  // namespace

OpenedPicture OpenPicture(const std::string& fileName) {
    // The file is read as it is decoded, never held whole. "As it is" opens
    // it again and decodes it at full size, only if it is still the file
    // opened now (its stamp): else it says the file changed or went.
    const TPictureSource source = OpenPictureFile(fileName);
    const int orientation = OrientationOf(source);
    TDecodedPicture decoded = DecodePicture(fileName, source, MinDecodedShortSide);
    OpenedPicture opened;
    // The size as the picture is shown: upright, its sides swapped by an
    // orientation that turns it a quarter (5 .. 8).
    const bool quarterTurned = orientation >= 5 && orientation <= 8;
    opened.about = BaseName(fileName) + ", " +
                   std::to_string(quarterTurned ? decoded.fileHeight : decoded.fileWidth) + " x " +
                   std::to_string(quarterTurned ? decoded.fileWidth : decoded.fileHeight) +
                   " pixels";
    if (decoded.Reduced()) {
        opened.full = [fileName, stamp = source.Stamp(), orientation] {
            const TPictureSource again = ReopenPictureFile(fileName, stamp);
            return Upright(DecodePicture(fileName, again, 0).pixels, orientation);
        };
    }
    opened.source = Upright(std::move(decoded.pixels), orientation);
    return opened;
}

PictureShower AttachLoadPicture(TForm1& window, SlotMenus& menus, StepRunner asStep) {
    auto state = std::make_shared<LoadPictureState>(window);
    menus.AddItem({"Load picture...",
                   [state, asStep](int Slot) { asStep([&] { state->Load(Slot); }); },
                   {},
                   {}});
    return [state](int Slot, OpenedPicture opened) { state->Show(Slot, std::move(opened)); };
}
