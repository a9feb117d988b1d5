// The bitmap file decoder: the byte input it reads from, its size limit, and the decoder over
// that input. A file is streamed through a small buffer (BitmapFile.cpp); bytes already in
// memory are read in place.
#pragma once

#include "platform/PixelBuffer.h"

#include <cstddef>
#include <cstdint>
#include <string>

// The most pixels a bitmap may have to be read: 64 Mi pixels (8192 x 8192), that is 256 MiB
// once decoded at 4 bytes a pixel. A safety bound of this program, not a rule of the format:
// bigger files are refused with BitmapTooLargeText before anything is allocated for them.
inline constexpr std::uint64_t DefaultMaxBitmapPixels = std::uint64_t{64} * 1024 * 1024;

// The text for a bitmap refused only for its size: it names the size and the limit, and ends
// in a full stop, so the error box appends none.
std::string BitmapTooLargeText(std::int64_t width, std::int64_t height, std::uint64_t maxPixels);

// A forward-only byte source of known size.
class BitmapSource {
public:
    virtual ~BitmapSource() = default;

    // Total number of bytes the source holds.
    virtual std::uint64_t Size() const = 0;
    // Number of bytes consumed so far.
    virtual std::uint64_t Position() const = 0;
    // Consumes the next n bytes and returns them; the pointer stays valid until the next call.
    // Throws std::runtime_error("Stream read error") when fewer than n bytes remain.
    virtual const unsigned char* Read(std::size_t n) = 0;
    // Consumes n bytes without looking at them; "Stream read error" when fewer remain.
    virtual void Skip(std::uint64_t n) = 0;

    std::uint64_t Remaining() const { return Size() - Position(); }
};

// Bytes held by the caller, read in place.
class MemoryBitmapSource final : public BitmapSource {
public:
    MemoryBitmapSource(const unsigned char* data, std::size_t size) : data_(data), size_(size) {}

    std::uint64_t Size() const override { return size_; }
    std::uint64_t Position() const override { return position_; }
    const unsigned char* Read(std::size_t n) override;
    void Skip(std::uint64_t n) override;

private:
    const unsigned char* data_;
    std::size_t size_;
    std::size_t position_ = 0;
};

[[noreturn]] void ThrowBitmapNotValid();
[[noreturn]] void ThrowStreamReadError();

// Decodes a whole bitmap file from the source into a pixel buffer (alpha 0xFF).
// Throws std::runtime_error with "Bitmap image is not valid", BitmapTooLargeText or "Stream
// read error", and std::bad_alloc when memory for an image within maxPixels cannot be had.
TPixelBuffer DecodeBitmapSource(BitmapSource& source, std::uint64_t maxPixels);
