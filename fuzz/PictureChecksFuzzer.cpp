// What the picture reader checks in a picture's bytes before any decoder sees
// them, over arbitrary bytes: the size a PNG's or a GIF's header claims and
// whether a JPEG, GIF or bitmap is whole walk the bytes by lengths they hold,
// so each either passes or throws std::runtime_error with the reader's own
// text, and never reads outside the bytes (AddressSanitizer). Then the
// reduction of a picture as its rows come, over a small picture made of the
// same bytes, with rows handed over in bands of any height: the reduced size
// is the picture's divided by the factor, rounded up, and an opaque picture
// stays opaque.
#include "fuzz/FuzzCheck.h"
#include "platform/PictureReader.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

const std::string Name = "f";

bool StartsWith(const std::string& text, const std::string& start) {
    return text.rfind(start, 0) == 0;
}

void Checks(const std::vector<std::uint8_t>& bytes) {
    try {
        CheckClaimedPictureSize(Name, bytes);
    } catch (const std::runtime_error& error) {
        const std::string text = error.what();
        FUZZ_CHECK(text == UnreadablePictureText(Name) ||
                       (StartsWith(text, "The picture in f is too large (") &&
                        text.find(" pixels; at most 49999 on a side and 100 megapixels are "
                                  "read).") != std::string::npos),
                   "unexpected text: %s", text.c_str());
    }
    try {
        CheckPictureComplete(Name, bytes);
    } catch (const std::runtime_error& error) {
        FUZZ_CHECK(error.what() == UnreadablePictureText(Name), "unexpected text: %s",
                   error.what());
    }
}

void Reduce(const std::uint8_t* data, std::size_t size) {
    if (size < 4) {
        return;
    }
    const int width = 1 + data[0] % 37;
    const int height = 1 + data[1] % 29;
    const int factor = 1 + data[2] % 9;
    const int band = 1 + data[3] % 7;
    data += 4;
    size -= 4;
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height);
    bool opaque = true;
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        std::uint32_t word = 0;
        for (std::size_t b = 0; b < 4 && size > 0; ++b) {
            word |= std::uint32_t{data[(i * 4 + b) % size]} << (8 * b);
        }
        pixels[i] = word;
        opaque = opaque && (word >> 24) == 0xFFu;
    }
    TPictureReducer reducer(width, height, factor);
    for (int y = 0; y < height; y += band) {
        reducer.AddRows(pixels.data() + static_cast<std::size_t>(y) * width,
                        std::min(band, height - y));
    }
    const TPixelBuffer reduced = reducer.Take();
    FUZZ_CHECK(reduced.Width() == (width + factor - 1) / factor &&
                   reduced.Height() == (height + factor - 1) / factor,
               "%d x %d by %d gave %d x %d", width, height, factor, reduced.Width(),
               reduced.Height());
    if (opaque) {
        for (int y = 0; y < reduced.Height(); ++y) {
            for (int x = 0; x < reduced.Width(); ++x) {
                FUZZ_CHECK(reduced.At(x, y) >> 24 == 0xFFu,
                           "pixel %d,%d of an opaque picture: %08x", x, y, reduced.At(x, y));
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Checks(std::vector<std::uint8_t>(data, data + size));
    Reduce(data, size);
    return 0;
}
