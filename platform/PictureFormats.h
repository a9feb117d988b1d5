// The picture formats a picture can read, chosen by the file name's extension.
// Names are UTF-8.
#pragma once

#include "platform/PixelBuffer.h"

#include <optional>
#include <string>
#include <vector>

struct PictureFormat {
    std::string extension;  // without the dot, lower case
    std::string name;       // as the file dialogs list it
};

// Only bitmaps: they are the one kind the slots can encode.
const std::vector<PictureFormat>& ReadablePictureFormats();

// What follows the last dot of the file's own name (a dot in a folder name
// does not count; folders are separated as the file routines separate them:
// '/', and '\' too on Windows), as typed; empty for a name without one.
std::string PictureFileExtension(const std::string& fileName);

// Whether a file of that extension can be read (ASCII letter case ignored).
bool IsReadablePictureExtension(const std::string& extension);

// The open dialog's filter built from the readable formats: "All" with every
// pattern, then one choice per format, e.g.
// "All (*.bmp)|*.bmp|Bitmaps (*.bmp)|*.bmp".
std::string GraphicFilter();

// The image a preview pane shows for a file, or nothing when the file cannot
// be read as a picture (any error is swallowed: a preview never fails).
std::optional<TPixelBuffer> LoadPreviewImage(const std::string& fileName);
