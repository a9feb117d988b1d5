// bench_picture_memory: the Windows build's peak memory for a picture as the
// Picture dialog has it, one figure a process:
//
//   bench_picture_memory open|as-it-is <picture file>
//
// decode: the picture decoded at full size and nothing else, for what the
// system's decoder holds besides the pixels kept (the peak less them);
// open: the file opened and decoded as it is read (reduced where the format
// allows), turned upright, and its first preview made with the default
// settings; as-it-is: then "As it is" shown (the picture decoded again from
// the file at full size when it came reduced, held while the dialog is
// open): the steps of bench::OpenAndShow, which the Linux benchmark shares. Prints the working
// set before (base_kb), the peak working set at the end (peak_kb; the
// process's PeakWorkingSetSize, which Wine takes from Linux's VmHWM) and the
// picture's size in the file (width, height), as key=value lines for
// bench/windows/run.sh. Exits 1 when the picture cannot be opened.
#include "bench/support/PictureSteps.h"
#include "platform/PictureReader.h"

// psapi.h needs what windows.h declares.
// clang-format off
#include <windows.h>
#include <psapi.h>
// clang-format on

#include <cstdio>
#include <exception>
#include <string>

namespace {

struct Memory {
    SIZE_T now = 0;
    SIZE_T peak = 0;
};

Memory ProcessMemory() {
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof(counters);
    GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof(counters));
    return {counters.WorkingSetSize, counters.PeakWorkingSetSize};
}

std::string Utf8(const wchar_t* text) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size > 0 ? size - 1 : 0), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
    return out;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: bench_picture_memory open|as-it-is|decode <picture file>\n");
        return 2;
    }
    const std::string what = Utf8(argv[1]);
    const std::string file = Utf8(argv[2]);
    const Memory before = ProcessMemory();
    try {
        if (what == "decode") {
            // The decode alone, at full size: its peak less the pixels kept
            // is what the decoder holds.
            const TPictureSource source = OpenPictureFile(file);
            const TDecodedPicture decoded = DecodePicture(file, source, 0);
            std::printf("about=%s, %d x %d pixels\nlevel=0\n", file.c_str(), decoded.fileWidth,
                        decoded.fileHeight);
            const Memory after = ProcessMemory();
            std::printf("base_kb=%lu\npeak_kb=%lu\n", static_cast<unsigned long>(before.now / 1024),
                        static_cast<unsigned long>(after.peak / 1024));
            return 0;
        }
        const bench::PictureSteps steps = bench::OpenAndShow(file, what == "as-it-is");
        std::printf("about=%s\nlevel=%d\n", steps.about.c_str(), steps.levels[0]);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    const Memory after = ProcessMemory();
    std::printf("base_kb=%lu\npeak_kb=%lu\n", static_cast<unsigned long>(before.now / 1024),
                static_cast<unsigned long>(after.peak / 1024));
    return 0;
}
