// The system's clipboard, for pictures: the window framework's face, the same
// on every platform. A declaration whose comment ends "Backend." is carried
// out by each backend (platform/qt/, platform/win32/); the rest is shared
// (Clipboard.cpp).
#pragma once

#include "platform/PixelBuffer.h"

#include <optional>
#include <string>

// What the clipboard holds that can become a picture: image data, decoded, or
// a file copied in a file manager.
struct TClipboardPicture {
    TPixelBuffer image;    // the pixels (alpha as given); empty for a file
    std::string fileName;  // UTF-8, the first local file copied; empty for image data
};

// Puts the picture on the clipboard, pixel for pixel, as the system's picture
// types: on Windows a device-independent bitmap (CF_DIB) and a PNG (the
// registered format "PNG"); on Linux image/png and the other image types Qt
// offers. Throws std::runtime_error("Cannot open clipboard") when another
// program holds it. Backend.
void CopyPictureToClipboard(const TPixelBuffer& image);

// Whether the clipboard offers image data or a local file, by the types it
// lists: nothing is read or decoded. Backend.
bool ClipboardOffersPicture();

// The clipboard's picture: its image data decoded, else the first local file
// it holds; nothing when it offers neither. Image data that does not decode,
// or decodes to no pixels, is refused with ClipboardPictureUnreadableText;
// more pixels than the bitmap reader takes (DefaultMaxBitmapPixels), with
// BitmapTooLargeText, before they are decoded where the format tells the size
// first. Backend.
std::optional<TClipboardPicture> ClipboardPicture();

// "The picture on the clipboard cannot be read."
extern const char* const ClipboardPictureUnreadableText;
