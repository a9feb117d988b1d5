// Binding of the phone library. TGBPCtrl forwards each call unchanged to the
// library export of the same name and returns its result unchanged; it holds
// no state (the library keeps the connection). The five exports are bound
// by name when the program is loaded; the Linux program is linked with a
// stand-in for them that loads libGBP.so at the first InitGBPMode or
// Prepare (LibraryOnDemand.cpp).
//
// On 32-bit Windows nobody can tell whether a phone library pops its own
// arguments (__stdcall, as ours does) or leaves that to the caller (__cdecl),
// so every call goes through VelmoranCallKeepingStack (gbp/call/win32/), which
// puts the stack pointer back as it was whichever the library did. Elsewhere
// there is one convention and the call is a plain one.
#pragma once

#include "gbp/include/GBP.h"
#include "gbp/include/GBPStatus.h"

#include <cstdint>

// The exports of GBPStatus.h are optional: weak references, null when the
// library the program was given has none.
#if !defined(_WIN32)
extern "C" __attribute__((weak)) void GBPSetStatusCallback(GBPStatusCallback callback);
extern "C" __attribute__((weak)) void GBPPrepare(void);
extern "C" __attribute__((weak)) void GBPStop(void);
#endif

#if defined(_WIN32) && defined(__i386__)
#define VELMORAN_GBP_EITHER_CONVENTION 1
#include "gbp/call/win32/CallKeepingStack.h"
#endif

class TGBPCtrl {
public:
    std::int32_t InitGBPMode(std::uint8_t port) { return Call(&::InitGBPMode, port); }
    void EndGBPMode() { Call(&::EndGBPMode); }
    std::int32_t ClearNVMFile(std::uint8_t first, std::uint8_t second) {
        return Call(&::ClearNVMFile, first, second);
    }
    std::int32_t ReadNVMFile(std::uint8_t first, std::uint8_t second, std::uint8_t* data,
                             std::int32_t fourth) {
        return Call(&::ReadNVMFile, first, second, data, fourth);
    }
    std::int32_t WriteNVMFile(std::uint8_t first, std::uint8_t second, std::uint8_t* data,
                              std::int32_t length) {
        return Call(&::WriteNVMFile, first, second, data, length);
    }
    // Lets the library tell of a long step inside a call, when it can (our
    // libGBP.so); a library without GBPSetStatusCallback, and every library on
    // Windows, goes without.
    void SetStatusCallback(GBPStatusCallback callback) {
#if !defined(_WIN32)
        if (&::GBPSetStatusCallback != nullptr) {
            ::GBPSetStatusCallback(callback);
        }
#else
        (void)callback;
#endif
    }
    // Lets the library make ready in the background what the first
    // InitGBPMode needs, when it can (our libGBP.so with a Windows phone
    // library named); elsewhere nothing.
    void Prepare() {
#if !defined(_WIN32)
        if (&::GBPPrepare != nullptr) {
            ::GBPPrepare();
        }
#endif
    }
    // Lets the library give up at once what it prepares or waits for (the
    // program is ending), when it can; elsewhere nothing.
    void Stop() {
#if !defined(_WIN32)
        if (&::GBPStop != nullptr) {
            ::GBPStop();
        }
#endif
    }

private:
#if defined(VELMORAN_GBP_EITHER_CONVENTION)
    // Each argument takes one 32-bit stack slot, as both conventions pass it.
    static std::uint32_t StackWord(std::uint8_t value) {
        return value;
    }
    static std::uint32_t StackWord(std::int32_t value) {
        return static_cast<std::uint32_t>(value);
    }
    static std::uint32_t StackWord(std::uint8_t* value) {
        return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(value));
    }

    template <typename Function, typename... Arguments>
    static std::int32_t Call(Function* function, Arguments... arguments) {
        const std::uint32_t words[] = {StackWord(arguments)..., 0};
        return VelmoranCallKeepingStack(reinterpret_cast<const void*>(function), words,
                                        sizeof...(Arguments));
    }
#else
    template <typename Result, typename... Parameters, typename... Arguments>
    static Result Call(Result(GBP_CALL* function)(Parameters...), Arguments... arguments) {
        return function(arguments...);
    }
#endif
};

// The program-wide instance.
extern TGBPCtrl GBP;
