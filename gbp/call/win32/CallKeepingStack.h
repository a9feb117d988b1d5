// The call helper of 32-bit Windows (CallKeepingStack.S), through which
// TGBPCtrl (phone/) and the library host (gbp/host/) call a phone library: on
// 32-bit Windows nobody can tell whether a library pops its own arguments
// (__stdcall) or leaves that to the caller (__cdecl), and the helper puts the
// stack pointer back as it was whichever the library did. Built, and to be
// included, only for 32-bit Windows.
#pragma once

#include <cstdint>

// Pushes `count` 32-bit words (words[0] the first argument) on a 16-byte
// aligned stack, calls `function`, and restores the stack pointer from its
// own frame afterwards; returns what the function left in EAX.
extern "C" std::int32_t VelmoranCallKeepingStack(const void* function, const std::uint32_t* words,
                                                 std::uint32_t count);
