// The check a file must pass before the installer takes it as the phone
// library, over files laid out as a linker lays out a DLL: one section that
// holds the export table and the names.
#include "gbp/check/LibraryCheck.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;
using gbp_check::Verdict;

void Put(Bytes& bytes, std::size_t at, std::uint32_t value, std::size_t size) {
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
Bytes Build(const Image& image) {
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

TEST(LibraryCheck, TakesOnlyA32BitDllWithTheFivePlainNames) {
    Image decorated;
    decorated.exports = {"_InitGBPMode@4", "_EndGBPMode@0", "_ReadNVMFile@16", "_WriteNVMFile@16",
                         "_ClearNVMFile@8"};
    Image noWrite;
    noWrite.exports = {"InitGBPMode", "EndGBPMode", "ReadNVMFile", "ClearNVMFile"};
    Image more;
    more.exports = {"DllMain",     "ClearNVMFile", "EndGBPMode",  "InitGBPMode",
                    "ReadNVMFile", "Version",      "WriteNVMFile"};
    Image x64;
    x64.machine = 0x8664;
    x64.magic = 0x020B;
    Image arm;
    arm.machine = 0x01C4;
    Image program;
    program.dll = false;
    struct Case {
        const char* name;
        Bytes bytes;
        Verdict verdict;
        std::string reason;
    } cases[] = {
        {"the five functions", Build(Image{}), Verdict::Usable, ""},
        {"the five among others", Build(more), Verdict::Usable, ""},
        {"no WriteNVMFile", Build(noWrite), Verdict::MissingExports,
         "does not export WriteNVMFile"},
        {"decorated names only", Build(decorated), Verdict::MissingExports,
         "does not export InitGBPMode, EndGBPMode, ReadNVMFile, WriteNVMFile and ClearNVMFile"},
        {"a 64-bit DLL", Build(x64), Verdict::SixtyFourBit,
         "is a 64-bit DLL: Velmoran needs a 32-bit (i386) one"},
        {"a 32-bit DLL for ARM", Build(arm), Verdict::OtherProcessor,
         "is not a DLL for 32-bit x86 (i386) processors"},
        {"a program, not a DLL", Build(program), Verdict::NotWindowsDll, "is not a Windows DLL"},
        {"a text file", Bytes{'G', 'B', 'P', '\n'}, Verdict::NotWindowsDll, "is not a Windows DLL"},
        {"an empty file", Bytes{}, Verdict::NotWindowsDll, "is not a Windows DLL"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const gbp_check::Finding finding = gbp_check::CheckLibrary(c.bytes);
        EXPECT_EQ(static_cast<int>(finding.verdict), static_cast<int>(c.verdict));
        EXPECT_EQ(gbp_check::Reason(finding), c.reason);
    }
}

// A file cut short anywhere, or with an offset that points past its end, is
// refused as no DLL: nothing is read beyond the bytes there are.
TEST(LibraryCheck, ADamagedFileIsNoDll) {
    const Bytes whole = Build(Image{});
    for (std::size_t size = 0; size < whole.size(); ++size) {
        const Bytes cut(whole.begin(), whole.begin() + static_cast<long>(size));
        EXPECT_EQ(static_cast<int>(gbp_check::CheckLibrary(cut).verdict),
                  static_cast<int>(Verdict::NotWindowsDll))
            << "cut at " << size << " bytes";
    }
    for (const std::size_t field : {std::size_t{0x3C}, std::size_t{0x40 + 24 + 96}}) {
        Bytes damaged = whole;
        Put(damaged, field, 0xFFFFFFF0u, 4);
        EXPECT_EQ(static_cast<int>(gbp_check::CheckLibrary(damaged).verdict),
                  static_cast<int>(Verdict::NotWindowsDll))
            << "offset at " << field << " pointing past the end";
    }
}

}  // namespace
