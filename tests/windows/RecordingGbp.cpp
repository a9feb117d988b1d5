// A phone library with the five exports that stands in for one we did not
// write, as a maker's would: built twice as GBP.dll, once __stdcall and once
// __cdecl (GBP_CALL set by the build), each under the plain names. It keeps
// the phone's entry in entry.sec beside the DLL and writes down every call
// with its arguments in calls.txt there, one line each:
//   InitGBPMode <port> | EndGBPMode | ClearNVMFile <first> <second>
//   ReadNVMFile <first> <second> <fourth> | WriteNVMFile <first> <second> <length>
// Service mode always opens; a missing entry.sec reads as a failure.
#include "gbp/include/GBP.h"

#include <algorithm>
#include <cstdio>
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

void Note(const std::string& line) {
    std::ofstream calls(Beside(L"calls.txt"), std::ios::app);
    calls << line << '\n';
}

}  // namespace

extern "C" {

GBP_API int32_t GBP_CALL InitGBPMode(uint8_t port) {
    Note("InitGBPMode " + std::to_string(port));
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
    return GBP_OK;
}

GBP_API int32_t GBP_CALL WriteNVMFile(uint8_t first, uint8_t second, uint8_t* data,
                                      int32_t length) {
    Note("WriteNVMFile " + std::to_string(first) + " " + std::to_string(second) + " " +
         std::to_string(length));
    std::ofstream entry(Beside(L"entry.sec"), std::ios::binary | std::ios::trunc);
    entry.write(reinterpret_cast<const char*>(data), length);
    return entry ? GBP_OK : GBP_REFUSED;
}
}
