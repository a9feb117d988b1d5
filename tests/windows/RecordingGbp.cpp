// A phone library with the five exports that stands in for one we did not
// write, as a maker's would: built twice as GBP.dll, once __stdcall and once
// __cdecl (GBP_CALL set by the build), each under the plain names. It keeps
// the phone's entry in entry.sec beside the DLL and writes down every call
// with its arguments in calls.txt there, one line each:
//   InitGBPMode <port> | EndGBPMode | ClearNVMFile <first> <second>
//   ReadNVMFile <first> <second> <fourth> | WriteNVMFile <first> <second> <length>
// Service mode always opens; a missing entry.sec reads as a failure.
// Two settings from the environment make it a library that misbehaves as a
// real one may: RECORDING_GBP_PAUSE_MS, a phone that takes that long to answer
// each call; RECORDING_GBP_READ_BYTES, a read that writes that many bytes
// into the buffer it is given (the entry, then bytes of 0xEE), more than the
// entry's 5565 the program expects. Two more make it fail as a broken one
// does: RECORDING_GBP_CRASH=<function>, a crash inside that function;
// RECORDING_GBP_HANG=<function>, a function that never returns.
#include "gbp/include/GBP.h"

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include <windows.h>

namespace {

constexpr std::size_t EntrySize = 5565;

// The file `name` in the folder this DLL was loaded from.
std::filesystem::path Beside(const wchar_t* name) {
    HMODULE self = nullptr;
    GetModuleHandleExW(
        GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
        reinterpret_cast<LPCWSTR>(&Beside), &self);
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(self, path, MAX_PATH);
    return std::filesystem::path(path).parent_path() / name;
}

// A whole number from the environment, 0 when unset or not a number.
std::size_t Setting(const wchar_t* name) {
    wchar_t text[32] = {};
    const DWORD length = GetEnvironmentVariableW(name, text, 32);
    if (length == 0 || length >= 32) {
        return 0;
    }
    return static_cast<std::size_t>(std::wcstoul(text, nullptr, 10));
}

// The crash or the endless wait the environment asks of `function`.
void Misbehave(const wchar_t* function) {
    wchar_t text[32] = {};
    const DWORD length = GetEnvironmentVariableW(L"RECORDING_GBP_CRASH", text, 32);
    if (length > 0 && length < 32 && std::wcscmp(text, function) == 0) {
        volatile int* nowhere = nullptr;
        *nowhere = 1;
    }
    const DWORD hang = GetEnvironmentVariableW(L"RECORDING_GBP_HANG", text, 32);
    if (hang > 0 && hang < 32 && std::wcscmp(text, function) == 0) {
        Sleep(INFINITE);
    }
}

void Note(const std::string& line) {
    {
        std::ofstream calls(Beside(L"calls.txt"), std::ios::app);
        calls << line << '\n';
    }
    if (const std::size_t pause = Setting(L"RECORDING_GBP_PAUSE_MS"); pause > 0) {
        Sleep(static_cast<DWORD>(pause));
    }
}

}  // namespace

extern "C" {

GBP_API int32_t GBP_CALL InitGBPMode(uint8_t port) {
    Note("InitGBPMode " + std::to_string(port));
    Misbehave(L"InitGBPMode");
    return GBP_OK;
}

GBP_API void GBP_CALL EndGBPMode(void) {
    Note("EndGBPMode");
}

GBP_API int32_t GBP_CALL ClearNVMFile(uint8_t first, uint8_t second) {
    Note("ClearNVMFile " + std::to_string(first) + " " + std::to_string(second));
    std::ofstream entry(Beside(L"entry.sec"), std::ios::binary | std::ios::trunc);
    return entry ? GBP_OK : GBP_REFUSED;
}

GBP_API int32_t GBP_CALL ReadNVMFile(uint8_t first, uint8_t second, uint8_t* data, int32_t fourth) {
    Note("ReadNVMFile " + std::to_string(first) + " " + std::to_string(second) + " " +
         std::to_string(fourth));
    Misbehave(L"ReadNVMFile");
    std::ifstream entry(Beside(L"entry.sec"), std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(entry),
                                  std::istreambuf_iterator<char>()};
    if (!entry && !entry.eof()) {
        return GBP_NO_ANSWER;
    }
    if (bytes.empty()) {
        return GBP_REFUSED;
    }
    std::copy_n(bytes.begin(), std::min(bytes.size(), EntrySize), data);
    if (const std::size_t written = Setting(L"RECORDING_GBP_READ_BYTES"); written > EntrySize) {
        std::fill(data + EntrySize, data + written, 0xEE);
    }
    return GBP_OK;
}

// Built without it (RECORDING_GBP_WITHOUT_WRITE), the library lacks one of
// the five functions, as a wrong or damaged library may.
#ifndef RECORDING_GBP_WITHOUT_WRITE
GBP_API int32_t GBP_CALL WriteNVMFile(uint8_t first, uint8_t second, uint8_t* data,
                                      int32_t length) {
    Note("WriteNVMFile " + std::to_string(first) + " " + std::to_string(second) + " " +
         std::to_string(length));
    std::ofstream entry(Beside(L"entry.sec"), std::ios::binary | std::ios::trunc);
    entry.write(reinterpret_cast<const char*>(data), length);
    return entry ? GBP_OK : GBP_REFUSED;
}
#endif
}
