// The parts of reading picture files that are the same on every backend: the
// texts, the size bounds and reading the file's bytes.
#include "platform/PictureReader.h"

#include "platform/FileRoutines.h"

#include <algorithm>
#include <iterator>
#include <stdexcept>

std::string EmptyPictureFileText(const std::string& fileName) {
    return "The file " + fileName + " is empty: it holds no picture";
}

std::string NotAPictureText(const std::string& fileName) {
    return "The file " + fileName + " is not a picture of a format this system can read";
}

std::string UnreadablePictureText(const std::string& fileName) {
    return "The picture in " + fileName +
           " cannot be read: it is damaged, cut short, or of a kind this system does not read";
}

std::string PictureTooLargeText(const std::string& fileName, std::int64_t width,
                                std::int64_t height) {
    return "The picture in " + fileName + " is too large (" + std::to_string(width) + " x " +
           std::to_string(height) + " pixels; at most " + std::to_string(MaxPictureSide) +
           " on a side and " + std::to_string(MaxPicturePixels / 1'000'000) +
           " megapixels are read).";
}

void CheckPictureSize(const std::string& fileName, std::int64_t width, std::int64_t height) {
    if (width <= 0 || height <= 0) {
        throw std::runtime_error(UnreadablePictureText(fileName));
    }
    if (width > MaxPictureSide || height > MaxPictureSide || width * height > MaxPicturePixels) {
        throw std::runtime_error(PictureTooLargeText(fileName, width, height));
    }
}

void CheckClaimedPictureSize(const std::string& fileName, const std::vector<std::uint8_t>& bytes) {
    auto at = [&](std::size_t i) { return static_cast<std::int64_t>(bytes[i]); };
    // PNG: the signature, then IHDR with width and height, 4 bytes each,
    // big-endian.
    static const std::uint8_t png[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (bytes.size() >= 24 && std::equal(std::begin(png), std::end(png), bytes.begin())) {
        const std::int64_t width = (at(16) << 24) | (at(17) << 16) | (at(18) << 8) | at(19);
        const std::int64_t height = (at(20) << 24) | (at(21) << 16) | (at(22) << 8) | at(23);
        CheckPictureSize(fileName, width, height);
        return;
    }
    // GIF: "GIF87a" or "GIF89a", the screen's width and height, 2 bytes each,
    // little-endian; the first image may claim more than its screen.
    if (bytes.size() >= 10 && bytes[0] == 'G' && bytes[1] == 'I' && bytes[2] == 'F') {
        CheckPictureSize(fileName, at(6) | (at(7) << 8), at(8) | (at(9) << 8));
        std::size_t i = 13;
        if ((bytes[10] & 0x80) != 0) {
            i += std::size_t{3} << ((bytes[10] & 0x07) + 1);  // the global colour table
        }
        // Extensions before the first image: their blocks are skipped.
        while (i + 1 < bytes.size() && bytes[i] == 0x21) {
            i += 2;
            while (i < bytes.size() && bytes[i] != 0) {
                i += std::size_t{bytes[i]} + 1;
            }
            ++i;
        }
        if (i + 9 < bytes.size() && bytes[i] == 0x2C) {
            CheckPictureSize(fileName, at(i + 5) | (at(i + 6) << 8), at(i + 7) | (at(i + 8) << 8));
        }
    }
}

std::vector<std::uint8_t> ReadPictureFile(const std::string& fileName) {
    try {
        return ReadWholeFile(fileName, [&](std::uint64_t size) {
            if (size == 0) {
                throw std::runtime_error(EmptyPictureFileText(fileName));
            }
            if (size > MaxPictureFileBytes) {
                throw std::runtime_error("The file " + fileName + " is too large for a picture (" +
                                         std::to_string(size / (1024 * 1024)) +
                                         " MiB; at most 1024 MiB are read).");
            }
        });
    } catch (const EInOutError& error) {
        throw std::runtime_error("Cannot read picture file " + fileName + ": " + error.what());
    }
}
