// The system's clipboard, for pictures: the window framework's face, the same
// on every platform. Every declaration is carried out by each backend
// (platform/qt/, platform/win32/).
#pragma once

#include "platform/PixelBuffer.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// What the clipboard holds that can become a picture: a picture's bytes, as
// a file of its format holds them, or files copied in a file manager. The
// bytes are decoded as a file's are (DecodePicture, PictureReader.h), with the
// same bounds and texts.
struct TClipboardPicture {
    std::vector<std::uint8_t> bytes;     // empty for files
    std::vector<std::string> fileNames;  // UTF-8; anything not a local file as given
};

// Puts the picture on the clipboard, pixel for pixel, as the system's picture
// types: on Windows a device-independent bitmap (CF_DIB) and a PNG (the
// registered format "PNG"); on Linux image/png and the other image types Qt
// offers. Throws std::runtime_error("Cannot open clipboard") when another
// program holds it. Backend.
void CopyPictureToClipboard(const TPixelBuffer& image);

// Whether the clipboard offers image data or files, by the types it lists:
// nothing is read or decoded. Backend.
bool ClipboardOffersPicture();

// The clipboard's picture: the bytes of its image data (PNG and bitmaps
// first: they keep every pixel; on Windows a CF_DIB as a bitmap file's
// bytes), else the files it holds; nothing when it offers neither. Image
// types listed without any bytes give empty bytes, which the reader refuses
// as an empty picture. Backend.
std::optional<TClipboardPicture> ClipboardPicture();
