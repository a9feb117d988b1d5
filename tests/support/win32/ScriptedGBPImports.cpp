// The import entries through which a program bound to GBP.dll calls the five
// functions (what an import library would give it), pointing at the scripted
// library linked into the test program instead.
#include "gbp/include/GBP.h"

extern "C" {
// NOLINTBEGIN: the names are the linker's, as an import library defines them.
decltype(&InitGBPMode) __imp_InitGBPMode = &InitGBPMode;
decltype(&EndGBPMode) __imp_EndGBPMode = &EndGBPMode;
decltype(&ReadNVMFile) __imp_ReadNVMFile = &ReadNVMFile;
decltype(&WriteNVMFile) __imp_WriteNVMFile = &WriteNVMFile;
decltype(&ClearNVMFile) __imp_ClearNVMFile = &ClearNVMFile;
// NOLINTEND
}
