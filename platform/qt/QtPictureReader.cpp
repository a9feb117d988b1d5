// Decoding picture files through Qt's image reader and its format plugins
// (Debian's qt6-image-formats-plugins adds TIFF, WebP and more).
#include "platform/PictureReader.h"
#include "platform/qt/QtNative.h"

#include <QByteArray>
#include <QIODevice>
#include <QImageReader>
#include <QSet>
#include <QStringList>

#include <algorithm>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <png.h>
#include <stdexcept>

using namespace qt;

namespace {

// Qt refuses to allocate more than its limit for one image. The program's own
// bounds are checked first and are the ones that count: the limit only has to
// let through the largest picture they allow at 8 bytes a pixel (a 16-bit
// TIFF, which Qt decodes at 16 bits).
constexpr int AllocationLimitMegabytes = 1024;

// The bytes libpng reads, from the source in blocks; a read beyond them is
// the file cut short. A file that cannot be read is kept as the error to
// throw once libpng has given up (no exception may cross libpng's C frames).
struct PngBytes {
    const TPictureSource& source;
    std::uint64_t at = 0;  // where the block starts in the source
    std::vector<std::uint8_t> block;
    std::size_t used = 0;  // of the block
    std::exception_ptr failure;
};

// The block of the file libpng is handed its bytes from.
constexpr std::size_t PngBlockBytes = 256 * 1024;

void ReadPngBytes(png_structp png, png_bytep out, png_size_t count) {
    auto* bytes = static_cast<PngBytes*>(png_get_io_ptr(png));
    if (const std::vector<std::uint8_t>* memory = bytes->source.Bytes()) {
        if (count > memory->size() - bytes->at) {
            png_error(png, "cut short");
        }
        std::memcpy(out, memory->data() + bytes->at, count);
        bytes->at += count;
        return;
    }
    while (count > 0) {
        if (bytes->used == bytes->block.size()) {
            bytes->at += bytes->block.size();
            bytes->block.resize(PngBlockBytes);
            bytes->used = 0;
            try {
                bytes->block.resize(
                    bytes->source.ReadAt(bytes->at, bytes->block.data(), bytes->block.size()));
            } catch (...) {
                bytes->block.clear();
                bytes->failure = std::current_exception();
                png_error(png, "not read");
            }
            if (bytes->block.empty()) {
                png_error(png, "cut short");
            }
        }
        const std::size_t n = std::min(count, bytes->block.size() - bytes->used);
        std::memcpy(out, bytes->block.data() + bytes->used, n);
        bytes->used += n;
        out += n;
        count -= n;
    }
}

// libpng's errors end its call (png_longjmp, back to DecodePng's setjmp);
// its warnings (an unknown chunk, a wrong checksum in an ancillary one) are
// of no matter to the picture.
[[noreturn]] void PngError(png_structp png, png_const_charp /*message*/) {
    png_longjmp(png, 1);
}
void PngWarning(png_structp /*png*/, png_const_charp /*message*/) {}

// What DecodePng changes while libpng may jump back to it: on the heap, so
// that nothing of DecodePng's own frame changes between its setjmp and a jump.
struct PngDecode {
    TDecodedPicture picture;
    std::optional<TPictureReducer> reducer;
    TPixelBuffer band;  // the rows decoded before they are reduced
};

// A PNG through libpng (Qt's PNG reader uses it too, but decodes a 16-bit
// picture at 16 bits, twice the memory, before a copy at 8 bits, and always
// whole): at 8 bits a sample, blue, green, red, alpha in memory, row by row
// straight into the pixel buffer, or reduced as the rows come (a factor of
// ReductionFactor for minShortSide) so that a big picture is never held
// whole. An interlaced PNG is decoded whole first: its rows come in passes.
// The samples are taken as the file holds them, as Qt takes them.
TDecodedPicture DecodePng(const PictureOrigin& origin, const TPictureSource& source,
                          int minShortSide) {
    struct Reader {
        png_structp png = nullptr;
        png_infop info = nullptr;
        ~Reader() { png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr); }
    } reader;
    reader.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
    if (reader.png == nullptr || (reader.info = png_create_info_struct(reader.png)) == nullptr) {
        throw std::bad_alloc();
    }
    const auto bytes = std::make_unique<PngBytes>(PngBytes{source, 0, {}, 0, nullptr});
    png_set_read_fn(reader.png, bytes.get(), ReadPngBytes);
    const auto state = std::make_unique<PngDecode>();
    const PictureOrigin& named = origin;
    if (setjmp(png_jmpbuf(reader.png)) != 0) {
        if (bytes->failure) {
            std::rethrow_exception(bytes->failure);
        }
        throw std::runtime_error(UnreadablePictureText(named));
    }
    png_read_info(reader.png, reader.info);
    const png_uint_32 width = png_get_image_width(reader.png, reader.info);
    const png_uint_32 height = png_get_image_height(reader.png, reader.info);
    CheckPictureSize(origin, width, height);
    const int colour = png_get_color_type(reader.png, reader.info);
    // Palette to colour, greys of 1, 2, 4 bits to 8, a transparent colour
    // to alpha; 16 bits to 8; greys to colour; blue first; opaque alpha
    // where the picture has none.
    png_set_expand(reader.png);
    png_set_scale_16(reader.png);
    if ((colour & PNG_COLOR_MASK_COLOR) == 0) {
        png_set_gray_to_rgb(reader.png);
    }
    png_set_bgr(reader.png);
    if ((colour & PNG_COLOR_MASK_ALPHA) == 0 &&
        png_get_valid(reader.png, reader.info, PNG_INFO_tRNS) == 0) {
        png_set_add_alpha(reader.png, 0xFF, PNG_FILLER_AFTER);
    }
    const int passes = png_set_interlace_handling(reader.png);
    png_read_update_info(reader.png, reader.info);
    if (png_get_rowbytes(reader.png, reader.info) != std::size_t{width} * 4) {
        png_error(reader.png, "unexpected row layout");
    }
    const int w = static_cast<int>(width);
    const int h = static_cast<int>(height);
    const int factor = passes == 1 ? ReductionFactor(w, h, minShortSide) : 1;
    state->picture.fileWidth = w;
    state->picture.fileHeight = h;
    if (factor == 1) {
        state->picture.pixels = TPixelBuffer(w, h, 0);
        for (int pass = 0; pass < passes; ++pass) {
            for (int y = 0; y < h; ++y) {
                png_read_row(reader.png, reinterpret_cast<png_bytep>(state->picture.pixels.Row(y)),
                             nullptr);
            }
        }
        return std::move(state->picture);
    }
    state->reducer.emplace(w, h, factor);
    state->band = TPixelBuffer(w, 1, 0);
    for (int y = 0; y < h; ++y) {
        png_read_row(reader.png, reinterpret_cast<png_bytep>(state->band.Data()), nullptr);
        state->reducer->AddRows(state->band.Data(), 1);
    }
    state->picture.pixels = state->reducer->Take();
    return std::move(state->picture);
}

// The source as a device Qt's image reader reads from: the bytes in memory,
// or the file read where the reader asks (Qt's handlers read in blocks, some
// whole). A file that cannot be read is kept as the error to throw.
class SourceDevice : public QIODevice {
public:
    explicit SourceDevice(const TPictureSource& source) : source_(source) {
        open(QIODevice::ReadOnly);
    }
    bool isSequential() const override { return false; }
    qint64 size() const override { return static_cast<qint64>(source_.Size()); }
    std::exception_ptr Failure() const { return failure_; }

protected:
    qint64 readData(char* data, qint64 maxSize) override {
        try {
            return static_cast<qint64>(source_.ReadAt(static_cast<std::uint64_t>(pos()), data,
                                                      static_cast<std::size_t>(maxSize)));
        } catch (...) {
            failure_ = std::current_exception();
            return -1;
        }
    }
    qint64 writeData(const char* /*data*/, qint64 /*size*/) override { return -1; }

private:
    const TPictureSource& source_;
    std::exception_ptr failure_;
};

// Reads the reader's picture of the size given. Where Qt decodes to 32-bit
// words (most JPEGs, opaque or straight alpha), it decodes straight into the
// pixel buffer; else the image it gives is copied.
TPixelBuffer ReadPixels(QImageReader& reader, const QSize& size) {
    const QImage::Format format = reader.imageFormat();
    if (size.isValid() && (format == QImage::Format_RGB32 || format == QImage::Format_ARGB32)) {
        TPixelBuffer pixels(size.width(), size.height(), 0);
        QImage target(reinterpret_cast<uchar*>(pixels.Data()), size.width(), size.height(),
                      static_cast<qsizetype>(size.width()) * 4, format);
        if (!reader.read(&target)) {
            return TPixelBuffer();
        }
        if (target.constBits() == reinterpret_cast<const uchar*>(pixels.Data()) &&
            target.size() == size && target.format() == format) {
            return pixels;
        }
        return PixelsFromQtImage(target);
    }
    const QImage image = reader.read();
    return image.isNull() ? TPixelBuffer() : PixelsFromQtImage(image);
}

}  // namespace

std::string ReadablePictureFilter() {
    QStringList patterns;
    QSet<QString> seen;
    for (const QByteArray& format : QImageReader::supportedImageFormats()) {
        const QString lower = QString::fromLatin1(format).toLower();
        // Qt names some formats by more than an extension (e.g. "svgz" is
        // one, "jfif" too); every name it lists is one.
        for (const QString& extension : {lower, lower.toUpper()}) {
            if (!seen.contains(extension)) {
                seen.insert(extension);
                patterns << QStringLiteral("*.") + extension;
            }
        }
    }
    return "Pictures|" + StdText(patterns.join(QLatin1Char(';'))) + "|Any file|*.*";
}

TDecodedPicture DecodePicture(const PictureOrigin& origin, const TPictureSource& source,
                              int minShortSide) {
    CheckClaimedPictureSize(origin, source);
    CheckPictureComplete(origin, source);
    QSize size;
    try {
        if (SignatureOf(source) == PictureSignature::Png) {
            const std::vector<std::uint8_t> head = source.Head(24);
            if (head.size() >= 24) {
                auto be32 = [&](std::size_t at) {
                    return static_cast<int>(std::uint32_t{head[at]} << 24 |
                                            std::uint32_t{head[at + 1]} << 16 |
                                            std::uint32_t{head[at + 2]} << 8 | head[at + 3]);
                };
                size = QSize(be32(16), be32(20));
            }
            return DecodePng(origin, source, minShortSide);
        }
        QImageReader::setAllocationLimit(AllocationLimitMegabytes);
        SourceDevice device(source);
        QImageReader reader(&device);
        reader.setDecideFormatFromContent(true);
        // The orientation tag is applied by the caller, the same way on every
        // system.
        reader.setAutoTransform(false);
        if (!reader.canRead()) {
            if (device.Failure()) {
                std::rethrow_exception(device.Failure());
            }
            throw std::runtime_error(NotAPictureText(origin));
        }
        size = reader.size();
        QSize decoded = size;
        if (size.isValid()) {
            CheckPictureSize(origin, size.width(), size.height());
            const int factor = ReductionFactor(size.width(), size.height(), minShortSide);
            if (factor > 1 && reader.supportsOption(QImageIOHandler::ScaledSize)) {
                // The size JPEG's scaled decoding gives for the factor, so
                // that Qt scales nothing further.
                decoded = QSize((size.width() + factor - 1) / factor,
                                (size.height() + factor - 1) / factor);
                reader.setScaledSize(decoded);
            }
        }
        TDecodedPicture picture;
        picture.pixels = ReadPixels(reader, decoded);
        if (device.Failure()) {
            std::rethrow_exception(device.Failure());
        }
        if (picture.pixels.Empty()) {
            throw std::runtime_error(UnreadablePictureText(origin));
        }
        // A format whose header gave no size is held to the same bounds.
        if (!size.isValid()) {
            CheckPictureSize(origin, picture.pixels.Width(), picture.pixels.Height());
        }
        picture.fileWidth = size.isValid() ? size.width() : picture.pixels.Width();
        picture.fileHeight = size.isValid() ? size.height() : picture.pixels.Height();
        return picture;
    } catch (const std::bad_alloc&) {
        throw std::runtime_error(PictureOutOfMemoryText(origin, size.width(), size.height()));
    }
}
