/*
 * Carries pictures between the window's pixel buffers and imaging's images, word for word, and
 * puts levels into both a slot's picture control and its bytes. StoreLevels redraws the picture
 * and enables Save BMP before StoreSlotLevels writes the bytes.
 */
#include "app/SlotPictures.h"

#include "app/SlotControls.h"
#include "app/Unit1.h"
#include "section/SlotCodec.h"

#include <algorithm>

imaging::Image ImageOf(const TPixelBuffer& pixels) {
    imaging::Image image;
    image.width = pixels.Width();
    image.height = pixels.Height();
    image.pixels.assign(pixels.Data(), pixels.Data() + static_cast<std::size_t>(image.width) *
                                                           static_cast<std::size_t>(image.height));
    return image;
}

TPixelBuffer PixelBufferOf(const imaging::Image& image) {
    // The buffer starts all 0 and takes at most width x height words: a 96 x 77 image holding only
    // 100 words fills the first 100 and leaves the other 7292 at 0.
    TPixelBuffer pixels(image.width, image.height, 0);
    std::copy_n(image.pixels.data(),
                std::min(image.pixels.size(), static_cast<std::size_t>(image.width) *
                                                  static_cast<std::size_t>(image.height)),
                pixels.Data());
    return pixels;
}

TPixelBuffer OverWhite(TPixelBuffer pixels) {
    const std::size_t count =
        static_cast<std::size_t>(pixels.Width()) * static_cast<std::size_t>(pixels.Height());
    std::uint32_t* data = pixels.Data();
    std::transform(data, data + count, data, imaging::OverWhite);
    return pixels;
}

TPixelBuffer LevelsPicture(const imaging::Levels& levels, int zoom) {
    return PixelBufferOf(imaging::LevelsImage(levels, zoom));
}

TPixelBuffer SlotPicture(int Slot) {
    // At the default zoom of 1, each level becomes one pixel.
    return LevelsPicture(ReadSlotLevels(Slot));
}

void StoreLevels(TForm1& window, int Slot, const imaging::Levels& levels) {
    ControlsOfSlot(window, Slot).picture->Picture().Assign(LevelsPicture(levels));
    window.SetSaveEnabled(Slot, true);
    StoreSlotLevels(Slot, levels);
}
