#include "platform/BitmapFile.h"

#include "platform/BitmapDecoder.h"
#include "platform/FileRoutines.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>

namespace {

// A file read through one buffer, so it is never held in memory beside the image. The decoder
// asks for headers, palettes and pieces of rows of at most 64 KiB, so the buffer stays at its
// chunk size; a longer read would grow it. A failed read is a stream read error.
class FileBitmapSource final : public BitmapSource {
public:
    FileBitmapSource(TFileReader& file, std::uint64_t size) : file_(file), size_(size) {}

    std::uint64_t Size() const override { return size_; }
    std::uint64_t Position() const override { return position_; }

    const unsigned char* Read(std::size_t n) override {
        if (n > size_ - position_) {
            ThrowStreamReadError();
        }
        if (end_ - begin_ < n) {
            Fill(n);
        }
        const unsigned char* p = buffer_.get() + begin_;
        begin_ += n;
        position_ += n;
        return p;
    }

    void Skip(std::uint64_t n) override {
        if (n > size_ - position_) {
            ThrowStreamReadError();
        }
        std::uint64_t left = n;
        while (left > 0) {
            if (begin_ == end_) {
                Fill(static_cast<std::size_t>(std::min<std::uint64_t>(left, kChunk)));
            }
            const std::size_t step =
                static_cast<std::size_t>(std::min<std::uint64_t>(left, end_ - begin_));
            begin_ += step;
            left -= step;
        }
        position_ += n;
    }

private:
    static constexpr std::size_t kChunk = 256 * 1024;

    // Makes at least n bytes available from begin_ on.
    void Fill(std::size_t n) {
        const std::size_t have = end_ - begin_;
        const std::size_t wanted = std::max(n, kChunk);
        if (capacity_ < wanted) {
            auto bigger = std::make_unique_for_overwrite<unsigned char[]>(wanted);
            if (have > 0) {
                std::memcpy(bigger.get(), buffer_.get() + begin_, have);
            }
            buffer_ = std::move(bigger);
            capacity_ = wanted;
        } else if (have > 0 && begin_ > 0) {
            std::memmove(buffer_.get(), buffer_.get() + begin_, have);
        }
        begin_ = 0;
        end_ = have;
        // As much as the buffer takes and the file still holds, at least n bytes.
        const std::size_t count = static_cast<std::size_t>(
            std::min<std::uint64_t>(capacity_ - end_, size_ - filePosition_));
        if (count < n - end_) {
            ThrowStreamReadError();
        }
        try {
            file_.ReadBlock(buffer_.get() + end_, count);
        } catch (const EInOutError&) {
            ThrowStreamReadError();
        }
        end_ += count;
        filePosition_ += count;
    }

    TFileReader& file_;
    std::uint64_t size_;
    std::uint64_t position_ = 0;      // bytes handed out or skipped
    std::uint64_t filePosition_ = 0;  // bytes taken from the file
    std::unique_ptr<unsigned char[]> buffer_;
    std::size_t capacity_ = 0;
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
};

void Put16(unsigned char*& p, std::uint32_t v) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
    p += 2;
}

void Put32(unsigned char*& p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        p[i] = static_cast<unsigned char>(v >> (8 * i));
    }
    p += 4;
}

}  // namespace

TPixelBuffer DecodeBitmap(const unsigned char* data, std::size_t size, std::uint64_t maxPixels) {
    MemoryBitmapSource source(data, size);
    return DecodeBitmapSource(source, maxPixels);
}

TPixelBuffer ReadBitmapFile(const std::string& fileName, std::uint64_t maxPixels) {
    std::optional<TFileReader> file;
    std::uint64_t size = 0;
    try {
        file.emplace(fileName);
        size = file->Size();
    } catch (const EInOutError&) {
        throw std::runtime_error("Cannot open file " + fileName);
    }
    FileBitmapSource source(*file, size);
    return DecodeBitmapSource(source, maxPixels);
}

std::vector<std::uint8_t> EncodeBitmap24(const TPixelBuffer& pixels) {
    if (pixels.Empty()) {
        throw std::invalid_argument("EncodeBitmap24: empty image");
    }
    // Colours are taken as 0xAARRGGBB words; alpha is ignored.
    const auto width = static_cast<std::uint64_t>(pixels.Width());
    const auto height = static_cast<std::uint64_t>(pixels.Height());
    const std::uint64_t stride = (width * 3 + 3) / 4 * 4;
    constexpr std::uint32_t kHeaders = 14 + 40;
    const std::uint64_t fileSize = kHeaders + stride * height;
    if (fileSize > 0xFFFFFFFFu) {
        throw std::invalid_argument("EncodeBitmap24: image too big for a bitmap file");
    }

    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(fileSize));
    unsigned char* p = bytes.data();
    p[0] = 0x42;
    p[1] = 0x4D;
    p += 2;
    Put32(p, static_cast<std::uint32_t>(fileSize));
    Put32(p, 0);  // reserved
    Put32(p, kHeaders);
    Put32(p, 40);
    Put32(p, static_cast<std::uint32_t>(width));
    Put32(p, static_cast<std::uint32_t>(height));  // positive: bottom-up
    Put16(p, 1);                                   // planes
    Put16(p, 24);                                  // bits per pixel
    Put32(p, 0);                                   // BI_RGB
    Put32(p, static_cast<std::uint32_t>(stride * height));
    Put32(p, 3780);  // 96 dots per inch, in pixels per metre
    Put32(p, 3780);
    Put32(p, 0);  // colours used
    Put32(p, 0);  // important colours

    const int w = pixels.Width();
    const std::size_t padding = static_cast<std::size_t>(stride - width * 3);
    for (int y = pixels.Height() - 1; y >= 0; --y) {
        const std::uint32_t* src = pixels.Row(y);
        for (int x = 0; x < w; ++x) {
            const std::uint32_t c = src[x];
            p[0] = static_cast<unsigned char>(c);
            p[1] = static_cast<unsigned char>(c >> 8);
            p[2] = static_cast<unsigned char>(c >> 16);
            p += 3;
        }
        std::memset(p, 0, padding);
        p += padding;
    }
    return bytes;
}
