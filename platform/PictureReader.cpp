// The parts of reading picture files that are the same on every backend: the
// texts, the size bounds and reading the file's bytes.
#include "platform/PictureReader.h"

#include "platform/FileRoutines.h"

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
