// bench_transfer: one Download (InitGBPMode, ReadNVMFile, EndGBPMode) or one
// Upload (InitGBPMode, ClearNVMFile, WriteNVMFile, EndGBPMode) of the
// 5565-byte entry 16-04 through GBP.dll on COM4, timed from the first call
// to the last one's return with the performance counter:
//
//   bench_transfer download <file>   writes what the phone gave to <file>
//   bench_transfer upload <file>     sends the 5565 bytes of <file>
//
// Prints "seconds=S". scripts/bench runs it once per transfer, with the phone
// emulator pacing the line, and reads the emulator's counts around each run.
// Exits 1 when a call fails or the file cannot be read or written.
#include "gbp/include/GBP.h"

#include <cstdint>
#include <cstdio>
#include <cwchar>
#include <vector>
#include <windows.h>

namespace {

constexpr std::size_t Size = 5565;

double Seconds(LARGE_INTEGER from, LARGE_INTEGER to) {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(to.QuadPart - from.QuadPart) /
           static_cast<double>(frequency.QuadPart);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 3 ||
        (std::wcscmp(argv[1], L"download") != 0 && std::wcscmp(argv[1], L"upload") != 0)) {
        std::fprintf(stderr, "usage: bench_transfer download|upload <file>\n");
        return 2;
    }
    const bool download = std::wcscmp(argv[1], L"download") == 0;
    std::vector<std::uint8_t> entry(Size, 0);
    if (!download) {
        FILE* in = _wfopen(argv[2], L"rb");
        const bool read = in != nullptr && std::fread(entry.data(), 1, Size, in) == Size;
        if (in != nullptr) {
            std::fclose(in);
        }
        if (!read) {
            std::fprintf(stderr, "bench_transfer: cannot read %zu bytes of the file\n", Size);
            return 1;
        }
    }
    bool ok = true;
    LARGE_INTEGER started;
    LARGE_INTEGER ended;
    QueryPerformanceCounter(&started);
    ok = InitGBPMode(4) == GBP_OK;
    if (download) {
        ok = ok && ReadNVMFile(16, 4, entry.data(), 0) == GBP_OK;
    } else {
        ok = ok && ClearNVMFile(16, 4) == GBP_OK;
        ok = ok && WriteNVMFile(16, 4, entry.data(), static_cast<std::int32_t>(Size)) == GBP_OK;
    }
    EndGBPMode();
    QueryPerformanceCounter(&ended);
    if (!ok) {
        std::fprintf(stderr, "bench_transfer: the transfer failed\n");
        return 1;
    }
    if (download) {
        FILE* out = _wfopen(argv[2], L"wb");
        const bool written = out != nullptr && std::fwrite(entry.data(), 1, Size, out) == Size;
        if (out != nullptr && std::fclose(out) != 0) {
            ok = false;
        }
        if (!written || !ok) {
            std::fprintf(stderr, "bench_transfer: cannot write the file\n");
            return 1;
        }
    }
    std::printf("seconds=%.6f\n", Seconds(started, ended));
    return 0;
}
