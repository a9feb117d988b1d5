// Bitmap (.bmp) files: reading any common variant into a 32-bit colour image, and writing an
// image as an uncompressed 24-bit bitmap.
#pragma once

#include "platform/BitmapDecoder.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <cstddef>
#include <cstdint>

// Decodes a whole bitmap file held in memory into a QImage::Format_RGB32 image of the file's
// size, whatever its depth; alpha is dropped, the colour channels are kept as stored.
// Throws std::runtime_error with "Bitmap image is not valid" (no bitmap signature, malformed
// or unsupported content), BitmapTooLargeText (a sound bitmap of more than maxPixels pixels)
// or "Stream read error" (the data ends early); std::bad_alloc if the memory for an allowed
// image cannot be had.
QImage DecodeBitmap(const unsigned char* data, std::size_t size,
                    std::uint64_t maxPixels = DefaultMaxBitmapPixels);

// Reads the whole file through the file routines (ReadWholeFile: for reading only, regular
// files only) and decodes it as DecodeBitmap does. Throws std::runtime_error("Cannot open file
// <name>"), with the name as given, when the file cannot be opened (missing, no permission)
// or is no regular file (a folder, a named pipe, a device), and "Stream read error" when it
// cannot be read whole.
QImage ReadBitmapFile(const QString& fileName, std::uint64_t maxPixels = DefaultMaxBitmapPixels);

// The bytes of an uncompressed 24-bit bitmap file (BITMAPINFOHEADER, BI_RGB, bottom-up, rows
// padded to 4 bytes) holding the whole image; alpha is not written. Throws
// std::invalid_argument for a null image or one too big for a bitmap file.
QByteArray EncodeBitmap24(const QImage& image);
