// Reading picture files of every format the system can decode: on Linux
// through Qt's image reader and its plugins, on Windows through the Windows
// Imaging Component. The bytes come from the file routines (a regular file
// only, read whole), so a name that changes meanwhile can no longer change
// what is decoded. Names and texts are UTF-8.
//
// A declaration whose comment ends "Backend." is carried out by each backend
// (platform/qt/, platform/win32/); the rest is shared (PictureReader.cpp).
#pragma once

#include "platform/PixelBuffer.h"

#include <cstdint>
#include <string>
#include <vector>

// The largest picture decoded: less than 50000 pixels on a side and at most
// 100 megapixels (400 MB once decoded). Safety bounds of this program against
// files whose header claims a size nobody's picture has (decompression
// bombs), checked from the header before anything is allocated.
inline constexpr std::int64_t MaxPictureSide = 49999;
inline constexpr std::int64_t MaxPicturePixels = 100'000'000;
// The largest picture file read: 1 GiB.
inline constexpr std::uint64_t MaxPictureFileBytes = std::uint64_t{1} << 30;

// What a decode gives: the pixels (0xAARRGGBB, straight alpha, as the file
// holds them: no orientation applied) and the picture's size in the file,
// which is bigger than the pixels' when the decoder was allowed to reduce it.
struct TDecodedPicture {
    TPixelBuffer pixels;
    int fileWidth = 0;
    int fileHeight = 0;

    bool Reduced() const { return pixels.Width() != fileWidth || pixels.Height() != fileHeight; }
};

// The texts of a picture that cannot be had, each naming the file.
std::string EmptyPictureFileText(const std::string& fileName);
std::string NotAPictureText(const std::string& fileName);
std::string UnreadablePictureText(const std::string& fileName);
std::string PictureTooLargeText(const std::string& fileName, std::int64_t width,
                                std::int64_t height);

// Throws std::runtime_error(PictureTooLargeText) for a size beyond the bounds
// above (or not positive: UnreadablePictureText).
void CheckPictureSize(const std::string& fileName, std::int64_t width, std::int64_t height);

// Reads the whole file (ReadWholeFile): "Cannot read picture file <name>:
// <the file routines' text>" when it cannot be read (a named pipe or device
// is refused without waiting), EmptyPictureFileText for an empty file,
// PictureTooLargeText's kin for a file beyond MaxPictureFileBytes.
std::vector<std::uint8_t> ReadPictureFile(const std::string& fileName);

// The open dialog's filter for the picture files the system reads: "Pictures"
// with every pattern, then "Any file" (*.*). Backend.
std::string ReadablePictureFilter();

// Decodes the picture a file's bytes hold; the first frame of an animation.
// The format is told from the bytes, not from the name. The size is checked
// (CheckPictureSize) before the pixels are allocated. When minShortSide > 0,
// a format whose decoder can do it cheaply (JPEG's scaled decoding) may give
// the picture reduced by a whole factor, no less than minShortSide pixels on
// its shorter side. Errors: NotAPictureText for bytes no decoder takes,
// UnreadablePictureText for a picture that is damaged, cut short or of a kind
// the decoder does not read, PictureTooLargeText. Backend.
TDecodedPicture DecodePicture(const std::string& fileName, const std::vector<std::uint8_t>& bytes,
                              int minShortSide);
