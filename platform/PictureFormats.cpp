/*
 * Derives everything from one static table of readable formats. GraphicFilter builds the open
 * dialog's filter from it. PictureFileExtension and IsReadablePictureExtension pick a format by
 * file name. LoadPreviewImage combines these checks with the bitmap decoder.
 */
#include "platform/PictureFormats.h"

#include "platform/BitmapFile.h"
#include "platform/FileFailures.h"

#include <algorithm>

namespace {

char LowerAscii(char c) {
    // Changes ASCII letters only; the bytes of multi-byte UTF-8 characters pass through unchanged.
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualIgnoringAsciiCase(const std::string& a, const std::string& b) {
    // The size check comes first, so the three-iterator std::equal never reads past the end of b.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return LowerAscii(x) == LowerAscii(y);
           });
}

}  // namespace

const std::vector<PictureFormat>& ReadablePictureFormats() {
    static const std::vector<PictureFormat> formats = {
        {"bmp", "Bitmaps"},
    };
    return formats;
}

std::string GraphicFilter() {
    std::string all;
    for (const PictureFormat& f : ReadablePictureFormats()) {
        // Joins the patterns with ';'; with the single bmp entry, all is "*.bmp".
        all += (all.empty() ? "*." : ";*.") + f.extension;
    }
    std::string filter = "All (" + all + ")|" + all;
    for (const PictureFormat& f : ReadablePictureFormats()) {
        const std::string pattern = "*." + f.extension;
        filter += "|" + f.name + " (" + pattern + ")|" + pattern;
    }
    return filter;
}

std::string PictureFileExtension(const std::string& fileName) {
    const std::size_t folder = fileName.find_last_of(file_routines::FolderSeparators);
    // Only the part after the last folder separator is searched. So "my.dir/name" gives an empty
    // extension, and "a.tar.bmp" gives "bmp".
    const std::string name = folder == std::string::npos ? fileName : fileName.substr(folder + 1);
    const std::size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

bool IsReadablePictureExtension(const std::string& extension) {
    for (const PictureFormat& format : ReadablePictureFormats()) {
        if (EqualIgnoringAsciiCase(extension, format.extension)) {
            return true;
        }
    }
    return false;
}

std::optional<TPixelBuffer> LoadPreviewImage(const std::string& fileName) {
    // Only what Load BMP would read; anything else shows no preview.
    if (!IsReadablePictureExtension(PictureFileExtension(fileName))) {
        return std::nullopt;
    }
    try {
        return ReadBitmapFile(fileName);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}
