// The phone library loaded when it is first needed. The program links this
// stand-in in the library's place (velmoran_link_phone_library): it has the
// library's exports (GBP.h, and GBPStatus.h's optional three) and loads the
// library it stands for on the first call that needs it, InitGBPMode or
// GBPPrepare, then forwards every call to it unchanged. The program's start
// thus neither maps the library nor binds its symbols before the first
// frame.
//
// The library is looked for as the system's loader looks for a library the
// program is linked with: by its file name, through LD_LIBRARY_PATH and then
// the program's RUNPATH (the loader goes by the RUNPATH of the object that
// calls it, the program here), so another library with the same five exports still
// takes its place. The five exports must all be there, as they must for a
// program linked with the library; the optional three may be missing.
#include "gbp/include/GBP.h"
#include "gbp/include/GBPStatus.h"

#include <dlfcn.h>
#include <stdexcept>
#include <string>

#ifndef VELMORAN_PHONE_LIBRARY_FILE
#error "VELMORAN_PHONE_LIBRARY_FILE names the phone library's file"
#endif

namespace {

struct Library {
    decltype(&::InitGBPMode) initGBPMode = nullptr;
    decltype(&::EndGBPMode) endGBPMode = nullptr;
    decltype(&::ClearNVMFile) clearNVMFile = nullptr;
    decltype(&::ReadNVMFile) readNVMFile = nullptr;
    decltype(&::WriteNVMFile) writeNVMFile = nullptr;
    decltype(&::GBPSetStatusCallback) setStatusCallback = nullptr;
    decltype(&::GBPPrepare) prepare = nullptr;
    decltype(&::GBPStop) stop = nullptr;
};

// The library once loaded; null until then. Every call comes from the
// program's main thread.
const Library* loaded = nullptr;
// The callback the program set before the library was loaded, handed to it
// once it is.
GBPStatusCallback pendingCallback = nullptr;

template <typename Function>
void Find(void* handle, const char* name, Function& function, bool required) {
    // dlsym hands back a data pointer; converting it to the function's
    // pointer is what POSIX documents for it.
    function = reinterpret_cast<Function>(dlsym(handle, name));
    if (function == nullptr && required) {
        const char* why = dlerror();
        throw std::runtime_error(std::string("Error while loading shared libraries: ") +
                                 (why != nullptr ? why : name));
    }
}

// Loads the library on the first call, or throws with the loader's words
// (those the system's loader would have said at the program's start).
const Library& Load() {
    if (loaded != nullptr) {
        return *loaded;
    }
    // dlmopen into the program's own namespace is dlopen, but is not taken
    // over by AddressSanitizer's runtime, whose dlopen would call the real
    // one itself and so search its own RUNPATH instead of the program's.
    void* handle = dlmopen(LM_ID_BASE, VELMORAN_PHONE_LIBRARY_FILE, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* why = dlerror();
        throw std::runtime_error(std::string("Error while loading shared libraries: ") +
                                 (why != nullptr ? why : VELMORAN_PHONE_LIBRARY_FILE));
    }
    static Library library;
    try {
        Find(handle, "InitGBPMode", library.initGBPMode, true);
        Find(handle, "EndGBPMode", library.endGBPMode, true);
        Find(handle, "ClearNVMFile", library.clearNVMFile, true);
        Find(handle, "ReadNVMFile", library.readNVMFile, true);
        Find(handle, "WriteNVMFile", library.writeNVMFile, true);
        Find(handle, "GBPSetStatusCallback", library.setStatusCallback, false);
        Find(handle, "GBPPrepare", library.prepare, false);
        Find(handle, "GBPStop", library.stop, false);
    } catch (...) {
        library = Library();
        dlclose(handle);
        throw;
    }
    loaded = &library;
    if (pendingCallback != nullptr && library.setStatusCallback != nullptr) {
        library.setStatusCallback(pendingCallback);
    }
    return library;
}

}  // namespace

extern "C" {

int32_t InitGBPMode(uint8_t port) {
    return Load().initGBPMode(port);
}

void EndGBPMode(void) {
    Load().endGBPMode();
}

int32_t ClearNVMFile(uint8_t first, uint8_t second) {
    return Load().clearNVMFile(first, second);
}

int32_t ReadNVMFile(uint8_t first, uint8_t second, uint8_t* data, int32_t fourth) {
    return Load().readNVMFile(first, second, data, fourth);
}

int32_t WriteNVMFile(uint8_t first, uint8_t second, uint8_t* data, int32_t length) {
    return Load().writeNVMFile(first, second, data, length);
}

// Kept until the library is loaded, which takes it then; passed on at once
// when it is.
void GBPSetStatusCallback(GBPStatusCallback callback) {
    pendingCallback = callback;
    if (loaded != nullptr && loaded->setStatusCallback != nullptr) {
        loaded->setStatusCallback(callback);
    }
}

// Loads the library (it is about to be needed) and lets it prepare. A
// library that cannot be loaded is left to the first Download or Upload to
// report: nothing asked for it yet.
void GBPPrepare(void) {
    try {
        if (const Library& library = Load(); library.prepare != nullptr) {
            library.prepare();
        }
    } catch (const std::runtime_error&) {
    }
}

// Nothing to stop in a library not loaded.
void GBPStop(void) {
    if (loaded != nullptr && loaded->stop != nullptr) {
        loaded->stop();
    }
}

}  // extern "C"
