// What the picture file window tests share: a picture in the palette's
// shades, and Load BMP / Save BMP of a slot through the real window with the
// file dialog's answer given beforehand.
#pragma once

#include "platform/BitmapFile.h"
#include "tests/support/GuiTestSupport.h"
#include "tests/support/ScriptedGBP.h"

#include <cstdint>
#include <string>

namespace picturetest {

using filetest::Bytes;

inline const TColor Shades[4] = {0x000000, 0x808080, 0xC0C0C0, 0xFFFFFF};

constexpr std::uint32_t qRgb(std::uint32_t r, std::uint32_t g, std::uint32_t b) {
    return 0xFF000000u | (r << 16) | (g << 8) | b;
}

// A picture whose pixel (x, y) has level (x + 2y) mod 4, drawn in the
// palette shades, plus an off-palette colour outside the top-left 96 x 77.
inline TPixelBuffer ShadesImage(int w, int h) {
    TPixelBuffer image(w, h, 0);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            image.At(x, y) = (x < 96 && y < 77) ? PixelFromColorValue(Shades[(x + 2 * y) % 4])
                                                : qRgb(10, 200, 30);
        }
    }
    return image;
}

inline Bytes Text(const char* text) {
    return Bytes(text, text + std::char_traits<char>::length(text));
}

class PictureFilesWindow : public ScriptedWindowTest {
protected:
    std::string Write(const std::string& name, const TPixelBuffer& image) {
        return WriteBytes(name, EncodeBitmap24(image));
    }
    void Load(int slot, const std::string& path, ModalDriver& driver) {
        driver.Choose(path);
        Click(*(slot == 1 ? Form1->Button7 : slot == 2 ? Form1->Button8 : Form1->Button9));
    }
    void Save(int slot, const std::string& path, ModalDriver& driver) {
        driver.Choose(path);
        Click(*(slot == 1 ? Form1->Button1 : slot == 2 ? Form1->Button2 : Form1->Button3));
    }
};

}  // namespace picturetest
