// Whether a file can serve the Windows program as its phone library: a 32-bit
// x86 (i386) Windows DLL that exports the five functions under their plain
// names (InitGBPMode, not _InitGBPMode@4). A library that fails this cannot be
// loaded by the program (64-bit, not a DLL), or lets it start and ends it at
// the first call of a missing function, so the installer checks a library
// before it installs one. Reads the file's bytes as the Portable Executable
// format lays them out; runs no code of the file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace gbp_check {

enum class Verdict {
    Usable,
    NotWindowsDll,   // not a Portable Executable file, or one that is not a DLL, or damaged
    SixtyFourBit,    // a DLL for x64 (or another 64-bit processor)
    OtherProcessor,  // a 32-bit DLL for a processor other than x86
    MissingExports,  // an i386 DLL without one or more of the five functions
};

struct Finding {
    Verdict verdict = Verdict::NotWindowsDll;
    // For MissingExports: the functions it lacks, in the order of GBP.h.
    std::vector<std::string> missing;
};

// The five functions a phone library exports, in the order of GBP.h.
const std::vector<std::string>& PhoneLibraryExports();

// Checks the bytes of a file.
Finding CheckLibrary(const std::vector<std::uint8_t>& bytes);

// What is wrong, to follow "The phone library <file> ", without a full stop;
// empty for a usable library. For example "is a 64-bit DLL: Velmoran needs a
// 32-bit (i386) one" or "does not export WriteNVMFile".
std::string Reason(const Finding& finding);

}  // namespace gbp_check
