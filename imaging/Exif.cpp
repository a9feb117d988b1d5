// The EXIF orientation of a picture file's bytes. Every read goes through
// Bytes, which checks it against the end of the data (the file is read a few
// bytes at a time where they are, never whole), and every offset is
// 64-bit, so a length or offset read off the file (up to 2^32 - 1) cannot wrap
// on a 32-bit system. Each loop moves forward by at least one byte per step,
// so hostile input ends it at the end of the data.
#include "imaging/Imaging.h"

#include <cstring>

namespace imaging {

namespace {

// The file's bytes as reads at offsets (a file read in blocks, or memory),
// seen from base on, size of them.
class Bytes {
public:
    Bytes(const ByteReader& read, std::uint64_t base, std::uint64_t size)
        : read_(&read), base_(base), size_(size) {}

    std::uint64_t Size() const { return size_; }
    bool Has(std::uint64_t at, std::uint64_t count) const {
        return at <= size_ && count <= size_ - at;
    }
    // At most 8 bytes, the longest text compared.
    bool Is(std::uint64_t at, const char* text, std::uint64_t count) const {
        std::uint8_t got[8] = {};
        return count <= sizeof got && Get(at, got, count) &&
               std::memcmp(got, text, static_cast<std::size_t>(count)) == 0;
    }
    // Unsigned integers, big- or little-endian; false past the end.
    bool U16(std::uint64_t at, bool big, std::uint32_t& out) const {
        std::uint8_t got[2] = {};
        if (!Get(at, got, 2)) {
            return false;
        }
        const std::uint32_t a = got[0], b = got[1];
        out = big ? (a << 8) | b : (b << 8) | a;
        return true;
    }
    bool U32(std::uint64_t at, bool big, std::uint32_t& out) const {
        std::uint32_t first = 0, second = 0;
        if (!U16(at, big, first) || !U16(at + 2, big, second)) {
            return false;
        }
        out = big ? (first << 16) | second : (second << 16) | first;
        return true;
    }
    std::uint8_t At(std::uint64_t at) const {
        std::uint8_t got = 0;
        return Get(at, &got, 1) ? got : 0;
    }
    // The bytes from at to the end, at most count of them.
    Bytes Part(std::uint64_t at, std::uint64_t count) const {
        if (at > size_) {
            return {*read_, base_, 0};
        }
        const std::uint64_t left = size_ - at;
        return {*read_, base_ + at, count < left ? count : left};
    }

private:
    // Has() holds at + count within size_, and count is small.
    bool Get(std::uint64_t at, std::uint8_t* out, std::uint64_t count) const {
        return Has(at, count) && (*read_)(base_ + at, out, static_cast<std::size_t>(count)) ==
                                     static_cast<std::size_t>(count);
    }

    const ByteReader* read_;
    std::uint64_t base_;
    std::uint64_t size_;
};

constexpr int Upright = 1;
constexpr std::uint32_t OrientationTag = 0x0112;

int Valid(std::uint32_t orientation) {
    return orientation >= 1 && orientation <= 8 ? static_cast<int>(orientation) : Upright;
}

// A TIFF structure (a TIFF file, or the body of an EXIF block): the
// orientation entry of its first directory.
int TiffOrientation(const Bytes& tiff) {
    bool big = false;
    if (tiff.Is(0, "II", 2)) {
        big = false;
    } else if (tiff.Is(0, "MM", 2)) {
        big = true;
    } else {
        return Upright;
    }
    std::uint32_t magic = 0, directory = 0, entries = 0;
    if (!tiff.U16(2, big, magic) || magic != 42 || !tiff.U32(4, big, directory) ||
        !tiff.U16(directory, big, entries)) {
        return Upright;
    }
    for (std::uint64_t i = 0; i < entries; ++i) {
        const std::uint64_t entry = std::uint64_t{directory} + 2 + 12 * i;
        std::uint32_t tag = 0, type = 0, count = 0, value = 0;
        if (!tiff.U16(entry, big, tag) || !tiff.U16(entry + 2, big, type) ||
            !tiff.U32(entry + 4, big, count)) {
            return Upright;
        }
        if (tag != OrientationTag) {
            continue;
        }
        // SHORT, as the format has it; LONG from writers that widen it.
        constexpr std::uint32_t Short = 3, Long = 4;
        if (count != 1 || (type == Short && !tiff.U16(entry + 8, big, value)) ||
            (type == Long && !tiff.U32(entry + 8, big, value)) || (type != Short && type != Long)) {
            return Upright;
        }
        return Valid(value);
    }
    return Upright;
}

// JPEG: the first APP1 segment that starts with "Exif\0\0", before the scan.
int JpegOrientation(const Bytes& file) {
    std::uint64_t at = 2;
    while (file.Has(at, 2)) {
        if (file.At(at) != 0xFF) {
            return Upright;
        }
        const std::uint8_t marker = file.At(at + 1);
        if (marker == 0xFF) {  // a fill byte before the marker
            ++at;
            continue;
        }
        if (marker == 0xD9 || marker == 0xDA) {  // end of image, start of scan
            return Upright;
        }
        if ((marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {  // no length
            at += 2;
            continue;
        }
        std::uint32_t length = 0;
        if (!file.U16(at + 2, true, length) || length < 2) {
            return Upright;
        }
        const std::uint64_t body = at + 4;
        const std::uint64_t bodyLength = length - 2;
        if (marker == 0xE1 && file.Is(body, "Exif\0\0", 6) && bodyLength >= 6) {
            return TiffOrientation(file.Part(body + 6, bodyLength - 6));
        }
        at = body + bodyLength;
    }
    return Upright;
}

// PNG: the eXIf chunk, a TIFF structure.
int PngOrientation(const Bytes& file) {
    std::uint64_t at = 8;
    std::uint32_t length = 0;
    while (file.U32(at, true, length)) {
        const std::uint64_t data = at + 8;
        if (!file.Has(data, length)) {
            return Upright;
        }
        if (file.Is(at + 4, "eXIf", 4)) {
            return TiffOrientation(file.Part(data, length));
        }
        if (file.Is(at + 4, "IEND", 4)) {
            return Upright;
        }
        at = data + length + 4;  // the chunk's CRC follows its data
    }
    return Upright;
}

// WebP: the RIFF chunk "EXIF", a TIFF structure (some writers put JPEG's
// "Exif\0\0" before it).
int WebpOrientation(const Bytes& file) {
    std::uint64_t at = 12;
    std::uint32_t length = 0;
    while (file.Has(at, 8) && file.U32(at + 4, false, length)) {
        const std::uint64_t data = at + 8;
        if (!file.Has(data, length)) {
            return Upright;
        }
        if (file.Is(at, "EXIF", 4)) {
            Bytes exif = file.Part(data, length);
            if (exif.Is(0, "Exif\0\0", 6)) {
                exif = exif.Part(6, length);
            }
            return TiffOrientation(exif);
        }
        at = data + length + (length & 1);  // chunks are padded to an even length
    }
    return Upright;
}

}  // namespace

int ExifOrientation(const std::uint8_t* data, std::size_t size) {
    if (data == nullptr) {
        return Upright;
    }
    const ByteReader read = [data, size](std::uint64_t at, void* out, std::size_t count) {
        if (at > size || count > size - at) {
            return std::size_t{0};
        }
        std::memcpy(out, data + static_cast<std::size_t>(at), count);
        return count;
    };
    return ExifOrientation(read, size);
}

int ExifOrientation(const ByteReader& read, std::uint64_t size) {
    const Bytes file(read, 0, size);
    if (file.Is(0, "\xFF\xD8", 2)) {
        return JpegOrientation(file);
    }
    if (file.Is(0, "\x89PNG\r\n\x1A\n", 8)) {
        return PngOrientation(file);
    }
    if (file.Is(0, "RIFF", 4) && file.Is(8, "WEBP", 4)) {
        return WebpOrientation(file);
    }
    if (file.Is(0, "II*\0", 4) || file.Is(0, "MM\0*", 4)) {
        return TiffOrientation(file);
    }
    return Upright;
}

}  // namespace imaging
