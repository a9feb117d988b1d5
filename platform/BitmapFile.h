// Bitmap (.bmp) files: reading any common variant into a 32-bit pixel buffer, and writing one
// as an uncompressed 24-bit bitmap.
#pragma once

#include "platform/BitmapDecoder.h"
#include "platform/PixelBuffer.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Decodes a whole bitmap file held in memory into a pixel buffer of the file's size, whatever
// its depth; alpha is set to 0xFF, the colour channels are kept as stored.
// Throws std::runtime_error with "Bitmap image is not valid" (no bitmap signature, malformed
// or unsupported content), BitmapTooLargeText (a sound bitmap of more than maxPixels pixels)
// or "Stream read error" (the data ends early); std::bad_alloc if the memory for an allowed
// image cannot be had.
TPixelBuffer DecodeBitmap(const unsigned char* data, std::size_t size,
                          std::uint64_t maxPixels = DefaultMaxBitmapPixels);

// Opens the file (UTF-8 name) for reading only through the file routines (TFileReader) and
// decodes it as DecodeBitmap does, streaming: the file is never held in memory beside the
// image. Throws std::runtime_error("Cannot open file <name>") when the file cannot be opened
// (missing, a folder, no permission), with the name as given; a read that fails part-way is
// "Stream read error".
TPixelBuffer ReadBitmapFile(const std::string& fileName,
                            std::uint64_t maxPixels = DefaultMaxBitmapPixels);

// The bytes of an uncompressed 24-bit bitmap file (BITMAPINFOHEADER, BI_RGB, bottom-up, rows
// padded to 4 bytes) holding the whole image; alpha is not written. Throws
// std::invalid_argument for an empty image or one too big for a bitmap file.
std::vector<std::uint8_t> EncodeBitmap24(const TPixelBuffer& image);
