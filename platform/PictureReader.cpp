// The parts of reading picture files that are the same on every backend: the
// texts, the size bounds, the checks on a file's structure and reading its
// bytes.
#include "platform/PictureReader.h"

#include "platform/FileRoutines.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <system_error>

// Holds the backend-independent side of picture reading: the refusal texts built from a
// PictureOrigin, the size bounds, format detection from the first bytes, and structure walks that
// refuse JPEG, GIF and bitmap bytes cut short. TPictureSource serves these checks and the decoders
// either from bytes in memory or from a file opened by OpenPictureFile or ReopenPictureFile; At
// reads such a file through one cached 64 KiB block. The checks run straight on the vector when
// the source holds one, else through SourceView over the file. TPictureReducer averages decoded
// rows down by a whole factor in linear light, using two sRGB lookup tables built once.
std::string PictureOrigin::Whole() const {
    return clipboard_ ? "The picture on the clipboard" : "The file " + fileName_;
}

std::string PictureOrigin::Picture() const {
    return clipboard_ ? "The picture on the clipboard" : "The picture in " + fileName_;
}

std::string EmptyPictureFileText(const PictureOrigin& origin) {
    return origin.Whole() + " is empty: it holds no picture";
}

// The clipboard gets its own wording rather than Whole()'s, which would read oddly before "is not
// a picture".
std::string NotAPictureText(const PictureOrigin& origin) {
    return origin.IsClipboard()
               ? "The picture on the clipboard is not of a format this system can read"
               : origin.Whole() + " is not a picture of a format this system can read";
}

// Picture() makes the text name the picture in the file rather than the file.
std::string UnreadablePictureText(const PictureOrigin& origin) {
    return origin.Picture() +
           " cannot be read: it is damaged, cut short, or of a kind this system does not read";
}

namespace {

std::string SizeText(std::int64_t width, std::int64_t height) {
    return std::to_string(width) + " x " + std::to_string(height) + " pixels";
}

}  // namespace

std::string PictureTooLargeText(const PictureOrigin& origin, std::int64_t width,
                                std::int64_t height) {
    // Integer division turns the pixel bound into whole megapixels, 100 for the present bound.
    return origin.Picture() + " is too large (" + SizeText(width, height) + "; at most " +
           std::to_string(MaxPictureSide) + " on a side and " +
           std::to_string(MaxPicturePixels / 1'000'000) + " megapixels are read).";
}

std::string PictureOutOfMemoryText(const PictureOrigin& origin, std::int64_t width,
                                   std::int64_t height) {
    return origin.Picture() + " (" + SizeText(width, height) +
           ") cannot be read: there is not enough memory for it now. Close other programs and "
           "try again";
}

void CheckPictureSize(const PictureOrigin& origin, std::int64_t width, std::int64_t height) {
    // A zero or negative size means a damaged header, not a large picture, so it gets the
    // unreadable text.
    if (width <= 0 || height <= 0) {
        throw std::runtime_error(UnreadablePictureText(origin));
    }
    // The product is formed only when both sides are within MaxPictureSide, so it stays far inside
    // int64; 20000 x 6000 passes the side test but its 120 million pixels are refused.
    if (width > MaxPictureSide || height > MaxPictureSide || width * height > MaxPicturePixels) {
        throw std::runtime_error(PictureTooLargeText(origin, width, height));
    }
}

int ReductionFactor(std::int64_t width, std::int64_t height, int minShortSide) {
    if (minShortSide <= 0) {
        return 1;
    }
    const std::int64_t shorter = std::min(width, height);
    int factor = 1;
    // Doubles while half the shorter side still reaches minShortSide, capped at 8. For 4000 x 3000
    // with minShortSide 500: 1500 and 750 qualify, 375 does not, so the factor is 4.
    while (factor < 8 && shorter / (factor * 2) >= minShortSide) {
        factor *= 2;
    }
    return factor;
}

namespace {

// The sRGB curve both ways: a byte's linear light, and the byte nearest a
// linear light (looked up in 4096 steps: finer than a byte's step
// everywhere but in the deepest shadows, where it is within one).
const std::array<float, 256>& LinearOfByte() {
    // A function-local static, so the table is computed once, on first call.
    static const std::array<float, 256> table = [] {
        std::array<float, 256> t{};
        for (int i = 0; i < 256; ++i) {
            const double v = i / 255.0;
            t[static_cast<std::size_t>(i)] =
                static_cast<float>(v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4));
        }
        return t;
    }();
    return table;
}

// ByteOfLinear has LinearSteps + 1 entries, so a linear value of exactly 1.0 scales to index 4096,
// its last entry.
constexpr int LinearSteps = 4096;

const std::array<std::uint8_t, LinearSteps + 1>& ByteOfLinear() {
    static const std::array<std::uint8_t, LinearSteps + 1> table = [] {
        std::array<std::uint8_t, LinearSteps + 1> t{};
        for (int i = 0; i <= LinearSteps; ++i) {
            const double l = static_cast<double>(i) / LinearSteps;
            // Linear light back to the sRGB curve, clamped to 0..1 and rounded to the nearest
            // byte.
            const double v = l <= 0.0031308 ? l * 12.92 : 1.055 * std::pow(l, 1 / 2.4) - 0.055;
            t[static_cast<std::size_t>(i)] =
                static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255));
        }
        return t;
    }();
    return table;
}

}  // namespace

// A factor below 1 is taken as 1; the reduced size rounds up, so width 10 with factor 4 gives 3
// columns, and sums_ holds four floats for each.
TPictureReducer::TPictureReducer(int width, int height, int factor)
    : width_(width),
      height_(height),
      factor_(std::max(factor, 1)),
      out_((width + factor_ - 1) / factor_, (height + factor_ - 1) / factor_, 0),
      sums_(static_cast<std::size_t>(out_.Width()) * 4, 0.0f) {
    // Calling both tables here builds them before the first rows arrive, not inside AddRows or
    // EmitRow.
    LinearOfByte();
    ByteOfLinear();
}

void TPictureReducer::AddRows(const std::uint32_t* rows, int count) {
    const std::array<float, 256>& linear = LinearOfByte();
    // Rows beyond the picture's height are ignored.
    for (int r = 0; r < count && rowsIn_ < height_; ++r) {
        // Rows are packed with no padding: row r starts r * width_ words in.
        const std::uint32_t* row = rows + static_cast<std::size_t>(r) * width_;
        float* sum = sums_.data();
        // Each step covers one block's columns of this row; sum then moves on to the next reduced
        // pixel's four floats.
        for (int x = 0; x < width_; x += factor_) {
            const int end = std::min(x + factor_, width_);
            for (int i = x; i < end; ++i) {
                const std::uint32_t p = row[i];
                // Colour sums are weighted by alpha, so a transparent pixel adds nothing to its
                // block's colour.
                const float a = static_cast<float>(p >> 24) / 255.0f;
                sum[0] += a * linear[(p >> 16) & 0xFFu];
                sum[1] += a * linear[(p >> 8) & 0xFFu];
                sum[2] += a * linear[p & 0xFFu];
                sum[3] += a;
            }
            sum += 4;
        }
        ++rowsIn_;
        // A block row is emitted when factor_ rows are summed or the picture's last row arrives.
        // With height 10 and factor 4 that is after rows 4, 8 and 10, the last block being 2 rows
        // high.
        if (++rowsInBlock_ == factor_ || rowsIn_ == height_) {
            EmitRow();
        }
    }
}

void TPictureReducer::EmitRow() {
    const std::array<std::uint8_t, LinearSteps + 1>& toByte = ByteOfLinear();
    // The block row just finished: after row 10 with factor 4, (10 - 1) / 4 = 2, the third reduced
    // row.
    const int y = (rowsIn_ - 1) / factor_;
    std::uint32_t* out = out_.Row(y);
    for (int i = 0; i < out_.Width(); ++i) {
        float* sum = sums_.data() + static_cast<std::size_t>(i) * 4;
        // The right edge block may be narrower: width 10, factor 4, i = 2 gives min(4, 2) = 2
        // columns.
        const int columns = std::min(factor_, width_ - i * factor_);
        // The average alpha divides by the pixels actually in the block, so a 2 x 2 edge block
        // counts as 4, not 16.
        const float pixels = static_cast<float>(columns * rowsInBlock_);
        std::uint32_t word = 0;
        // A wholly transparent block stays 0 and skips the colour division by a zero alpha sum.
        if (sum[3] > 0.0f) {
            const std::uint32_t alpha =
                static_cast<std::uint32_t>(std::lround(sum[3] / pixels * 255.0f));
            word = std::min(alpha, 255u) << 24;
            for (int c = 0; c < 3; ++c) {
                // Colour sum over alpha sum is the alpha-weighted mean light of the block.
                const float l = std::clamp(sum[c] / sum[3], 0.0f, 1.0f);
                // Red, green and blue go to shifts 16, 8 and 0 for 0xAARRGGBB.
                word |= std::uint32_t{toByte[static_cast<std::size_t>(
                            std::lround(l * static_cast<float>(LinearSteps)))]}
                        << (16 - 8 * c);
            }
        }
        out[i] = word;
        // Cleared for the next block row, which sums into the same floats.
        sum[0] = sum[1] = sum[2] = sum[3] = 0.0f;
    }
    rowsInBlock_ = 0;
}

PictureSignature SignatureOf(const std::vector<std::uint8_t>& bytes) {
    // True when the bytes hold head at offset at; too few bytes give false rather than a read past
    // the end.
    auto starts = [&](std::initializer_list<int> head, std::size_t at = 0) {
        if (bytes.size() < at + head.size()) {
            return false;
        }
        return std::equal(head.begin(), head.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at),
                          [](int a, std::uint8_t b) { return a == b; });
    };
    if (starts({0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'})) {
        return PictureSignature::Png;
    }
    if (starts({0xFF, 0xD8, 0xFF})) {
        return PictureSignature::Jpeg;
    }
    if (starts({'G', 'I', 'F', '8'})) {
        return PictureSignature::Gif;
    }
    // At least 26 bytes, so BitmapIsWhole's reads of bytes 10 to 17 before its own size check stay
    // within them.
    if (starts({'B', 'M'}) && bytes.size() >= 26) {
        return PictureSignature::Bmp;
    }
    // Little-endian ("II", 42, 0) and big-endian ("MM", 0, 42) TIFF.
    if (starts({'I', 'I', 42, 0}) || starts({'M', 'M', 0, 42})) {
        return PictureSignature::Tiff;
    }
    // A RIFF container whose form type at offset 8 is WEBP.
    if (starts({'R', 'I', 'F', 'F'}) && starts({'W', 'E', 'B', 'P'}, 8)) {
        return PictureSignature::WebP;
    }
    return PictureSignature::None;
}

namespace {

// Whether a JPEG's markers lead from its start marker to its end marker
// within the bytes: each segment's length is inside them, and each scan's
// coded data ends at a marker.
template <typename View>
bool JpegIsWhole(const View& bytes) {
    const std::size_t size = bytes.size();
    // Starts after the start marker's two bytes, which SignatureOf has already matched.
    std::size_t i = 2;
    while (i < size) {
        // Anything but 0xFF where a marker must begin means the structure is broken or cut.
        if (bytes[i] != 0xFF) {
            return false;
        }
        while (i < size && bytes[i] == 0xFF) {
            ++i;  // fill bytes
        }
        if (i >= size) {
            return false;
        }
        const std::uint8_t marker = bytes[i++];
        if (marker == 0xD9) {
            return true;
        }
        // 0x01 and the restart markers carry no length, so the walk goes on to the next marker.
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            continue;  // markers without a segment
        }
        if (i + 2 > size) {
            return false;
        }
        // The big-endian length counts its own two bytes, so below 2 is invalid and i + length
        // lands on the next marker.
        const std::size_t length = (std::size_t{bytes[i]} << 8) | bytes[i + 1];
        if (length < 2 || i + length > size) {
            return false;
        }
        i += length;
        if (marker == 0xDA) {
            // The scan's coded data: up to the next marker that is neither a
            // stuffed 0xFF (FF 00) nor a restart (FF D0 .. FF D7).
            for (;;) {
                // Reaching the last byte without a marker means the coded data was cut short.
                if (i + 1 >= size) {
                    return false;
                }
                // FF 00 and FF D0 to FF D7 lie inside coded data; any other FF pair ends the scan
                // and the outer loop reads it as a marker.
                if (bytes[i] == 0xFF && bytes[i + 1] != 0x00 &&
                    !(bytes[i + 1] >= 0xD0 && bytes[i + 1] <= 0xD7)) {
                    break;
                }
                ++i;
            }
        }
    }
    // The bytes ran out before the end marker.
    return false;
}

// Whether a GIF's first image, and every block before it, lies within the
// bytes, its data closed by its terminator.
template <typename View>
bool GifIsWhole(const View& bytes) {
    const std::size_t size = bytes.size();
    if (size < 13) {
        return false;
    }
    // Past the 13-byte header of signature and screen descriptor.
    std::size_t i = 13;
    if ((bytes[10] & 0x80) != 0) {
        // A global colour table of 3 << (n + 1) bytes: n = 7 gives 768.
        i += std::size_t{3} << ((bytes[10] & 0x07) + 1);
    }
    // Each sub-block starts with its length byte; a zero byte ends the chain. Running off the end
    // means cut short.
    auto skipSubBlocks = [&] {
        while (i < size && bytes[i] != 0) {
            i += std::size_t{bytes[i]} + 1;
        }
        if (i >= size) {
            return false;
        }
        ++i;  // the terminator
        return true;
    };
    while (i < size) {
        if (bytes[i] == 0x21) {  // an extension
            // Past the extension introducer and its label.
            i += 2;
            if (!skipSubBlocks()) {
                return false;
            }
        } else if (bytes[i] == 0x2C) {  // the first image
            // The image descriptor is 10 bytes, its packed flags at offset 9 giving a local colour
            // table like the global one.
            if (i + 10 > size) {
                return false;
            }
            const std::uint8_t packed = bytes[i + 9];
            i += 10;
            if ((packed & 0x80) != 0) {
                i += std::size_t{3} << ((packed & 0x07) + 1);
            }
            // Past the byte of minimum code size that precedes the image data.
            ++i;  // the code size
            return i <= size && skipSubBlocks();
        } else {
            // The trailer or anything else before an image: the decoder says
            // what it makes of it.
            return true;
        }
    }
    // The bytes ended before any image began.
    return false;
}

// A little-endian 32-bit value at at; over a file, bytes beyond the end read as 0 through
// SourceView.
template <typename View>
std::uint32_t Le32(const View& bytes, std::size_t at) {
    return std::uint32_t{bytes[at]} | std::uint32_t{bytes[at + 1]} << 8 |
           std::uint32_t{bytes[at + 2]} << 16 | std::uint32_t{bytes[at + 3]} << 24;
}

// Whether a bitmap's pixels, where its headers place them, lie within the
// bytes: the offset, then the size the info header gives (compressed
// pixels) or its rows (uncompressed ones).
template <typename View>
bool BitmapIsWhole(const View& bytes) {
    // Widened to 64 bits so that offset + pixels is summed in 64 bits.
    const std::uint64_t offset = Le32(bytes, 10);
    const std::uint32_t header = Le32(bytes, 14);
    // A header under 40 bytes, or too few bytes for a 40-byte one, leaves only the offset to
    // check.
    if (header < 40 || bytes.size() < 14 + 40) {
        return offset <= bytes.size();  // the old core header: the offset alone
    }
    // A negative height marks a top-down bitmap; its absolute value is the row count.
    const auto width = static_cast<std::int32_t>(Le32(bytes, 18));
    const auto height = static_cast<std::int32_t>(Le32(bytes, 22));
    const std::uint32_t bitCount = std::uint32_t{bytes[28]} | std::uint32_t{bytes[29]} << 8;
    const std::uint32_t compression = Le32(bytes, 30);
    const std::uint64_t sizeImage = Le32(bytes, 34);
    std::uint64_t pixels = sizeImage;
    // For these compressions the pixel size is computed from the rows; others use the header's
    // size field.
    if (compression == 0 || compression == 3 || compression == 6) {  // RGB, bit fields
        const std::uint64_t w = width < 0 ? 0 - static_cast<std::uint64_t>(width) : width;
        const std::uint64_t h = height < 0 ? 0 - static_cast<std::uint64_t>(height) : height;
        // Rows are padded to 4 bytes: width 10 at 24 bits gives (240 + 31) / 32 * 4 = 32 bytes per
        // row.
        pixels = (w * bitCount + 31) / 32 * 4 * h;
    }
    return offset + pixels <= bytes.size();
}

template <typename View>
void CheckComplete(const PictureOrigin& origin, const View& bytes, PictureSignature signature) {
    bool whole = true;
    switch (signature) {
        case PictureSignature::Jpeg:
            whole = JpegIsWhole(bytes);
            break;
        case PictureSignature::Gif:
            whole = GifIsWhole(bytes);
            break;
        case PictureSignature::Bmp:
            whole = BitmapIsWhole(bytes);
            break;
        // Other signatures pass here; their decoders judge what is cut short.
        default:
            break;
    }
    if (!whole) {
        throw std::runtime_error(UnreadablePictureText(origin));
    }
}

template <typename View>
void CheckClaimedSize(const PictureOrigin& origin, const View& bytes) {
    // Bytes widen to int64 first, so shifting one by 24 cannot overflow an int.
    auto at = [&](std::size_t i) { return static_cast<std::int64_t>(bytes[i]); };
    // PNG: the signature, then IHDR with width and height, 4 bytes each,
    // big-endian.
    static const std::uint8_t png[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    auto isPng = [&] {
        for (std::size_t i = 0; i < std::size(png); ++i) {
            if (bytes[i] != png[i]) {
                return false;
            }
        }
        return true;
    };
    if (bytes.size() >= 24 && isPng()) {
        // Big-endian, after the 8-byte signature and IHDR's length and type.
        const std::int64_t width = (at(16) << 24) | (at(17) << 16) | (at(18) << 8) | at(19);
        const std::int64_t height = (at(20) << 24) | (at(21) << 16) | (at(22) << 8) | at(23);
        CheckPictureSize(origin, width, height);
        return;
    }
    // GIF: "GIF87a" or "GIF89a", the screen's width and height, 2 bytes each,
    // little-endian, in its header of 13 bytes; the first image may claim
    // more than its screen.
    if (bytes.size() >= 13 && bytes[0] == 'G' && bytes[1] == 'I' && bytes[2] == 'F') {
        // Screen width at bytes 6 to 7, height at 8 to 9.
        CheckPictureSize(origin, at(6) | (at(7) << 8), at(8) | (at(9) << 8));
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
            // Past the zero terminator of the sub-blocks.
            ++i;
        }
        // Width at i + 5 to i + 6 and height at i + 7 to i + 8, after the separator and the left
        // and top positions.
        if (i + 9 < bytes.size() && bytes[i] == 0x2C) {
            CheckPictureSize(origin, at(i + 5) | (at(i + 6) << 8), at(i + 7) | (at(i + 8) << 8));
        }
    }
}

// The bytes of a source as the checks above walk them: a file through its
// block.
class SourceView {
public:
    // Indexing goes through At, so reads hit the cached block and bytes past the end read as 0.
    explicit SourceView(const TPictureSource& source) : source_(source) {}
    std::size_t size() const { return static_cast<std::size_t>(source_.Size()); }
    std::uint8_t operator[](std::size_t i) const { return source_.At(i); }

private:
    const TPictureSource& source_;
};

}  // namespace

void CheckPictureComplete(const PictureOrigin& origin, const std::vector<std::uint8_t>& bytes) {
    CheckComplete(origin, bytes, SignatureOf(bytes));
}

void CheckPictureComplete(const PictureOrigin& origin, const TPictureSource& source) {
    // Bytes in memory are checked directly, avoiding At's block logic.
    if (const std::vector<std::uint8_t>* bytes = source.Bytes()) {
        CheckPictureComplete(origin, *bytes);
        return;
    }
    CheckComplete(origin, SourceView(source), SignatureOf(source));
}

void CheckClaimedPictureSize(const PictureOrigin& origin, const std::vector<std::uint8_t>& bytes) {
    CheckClaimedSize(origin, bytes);
}

void CheckClaimedPictureSize(const PictureOrigin& origin, const TPictureSource& source) {
    if (const std::vector<std::uint8_t>* bytes = source.Bytes()) {
        CheckClaimedSize(origin, *bytes);
        return;
    }
    CheckClaimedSize(origin, SourceView(source));
}

PictureSignature SignatureOf(const TPictureSource& source) {
    // 32 bytes cover every signature, WebP's at offset 8 and the 26 bytes the bitmap test asks
    // for.
    return SignatureOf(source.Head(32));  // what the signatures need
}

namespace {

// A name such as "https://host/picture.png": letters, then "://". A file
// manager or a browser hands one over for a picture dragged from a web page.
bool IsWebAddress(const std::string& name) {
    const std::size_t colon = name.find("://");
    // An empty scheme, as in "://x", is not a web address.
    if (colon == std::string::npos || colon == 0) {
        return false;
    }
    // Only letters, '+', '-' and '.' may precede "://".
    return std::all_of(name.begin(), name.begin() + static_cast<std::ptrdiff_t>(colon), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '+' || c == '-' || c == '.';
    });
}

// What a name that is there but no regular file is, from its status alone
// (nothing is opened, so a named pipe cannot make the program wait); empty
// for anything else, which the file routines then say.
std::string SpecialFileKind(const std::string& fileName) {
    // The error_code form does not throw; a name that is not there yields an error and an empty
    // kind, leaving TFileReader to report it.
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(
        std::filesystem::path(std::u8string(fileName.begin(), fileName.end())), error);
    if (error) {
        return std::string();
    }
    switch (status.type()) {
        case std::filesystem::file_type::fifo:
            return "a named pipe";
        case std::filesystem::file_type::character:
        case std::filesystem::file_type::block:
            return "a device";
        case std::filesystem::file_type::socket:
            return "a socket";
        case std::filesystem::file_type::directory:
            return "a folder";
        default:
            return std::string();
    }
}

}  // namespace

std::string NotAFileText(const std::string& fileName, const std::string& kind) {
    return fileName + " is " + kind + ", not a file: pictures are read from files";
}

std::string WebAddressText(const std::string& address) {
    return address + " is a web address, not a file: save the picture as a file first";
}

TPictureSource OpenPictureFile(const std::string& fileName) {
    // Web addresses and special files are refused before anything is opened.
    if (IsWebAddress(fileName)) {
        throw std::runtime_error(WebAddressText(fileName));
    }
    if (const std::string kind = SpecialFileKind(fileName); !kind.empty()) {
        throw std::runtime_error(NotAFileText(fileName, kind));
    }
    try {
        auto file = std::make_unique<TFileReader>(fileName);
        const std::uint64_t size = file->Size();
        if (size == 0) {
            // The file name converts to a PictureOrigin, giving "The file <name> is empty".
            throw std::runtime_error(EmptyPictureFileText(fileName));
        }
        if (size > MaxPictureFileBytes) {
            // MiB truncated by integer division.
            throw std::runtime_error("The file " + fileName + " is too large for a picture (" +
                                     std::to_string(size / (1024 * 1024)) +
                                     " MiB; at most 1024 MiB are read).");
        }
        // The reader's ownership moves into the source.
        return TPictureSource(fileName, std::move(file));
    } catch (const EInOutError& error) {
        throw std::runtime_error("Cannot read picture file " + fileName + ": " + error.what());
    }
}

std::string ChangedPictureFileText(const std::string& fileName) {
    return "The file " + fileName +
           " has changed since its picture was opened: load it again to see it as it is now";
}

std::string GonePictureFileText(const std::string& fileName, const std::string& reason) {
    return "The file " + fileName + " can no longer be read since its picture was opened (" +
           reason + "): load it again once it is back";
}

TPictureSource ReopenPictureFile(const std::string& fileName, const TFileStamp& stamp) {
    std::unique_ptr<TFileReader> file;
    TFileStamp now;
    try {
        file = std::make_unique<TFileReader>(fileName);
        // The stamp is read from the newly opened file, so the comparison is about the file
        // actually open.
        now = file->Stamp();
    } catch (const EInOutError& error) {
        throw std::runtime_error(GonePictureFileText(fileName, error.what()));
    }
    // Any difference from the first stamp refuses the file, so another picture never takes the
    // place of the one opened.
    if (now != stamp) {
        throw std::runtime_error(ChangedPictureFileText(fileName));
    }
    return TPictureSource(fileName, std::move(file));
}

namespace {

// The block of a file the checks read at a time.
constexpr std::size_t SourceBlockBytes = 64 * 1024;

}  // namespace

TPictureSource::TPictureSource(const std::vector<std::uint8_t>& bytes)
    : bytes_(&bytes), size_(bytes.size()) {}

TPictureSource::TPictureSource(std::string fileName, std::unique_ptr<TFileReader> file)
    : fileName_(std::move(fileName)), file_(std::move(file)) {
    try {
        // The size comes from the stamp, so size and stamp describe the same moment.
        stamp_ = file_->Stamp();
    } catch (const EInOutError& error) {
        throw std::runtime_error("Cannot read picture file " + fileName_ + ": " + error.what());
    }
    size_ = stamp_.size;
}

TPictureSource::TPictureSource(TPictureSource&&) noexcept = default;
TPictureSource& TPictureSource::operator=(TPictureSource&&) noexcept = default;
TPictureSource::~TPictureSource() = default;

std::size_t TPictureSource::ReadAt(std::uint64_t offset, void* data, std::size_t count) const {
    // Offsets at or past the end read nothing.
    if (offset >= size_) {
        return 0;
    }
    // The count is clipped to the size the file had when opened, so a file grown since is not read
    // beyond it.
    const std::size_t wanted =
        static_cast<std::size_t>(std::min<std::uint64_t>(count, size_ - offset));
    if (bytes_ != nullptr) {
        std::memcpy(data, bytes_->data() + static_cast<std::size_t>(offset), wanted);
        return wanted;
    }
    try {
        // The file routines may return fewer bytes than wanted.
        return file_->ReadAt(offset, data, wanted);
    } catch (const EInOutError& error) {
        throw std::runtime_error("Cannot read picture file " + fileName_ + ": " + error.what());
    }
}

std::uint8_t TPictureSource::At(std::uint64_t offset) const {
    if (offset >= size_) {
        return 0;
    }
    if (bytes_ != nullptr) {
        return (*bytes_)[static_cast<std::size_t>(offset)];
    }
    // A miss when offset lies before the block or beyond what it holds; the empty block at first
    // always misses.
    if (offset < blockAt_ || offset - blockAt_ >= block_.size()) {
        // Aligned down to a block boundary: offset 70000 gives blockAt_ 65536.
        blockAt_ = offset - offset % SourceBlockBytes;
        block_.resize(SourceBlockBytes);
        // The block shrinks to what was actually read.
        block_.resize(ReadAt(blockAt_, block_.data(), block_.size()));
        if (offset - blockAt_ >= block_.size()) {
            return 0;  // the file ended early: it was cut while being read
        }
    }
    return block_[static_cast<std::size_t>(offset - blockAt_)];
}

std::vector<std::uint8_t> TPictureSource::Head(std::size_t count) const {
    // Clipped to the source's size, then shrunk to what the read returned.
    std::vector<std::uint8_t> head(static_cast<std::size_t>(std::min<std::uint64_t>(count, size_)));
    head.resize(ReadAt(0, head.data(), head.size()));
    return head;
}

TDecodedPicture DecodePicture(const PictureOrigin& origin, const std::vector<std::uint8_t>& bytes,
                              int minShortSide) {
    // The temporary source points at bytes that outlive the call.
    return DecodePicture(origin, TPictureSource(bytes), minShortSide);
}
