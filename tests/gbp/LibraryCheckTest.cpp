// The check a file must pass before the installer takes it as the phone
// library, over files laid out as a linker lays out a DLL: one section that
// holds the export table and the names.
#include "gbp/check/LibraryCheck.h"
#include "tests/gbp/LibraryImage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using gbp_check::Verdict;
using library_image::Build;
using library_image::Bytes;
using library_image::Image;
using library_image::Put;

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
         "does not export InitGBPMode, EndGBPMode, ClearNVMFile, ReadNVMFile and WriteNVMFile"},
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
