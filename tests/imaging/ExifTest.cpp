// The EXIF orientation of picture file bytes made by hand: JPEG (APP1),
// TIFF, PNG (eXIf) and WebP (EXIF chunk), in both byte orders, and truncated,
// corrupted or hostile bytes, which give 1 (upright) and never a read outside
// the data (the sanitizer build checks that).
#include "imaging/Imaging.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Writes the low 16 bits of v, high byte first when big and low byte first otherwise: 0x0112 gives
// 01 12 or 12 01. Higher bits are dropped.
void Put16(Bytes& b, std::uint32_t v, bool big) {
    if (big) {
        b.push_back(static_cast<std::uint8_t>(v >> 8));
        b.push_back(static_cast<std::uint8_t>(v));
    } else {
        b.push_back(static_cast<std::uint8_t>(v));
        b.push_back(static_cast<std::uint8_t>(v >> 8));
    }
}

// Two Put16 halves, the high half first for big-endian, so 8 in little-endian is 08 00 00 00.
void Put32(Bytes& b, std::uint32_t v, bool big) {
    if (big) {
        Put16(b, v >> 16, true);
        Put16(b, v & 0xFFFF, true);
    } else {
        Put16(b, v & 0xFFFF, false);
        Put16(b, v >> 16, false);
    }
}

void PutText(Bytes& b, const std::string& text) {
    b.insert(b.end(), text.begin(), text.end());
}

// A TIFF structure whose first directory has a camera make entry, then the
// orientation entry as given.
struct Entry {
    // The TIFF field type (3 is SHORT, 4 LONG, 2 ASCII), the value count and the value; the
    // defaults describe orientation 1.
    std::uint32_t type = 3, count = 1, value = 1;
};

// An 8-byte header (byte order mark, 42, directory offset), zero padding up to the directory, a
// count of 2 entries of 12 bytes each and a zero next-directory offset. At the default offset 8
// this is 38 bytes: the count at 8, the Make entry at 10 and the orientation entry at 22.
Bytes Tiff(bool big, Entry orientation, std::uint32_t directory = 8) {
    Bytes b;
    PutText(b, big ? "MM" : "II");
    Put16(b, 42, big);
    Put32(b, directory, big);
    while (b.size() < directory) {
        b.push_back(0);
    }
    Put16(b, 2, big);
    Put16(b, 0x010F, big);  // Make, ASCII, 4 bytes inline
    Put16(b, 2, big);
    Put32(b, 4, big);
    PutText(b, std::string("Cam", 4));
    Put16(b, 0x0112, big);
    Put16(b, orientation.type, big);
    Put32(b, orientation.count, big);
    // A SHORT fills the first two bytes of the four-byte value field and leaves the other two
    // zero; any other type writes all four.
    if (orientation.type == 3) {
        Put16(b, orientation.value, big);
        Put16(b, 0, big);
    } else {
        Put32(b, orientation.value, big);
    }
    Put32(b, 0, big);  // no next directory
    return b;
}

// A JPEG marker segment: 0xFF, the marker, then a big-endian length that counts the body and its
// own two bytes but not the marker, e.g. 8 for a 6-byte body.
Bytes Segment(std::uint8_t marker, const Bytes& body) {
    Bytes b{0xFF, marker};
    Put16(b, static_cast<std::uint32_t>(body.size() + 2), true);
    b.insert(b.end(), body.begin(), body.end());
    return b;
}

Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) {
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

Bytes Text(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

// APP1 bodies, and in one case a WebP EXIF chunk, put these six bytes before the TIFF data.
Bytes ExifBody(const Bytes& tiff) {
    return Join({Text(std::string("Exif\0\0", 6)), tiff});
}

// A JPEG: SOI, JFIF APP0, what is given, a table, the scan and EOI.
Bytes Jpeg(const Bytes& segments) {
    // Each JPEG opens with SOI and a 14-byte JFIF body, so the segments under test never come
    // first; two scan bytes follow the 0xDA segment, before the 0xFF 0xD9 end.
    return Join({{0xFF, 0xD8},
                 Segment(0xE0, Text(std::string("JFIF\0\1\1\0\0\1\0\1\0\0", 14))),
                 segments,
                 Segment(0xDB, Bytes(65, 1)),
                 Segment(0xDA, Bytes(10, 0)),
                 {0x12, 0x34, 0xFF, 0xD9}});
}

// A PNG chunk: the big-endian data length (without type and CRC), the four-character type, the
// data and the CRC.
Bytes Chunk(const std::string& type, const Bytes& data) {
    Bytes b;
    Put32(b, static_cast<std::uint32_t>(data.size()), true);
    PutText(b, type);
    b.insert(b.end(), data.begin(), data.end());
    Put32(b, 0xDEADBEEF, true);  // the CRC, which the orientation does not need
    return b;
}

// The 8-byte signature and the 25-byte IHDR chunk come first, so a chunk passed in starts at
// offset 33 with its length.
Bytes Png(const Bytes& chunks) {
    return Join({{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'},
                 Chunk("IHDR", Bytes(13, 0)),
                 chunks,
                 Chunk("IDAT", Bytes(20, 7)),
                 Chunk("IEND", {})});
}

// A RIFF chunk: type, little-endian data size without padding, the data, and one zero byte after
// odd-sized data, so 3 bytes of ICCP take 12 bytes in all.
Bytes RiffChunk(const std::string& type, const Bytes& data) {
    Bytes b = Text(type);
    Put32(b, static_cast<std::uint32_t>(data.size()), false);
    b.insert(b.end(), data.begin(), data.end());
    if (data.size() % 2 == 1) {
        b.push_back(0);
    }
    return b;
}

Bytes Webp(const Bytes& chunks) {
    // The RIFF size counts what follows it: the WEBP form type and every chunk. The 18-byte VP8X
    // chunk ends at offset 30, where the chunks passed in begin.
    const Bytes body = Join(
        {Text("WEBP"), RiffChunk("VP8X", Bytes(10, 0)), chunks, RiffChunk("VP8 ", Bytes(31, 3))});
    Bytes b = Text("RIFF");
    Put32(b, static_cast<std::uint32_t>(body.size()), false);
    return Join({b, body});
}

int Orientation(const Bytes& b) {
    return imaging::ExifOrientation(b.data(), b.size());
}

// Every container in both byte orders, each orientation.
std::vector<std::pair<std::string, Bytes>> Files(int orientation) {
    // Eight files, four containers in each byte order, all carrying the same TIFF bytes; only the
    // JPEG adds the Exif prefix.
    std::vector<std::pair<std::string, Bytes>> files;
    for (bool big : {false, true}) {
        const std::string order = big ? " big-endian" : " little-endian";
        const Bytes tiff = Tiff(big, {3, 1, static_cast<std::uint32_t>(orientation)});
        files.emplace_back("TIFF" + order, tiff);
        files.emplace_back("JPEG" + order, Jpeg(Segment(0xE1, ExifBody(tiff))));
        files.emplace_back("PNG" + order, Png(Chunk("eXIf", tiff)));
        files.emplace_back("WebP" + order, Webp(RiffChunk("EXIF", tiff)));
    }
    return files;
}

TEST(Exif, EachContainerGivesItsOrientation) {
    for (int orientation = 1; orientation <= 8; ++orientation) {
        for (const auto& [name, bytes] : Files(orientation)) {
            EXPECT_EQ(Orientation(bytes), orientation) << name;
        }
    }
}

TEST(Exif, WhatWritersDoBesideTheFormat) {
    const Bytes six = Tiff(false, {3, 1, 6});
    const Bytes xmp = Segment(0xE1, Text("http://ns.adobe.com/xap/1.0/\0<x/>"));
    // Each case needs the reader to look past something: an XMP APP1 ahead of the EXIF one,
    // repeated 0xFF before a marker, a WebP chunk that keeps JPEG's prefix, an odd-sized chunk and
    // its pad byte, a LONG value, a directory at 40 after 32 bytes of padding. Without EXIF the
    // answer is 1.
    const struct {
        const char* name;
        Bytes bytes;
        int orientation;
    } cases[] = {
        {"JPEG, XMP before the EXIF block", Jpeg(Join({xmp, Segment(0xE1, ExifBody(six))})), 6},
        {"JPEG, fill bytes before a marker",
         Join({{0xFF, 0xD8, 0xFF, 0xFF}, Segment(0xE1, ExifBody(six))}), 6},
        {"JPEG, no EXIF", Jpeg({}), 1},
        {"WebP, the EXIF block with JPEG's Exif prefix", Webp(RiffChunk("EXIF", ExifBody(six))), 6},
        {"WebP, odd chunk before it",
         Webp(Join({RiffChunk("ICCP", Bytes(3, 1)), RiffChunk("EXIF", six)})), 6},
        {"TIFF, orientation as LONG", Tiff(true, {4, 1, 8}), 8},
        {"TIFF, directory further on", Tiff(false, {3, 1, 5}, 40), 5},
        {"PNG, no eXIf", Png({}), 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Orientation(c.bytes), c.orientation) << c.name;
    }
}

TEST(Exif, HostileOrBrokenBytesGiveUpright) {
    const Bytes six = Tiff(false, {3, 1, 6});
    // Offsets in the 38-byte little-endian TIFF: the entry count at 8 and 9, the orientation tag
    // at 22 and 23.
    Bytes hugeDirectory = six;
    hugeDirectory[8] = 0xFF;  // 65535 entries in 38 bytes
    hugeDirectory[9] = 0xFF;
    hugeDirectory[22] = 0x13;  // no orientation entry: the search runs to the end
    Bytes pngHugeChunk = Png(Chunk("eXIf", six));
    // IHDR ends at 33, so bytes 33 to 36 are the eXIf length, here 0xFFFFFFFF.
    pngHugeChunk[33] = pngHugeChunk[34] = pngHugeChunk[35] = pngHugeChunk[36] = 0xFF;
    Bytes farDirectory = six;
    // 0xFFFFFFF0 plus the 2-byte count and one 12-byte entry passes 2^32.
    farDirectory[4] = 0xF0;  // the directory at 0xFFFFFFF0
    farDirectory[5] = farDirectory[6] = farDirectory[7] = 0xFF;
    Bytes webpHugeChunk = Webp(RiffChunk("EXIF", six));
    // The EXIF chunk starts at offset 30, so its size field is bytes 34 to 37.
    for (int i = 34; i < 38; ++i) {
        webpHugeChunk[static_cast<std::size_t>(i)] = 0xFF;
    }
    const struct {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"empty", {}},
        {"not a picture", Text("hello, this is text and no picture at all")},
        {"orientation 0", Tiff(false, {3, 1, 0})},
        {"orientation 9", Tiff(true, {3, 1, 9})},
        {"orientation 65535", Tiff(false, {3, 1, 65535})},
        {"orientation as LONG 0x10006", Tiff(false, {4, 1, 0x10006})},
        {"orientation of type ASCII", Tiff(false, {2, 1, 6})},
        {"orientation with two values", Tiff(false, {3, 2, 6})},
        {"directory past the end", farDirectory},
        {"directory with more entries than bytes", hugeDirectory},
        {"TIFF magic 43", Join({Text("II"), {43, 0}, Bytes(six.begin() + 4, six.end())})},
        {"JPEG segment length 0", Join({{0xFF, 0xD8, 0xFF, 0xE1, 0, 0}, ExifBody(six)})},
        {"JPEG segment length 1", Join({{0xFF, 0xD8, 0xFF, 0xE1, 0, 1}, ExifBody(six)})},
        {"JPEG EXIF after the scan",
         Join({{0xFF, 0xD8}, Segment(0xDA, Bytes(4, 0)), Segment(0xE1, ExifBody(six))})},
        {"JPEG without markers", Join({{0xFF, 0xD8, 0x00, 0xE1}, ExifBody(six)})},
        {"JPEG, EXIF header only", Jpeg(Segment(0xE1, Text(std::string("Exif\0\0", 6))))},
        {"PNG eXIf of 4 GiB", pngHugeChunk},
        {"PNG eXIf after IEND", Join({Png({}), Chunk("eXIf", six)})},
        {"WebP EXIF of 4 GiB", webpHugeChunk},
        {"RIFF but not WebP", Join({Text("RIFF\0\0\0\0WAVE"), RiffChunk("EXIF", six)})},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Orientation(c.bytes), 1) << c.name;
    }
    // A null pointer with a nonzero size also gives 1.
    EXPECT_EQ(imaging::ExifOrientation(nullptr, 100), 1);
}

TEST(Exif, EveryTruncationAndEveryCorruptedByteStaysInside) {
    // Cut at every length, or one byte changed anywhere: the answer is the
    // orientation or 1 (a cut that leaves the entry whole may still find it),
    // never anything else; the sanitizer build sees every read.
    for (const auto& [name, whole] : Files(7)) {
        // Every prefix shorter than the whole file gives 1, or 7 when the cut still leaves the
        // orientation entry whole.
        for (std::size_t size = 0; size < whole.size(); ++size) {
            const Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size));
            const int got = Orientation(cut);
            EXPECT_TRUE(got == 1 || got == 7) << name << " cut to " << size << " bytes: " << got;
        }
        for (std::size_t at = 0; at < whole.size(); ++at) {
            // Five values at each offset; a changed byte may turn the orientation itself into
            // another valid value, so anything from 1 to 8 passes, but never 0 or more than 8.
            for (int value : {0x00, 0x01, 0x7F, 0xFE, 0xFF}) {
                Bytes bad = whole;
                bad[at] = static_cast<std::uint8_t>(value);
                const int got = Orientation(bad);
                EXPECT_TRUE(got >= 1 && got <= 8)
                    << name << " byte " << at << " = " << value << ": " << got;
            }
        }
    }
}

}  // namespace
