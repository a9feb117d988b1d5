// The names under which a phone library exports the five functions of GBP.h,
// in GBP.h's order: the one list that the library host (which looks them up
// in the library it loads), the check of a library's file and libGBP.so's
// hosted library go by. C++ only; GBP.h itself stays a C header.
#pragma once

#include <array>

namespace gbp_exports {

inline constexpr std::array<const char*, 5> Names = {"InitGBPMode", "EndGBPMode", "ClearNVMFile",
                                                     "ReadNVMFile", "WriteNVMFile"};

}  // namespace gbp_exports
