// The 32-bit Windows call helper that the phone library's five functions go
// through: whatever the caller's stack, the function it calls finds the stack
// aligned to 16 bytes at its call, as code built for aligned stacks (SSE
// locals, a maker's library built that way) takes for granted; and the stack
// pointer comes back as it was whichever convention the function uses.
#include "phone/GBPCtrl.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// How far the stack pointer was from a multiple of 16 at the call into the
// function that asks: the return address lies 4 bytes above the saved frame
// pointer, and the stack pointer at the call 4 bytes above that.
std::uint32_t CallAlignment(const void* frame) {
    return static_cast<std::uint32_t>((reinterpret_cast<std::uintptr_t>(frame) + 8) % 16);
}

// Each returns the alignment at its call; the arguments only take room.
template <typename... Words>
__attribute__((noinline)) std::int32_t __stdcall StdcallAlignment(Words... /*words*/) {
    return static_cast<std::int32_t>(CallAlignment(__builtin_frame_address(0)));
}
template <typename... Words>
__attribute__((noinline)) std::int32_t __cdecl CdeclAlignment(Words... /*words*/) {
    return static_cast<std::int32_t>(CallAlignment(__builtin_frame_address(0)));
}

TEST(CallKeepingStack, AlignsTheStackForFunctionsOfEitherConvention) {
    struct Case {
        std::string name;
        const void* function;
        std::uint32_t count;
    };
    const std::vector<Case> cases = {
        {"__stdcall, no argument", reinterpret_cast<const void*>(&StdcallAlignment<>), 0},
        {"__stdcall, 1 argument", reinterpret_cast<const void*>(&StdcallAlignment<std::uint32_t>),
         1},
        {"__stdcall, 2 arguments",
         reinterpret_cast<const void*>(&StdcallAlignment<std::uint32_t, std::uint32_t>), 2},
        {"__stdcall, 4 arguments",
         reinterpret_cast<const void*>(
             &StdcallAlignment<std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t>),
         4},
        {"__cdecl, no argument", reinterpret_cast<const void*>(&CdeclAlignment<>), 0},
        {"__cdecl, 1 argument", reinterpret_cast<const void*>(&CdeclAlignment<std::uint32_t>), 1},
        {"__cdecl, 2 arguments",
         reinterpret_cast<const void*>(&CdeclAlignment<std::uint32_t, std::uint32_t>), 2},
        {"__cdecl, 4 arguments",
         reinterpret_cast<const void*>(
             &CdeclAlignment<std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t>),
         4},
    };
    const std::uint32_t words[] = {1, 2, 3, 4};
    for (const Case& c : cases) {
        EXPECT_EQ(VelmoranCallKeepingStack(c.function, words, c.count), 0)
            << c.name << ": the stack pointer was that many bytes past a multiple of 16";
    }
}

}  // namespace
