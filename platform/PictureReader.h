// Reading picture files of every format the system can decode: on Linux
// through Qt's image reader and its plugins (libpng itself for PNG), on
// Windows through the Windows Imaging Component. A file is opened once
// through the file routines (a regular file only) and read in blocks as the
// checks and the decoder ask for them, never held whole; its stamp (size,
// time written, which file) tells whether it is still the same file when it
// is read again. Names and texts are UTF-8.
//
// A declaration whose comment ends "Backend." is carried out by each backend
// (platform/qt/, platform/win32/); the rest is shared (PictureReader.cpp).
#pragma once

#include "platform/FileRoutines.h"
#include "platform/PixelBuffer.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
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

// Where a picture's bytes come from, for the texts that refuse it: a file,
// by its name (UTF-8), or the clipboard. A file's name converts to it, so
// every text below takes either.
class PictureOrigin {
public:
    PictureOrigin(std::string fileName)
        : fileName_(std::move(fileName)) {}                       // NOLINT: a name is one
    PictureOrigin(const char* fileName) : fileName_(fileName) {}  // NOLINT: a name is one
    static PictureOrigin Clipboard() {
        PictureOrigin origin("");
        origin.clipboard_ = true;
        return origin;
    }
    bool IsClipboard() const { return clipboard_; }
    const std::string& FileName() const { return fileName_; }
    // "The file <name>" or "The picture on the clipboard".
    std::string Whole() const;
    // "The picture in <name>" or "The picture on the clipboard".
    std::string Picture() const;

private:
    std::string fileName_;
    bool clipboard_ = false;
};

// Where a picture's bytes are read from: bytes in memory (the clipboard's)
// or a file opened by OpenPictureFile, read in blocks as they are asked for.
// Both go through the same checks and the same decoder.
class TPictureSource {
public:
    // Bytes in memory, which outlive the source.
    explicit TPictureSource(const std::vector<std::uint8_t>& bytes);
    // A file opened for reading, and its name.
    TPictureSource(std::string fileName, std::unique_ptr<TFileReader> file);
    TPictureSource(TPictureSource&&) noexcept;
    TPictureSource& operator=(TPictureSource&&) noexcept;
    ~TPictureSource();

    std::uint64_t Size() const { return size_; }
    // The bytes when they are in memory; null for a file.
    const std::vector<std::uint8_t>* Bytes() const { return bytes_; }
    // The file's name, empty for bytes.
    const std::string& FileName() const { return fileName_; }
    // The file's stamp as it was opened (a default one for bytes).
    const TFileStamp& Stamp() const { return stamp_; }
    // Reads up to count bytes from offset; fewer only where the bytes end.
    // A file that cannot be read throws "Cannot read picture file <name>:
    // <the file routines' text>".
    std::size_t ReadAt(std::uint64_t offset, void* data, std::size_t count) const;
    // The byte at offset, 0 beyond the end, through a block of the file
    // kept for the next ones: for the checks that walk a file's structure.
    std::uint8_t At(std::uint64_t offset) const;
    // Up to count bytes from the start.
    std::vector<std::uint8_t> Head(std::size_t count) const;

private:
    const std::vector<std::uint8_t>* bytes_ = nullptr;
    std::string fileName_;
    std::unique_ptr<TFileReader> file_;
    std::uint64_t size_ = 0;
    TFileStamp stamp_;
    mutable std::vector<std::uint8_t> block_;
    mutable std::uint64_t blockAt_ = 0;
};

// The texts of a picture that cannot be had, each naming where it came from.
std::string EmptyPictureFileText(const PictureOrigin& origin);
std::string NotAPictureText(const PictureOrigin& origin);
std::string UnreadablePictureText(const PictureOrigin& origin);
std::string PictureTooLargeText(const PictureOrigin& origin, std::int64_t width,
                                std::int64_t height);
// Memory ran out while the picture was decoded, although it is within the
// bounds above.
std::string PictureOutOfMemoryText(const PictureOrigin& origin, std::int64_t width,
                                   std::int64_t height);

// Throws std::runtime_error(PictureTooLargeText) for a size beyond the bounds
// above (or not positive: UnreadablePictureText).
void CheckPictureSize(const PictureOrigin& origin, std::int64_t width, std::int64_t height);

// Holds the size a PNG's header or a GIF's screen and first image claim to
// the same bounds, from the bytes alone, before any decoder sees them (some
// decoders allocate the whole picture as they open it). Other bytes pass.
void CheckClaimedPictureSize(const PictureOrigin& origin, const std::vector<std::uint8_t>& bytes);
void CheckClaimedPictureSize(const PictureOrigin& origin, const TPictureSource& source);

// The formats told from their first bytes (signatures), for the checks and
// texts every backend shares.
enum class PictureSignature { None, Png, Jpeg, Gif, Bmp, Tiff, WebP };
PictureSignature SignatureOf(const std::vector<std::uint8_t>& bytes);
PictureSignature SignatureOf(const TPictureSource& source);

// Throws UnreadablePictureText for the bytes of a JPEG, GIF or bitmap that
// end before their picture does: a JPEG whose markers do not reach its end
// marker, a GIF whose first image's data is not closed, a bitmap whose
// header places pixels beyond the last byte. Some decoders show such a file
// with its missing part grey and only warn; here it is refused, whatever the
// decoder. Other bytes pass (their decoders refuse what is cut short).
// A file is walked in blocks: only a JPEG's coded data is read through.
void CheckPictureComplete(const PictureOrigin& origin, const std::vector<std::uint8_t>& bytes);
void CheckPictureComplete(const PictureOrigin& origin, const TPictureSource& source);

// The whole factor (1, 2, 4 or 8: what JPEG's scaled decoding offers) a
// picture of this size can be reduced by and keep at least minShortSide
// pixels on its shorter side; 1 when minShortSide <= 0.
int ReductionFactor(std::int64_t width, std::int64_t height, int minShortSide);

// A picture reduced by a whole factor as its rows are decoded, band by band,
// so that the whole picture is never held: each factor x factor block of the
// picture becomes one pixel (the blocks at the right and bottom edges may be
// smaller), the average of its pixels in linear light weighted by their
// alpha, which is what the picture's fitting does with them afterwards. The
// reduced size is the picture's divided by the factor, rounded up.
class TPictureReducer {
public:
    TPictureReducer(int width, int height, int factor);
    int Factor() const { return factor_; }
    // The next rows of the picture, top to bottom: count rows of width
    // words each, row after row.
    void AddRows(const std::uint32_t* rows, int count);
    // The reduced picture, once every row has been added.
    TPixelBuffer Take() { return std::move(out_); }

private:
    void EmitRow();

    int width_;
    int height_;
    int factor_;
    int rowsIn_ = 0;       // rows of the picture added so far
    int rowsInBlock_ = 0;  // of the block row being summed
    TPixelBuffer out_;
    std::vector<float> sums_;  // per reduced pixel: alpha x red, green, blue light, alpha
};

// Opens the file for its picture to be read (TFileReader): "Cannot read
// picture file <name>: <the file routines' text>" when it cannot be opened,
// EmptyPictureFileText for an empty file, PictureTooLargeText's kin for a
// file beyond MaxPictureFileBytes. A folder, a named pipe, a device or a
// socket is refused without waiting, with NotAFileText; a web address
// ("https://...", as a drop from a browser gives) with WebAddressText.
TPictureSource OpenPictureFile(const std::string& fileName);

// Opens the file again (to read its picture at another size) and holds it
// to the stamp it had when it was first opened: a file written since, or
// another one put in its place, is refused with ChangedPictureFileText, a
// file that is gone or can no longer be opened with GonePictureFileText, so
// that another picture is never shown in the place of the one opened.
TPictureSource ReopenPictureFile(const std::string& fileName, const TFileStamp& stamp);
// "The file <name> has changed since its picture was opened: load it again
// to see it as it is now"
std::string ChangedPictureFileText(const std::string& fileName);
// "The file <name> can no longer be read since its picture was opened
// (<reason>): load it again once it is back"
std::string GonePictureFileText(const std::string& fileName, const std::string& reason);

// "<name> is a named pipe, not a file: pictures are read from files" (kind:
// "a folder", "a named pipe", "a device", "a socket").
std::string NotAFileText(const std::string& fileName, const std::string& kind);
// "<address> is a web address, not a file: save the picture as a file first".
std::string WebAddressText(const std::string& address);

// The open dialog's filter for the picture files the system reads: "Pictures"
// with every pattern, then "Any file" (*.*). Backend.
std::string ReadablePictureFilter();

// Decodes the picture a file's (or the clipboard's) bytes hold; the first
// frame of an animation. A file and the clipboard go through this one reader,
// with the same bounds and texts.
// The format is told from the bytes, not from the name. The size is checked
// (CheckClaimedPictureSize, then CheckPictureSize on what the decoder reads
// from the header) before the pixels are allocated, and the bytes must be
// whole (CheckPictureComplete). Pictures of 16 bits a sample are decoded to
// 8 bits, without a 16-bit copy of the whole picture. When minShortSide > 0,
// a format whose decoder can do it cheaply (JPEG's scaled decoding) may give
// the picture reduced by a whole factor, no less than minShortSide pixels on
// its shorter side. Errors: NotAPictureText for bytes no decoder takes,
// UnreadablePictureText for a picture that is damaged, cut short or of a kind
// the decoder does not read (also for bytes of a format the program knows by
// its signature that no decoder here takes), PictureTooLargeText,
// PictureOutOfMemoryText. Backend.
// A file is read in blocks as the decoder goes (libpng, Qt's reader over the
// open file, the imaging component's stream over the file, which must still
// bear the source's stamp: else ChangedPictureFileText). Backend.
TDecodedPicture DecodePicture(const PictureOrigin& origin, const TPictureSource& source,
                              int minShortSide);
// The same for bytes in memory.
TDecodedPicture DecodePicture(const PictureOrigin& origin, const std::vector<std::uint8_t>& bytes,
                              int minShortSide);
