// The program's window with pictures in its slots, for screenshots at
// several scale factors (tools/screenshot/hidpi_screenshots.sh). Starts like the
// program, then loads three test bitmaps through Load BMP's own path (file,
// picture, StoreSlot), so each slot shows what its bitmap became:
//   slot 1: single-pixel checks and stripes, a diagonal, the four shades;
//   slot 2: a 200 x 150 colour gradient (only its top-left 96 x 77 is used);
//   slot 3: a 50 x 50 ring, smaller than the slot.
#include "app/Unit1.h"
#include "files/PictureFiles.h"
#include "platform/Application.h"
#include "platform/BitmapFile.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

constexpr std::uint32_t Rgb(int r, int g, int b) {
    return 0xFF000000u | (static_cast<std::uint32_t>(r) << 16) |
           (static_cast<std::uint32_t>(g) << 8) | static_cast<std::uint32_t>(b);
}

TPixelBuffer FinePattern() {
    TPixelBuffer image(96, 77, Rgb(255, 255, 255));
    for (int y = 0; y < 77; ++y) {
        for (int x = 0; x < 96; ++x) {
            std::uint32_t c = Rgb(255, 255, 255);
            if (x < 24 && y < 24) {
                c = (x + y) % 2 == 0 ? Rgb(0, 0, 0) : Rgb(255, 255, 255);
            } else if (x >= 28 && x < 52 && y < 24) {
                c = x % 2 == 0 ? Rgb(0, 0, 0) : Rgb(255, 255, 255);
            } else if (x >= 56 && y < 24) {
                c = y % 2 == 0 ? Rgb(128, 128, 128) : Rgb(255, 255, 255);
            } else if (y >= 28 && y < 52 && std::abs(x - 2 * (y - 28)) < 1) {
                c = Rgb(0, 0, 0);
            } else if (y >= 56) {
                const int band = x / 24;
                const int g = band == 0 ? 0 : band == 1 ? 128 : band == 2 ? 192 : 255;
                c = Rgb(g, g, g);
            }
            image.At(x, y) = c;
        }
    }
    return image;
}

TPixelBuffer Gradient() {
    TPixelBuffer image(200, 150, Rgb(255, 255, 255));
    for (int y = 0; y < 150; ++y) {
        for (int x = 0; x < 200; ++x) {
            image.At(x, y) = Rgb(x * 255 / 95 % 256, y * 3 % 256, (x + y) % 256);
        }
    }
    return image;
}

TPixelBuffer Ring() {
    TPixelBuffer image(50, 50, Rgb(255, 255, 255));
    for (int y = 0; y < 50; ++y) {
        for (int x = 0; x < 50; ++x) {
            const double r = std::hypot(x - 24.5, y - 24.5);
            const int g = r < 8 ? 255 : r < 14 ? 192 : r < 20 ? 128 : 0;
            image.At(x, y) = Rgb(g, g, g);
        }
    }
    return image;
}

}  // namespace

int main(int argc, char* argv[]) {
    TApplication application(argc, argv);
    Application->Initialize();
    Application->SetTitle("Velmoran");
    Application->CreateForm(Form1);

    std::string dir =
        (std::filesystem::temp_directory_path() / "velmoran-showcase-XXXXXX").string();
    if (::mkdtemp(dir.data()) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const TPixelBuffer pictures[3] = {FinePattern(), Gradient(), Ring()};
    for (int slot = 1; slot <= 3; ++slot) {
        const std::string file = dir + "/slot" + std::to_string(slot) + ".bmp";
        const std::vector<std::uint8_t> bytes = EncodeBitmap24(pictures[slot - 1]);
        std::ofstream out(file, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        if (!out.flush()) {
            std::fprintf(stderr, "cannot write %s\n", file.c_str());
            return 1;
        }
        LoadPictureFile(slot, Form1->SlotImage(slot)->Picture(), file);
    }
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    return Application->Run();
}
