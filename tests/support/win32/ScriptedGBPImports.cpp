// The import entries through which a program bound to GBP.dll calls the five
// functions (what an import library would give it), pointing at the scripted
// library linked into the test program instead. Their names are the
// linker's: __imp_InitGBPMode on 64-bit Windows; on 32-bit Windows, where C
// names take a leading underscore and __stdcall ones the size of their
// arguments, __imp__InitGBPMode@4.
#include "gbp/include/GBP.h"

#if defined(__i386__)
#define VELMORAN_IMPORT_ENTRY(name, bytes) \
    decltype(&name) ImportOf##name __asm__("__imp__" #name "@" #bytes) = &name
#else
#define VELMORAN_IMPORT_ENTRY(name, bytes) \
    decltype(&name) ImportOf##name __asm__("__imp_" #name) = &name
#endif

extern "C" {
VELMORAN_IMPORT_ENTRY(InitGBPMode, 4);
VELMORAN_IMPORT_ENTRY(EndGBPMode, 0);
VELMORAN_IMPORT_ENTRY(ClearNVMFile, 8);
VELMORAN_IMPORT_ENTRY(ReadNVMFile, 16);
VELMORAN_IMPORT_ENTRY(WriteNVMFile, 16);
}
