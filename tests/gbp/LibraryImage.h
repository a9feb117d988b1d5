// Files laid out as a linker lays out a DLL, for the tests of what a phone
// library's file must be: one section that holds the export table and the
// names.
#pragma once

#include "gbp/check/LibraryCheck.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace library_image {

using Bytes = std::vector<std::uint8_t>;
inline void Put(Bytes& bytes, std::size_t at, std::uint32_t value, std::size_t size) {
    if (bytes.size() < at + size) {
        bytes.resize(at + size);
    }
    for (std::size_t i = 0; i < size; ++i) {
        bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

struct Image {
    std::uint16_t machine = 0x014C;  // i386
    std::uint16_t magic = 0x010B;    // PE32
    bool dll = true;
    std::vector<std::string> exports = gbp_check::PhoneLibraryExports();
};

// A DLL as a linker writes it: the DOS header, the PE headers at 0x40, one
// section at file offset 0x200 (address 0x1000) with the export directory,
// its list of name addresses and the names.
inline Bytes Build(const Image& image) {
    constexpr std::size_t pe = 0x40;
    constexpr std::size_t raw = 0x200;
    constexpr std::uint32_t base = 0x1000;
    const bool wide = image.magic == 0x020B;
    const std::uint16_t optionalSize = wide ? 240 : 224;
    Bytes bytes(raw, 0);
    Put(bytes, 0, 0x5A4D, 2);  // "MZ"
    Put(bytes, 0x3C, pe, 4);
    Put(bytes, pe, 0x00004550, 4);  // "PE\0\0"
    Put(bytes, pe + 4, image.machine, 2);
    Put(bytes, pe + 6, 1, 2);  // one section
    Put(bytes, pe + 20, optionalSize, 2);
    Put(bytes, pe + 22, 0x0102 | (image.dll ? 0x2000 : 0), 2);
    const std::size_t optional = pe + 24;
    Put(bytes, optional, image.magic, 2);
    const std::size_t directories = optional + (wide ? 112 : 96);
    Put(bytes, directories - 4, 16, 4);
    Put(bytes, directories, base, 4);  // the export table, at the section's start

    // The section: the export directory (40 bytes), the name addresses, the names.
    Bytes data(40, 0);
    const std::uint32_t list = base + 40;
    Put(data, 24, static_cast<std::uint32_t>(image.exports.size()), 4);
    Put(data, 32, list, 4);
    std::uint32_t nameAt = list + static_cast<std::uint32_t>(4 * image.exports.size());
    for (std::size_t i = 0; i < image.exports.size(); ++i) {
        Put(data, 40 + 4 * i, nameAt, 4);
        nameAt += static_cast<std::uint32_t>(image.exports[i].size() + 1);
    }
    for (const std::string& name : image.exports) {
        data.insert(data.end(), name.begin(), name.end());
        data.push_back(0);
    }
    const std::size_t header = optional + optionalSize;
    Put(bytes, header + 8, static_cast<std::uint32_t>(data.size()), 4);  // virtual size
    Put(bytes, header + 12, base, 4);
    Put(bytes, header + 16, static_cast<std::uint32_t>(data.size()), 4);
    Put(bytes, header + 20, raw, 4);
    bytes.insert(bytes.end(), data.begin(), data.end());
    return bytes;
}

// A file that passes the check: a 32-bit DLL with the five functions (it
// holds no code: only a stand-in for the library host can "load" it).
inline void WriteUsableLibrary(const std::filesystem::path& path) {
    const Bytes bytes = Build(Image{});
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

}  // namespace library_image
