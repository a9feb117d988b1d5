// A Windows program bound to GBP.dll by its import library, as velmoran.exe
// is, for gbp_dll_end_to_end.sh (which starts the phone emulator and maps
// COM4 to it). Prints what it sees; exits 0 when every check held.
//   gbp_dll_client transfer <expected.sec> <upload.sec> <most ms>
//       InitGBPMode(4), ReadNVMFile(16, 4) must give expected.sec's bytes,
//       ClearNVMFile(16, 4), WriteNVMFile(16, 4) with upload.sec's bytes,
//       EndGBPMode; each result must be 1, and all of it take no longer than
//       the time given (a read that waits out its deadline shows there)
//   gbp_dll_client no-phone <most ms>
//       InitGBPMode(4) must fail (not 1) within the time given; then the file
//       calls must fail too, and EndGBPMode must be harmless
//   gbp_dll_client open-close
//       InitGBPMode(4) must give 1, then EndGBPMode
#include "gbp/include/GBP.h"
#include "tests/support/LibraryClient.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using library_client::Check;
using library_client::failures;
using library_client::Result;

void Transfer(const char* expectedPath, const char* uploadPath, long mostMs) {
    const std::vector<std::uint8_t> expected = library_client::ReadEntry(expectedPath);
    std::vector<std::uint8_t> upload = library_client::ReadEntry(uploadPath);
    const auto start = std::chrono::steady_clock::now();
    if (!library_client::TransferOnce(4, expected, upload)) {
        return;
    }
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - start)
                        .count();
    Check(ms <= mostMs, "the transfer took " + std::to_string(ms) + " ms (at most " +
                            std::to_string(mostMs) + ")");
}

void NoPhone(long mostMs) {
    const auto start = std::chrono::steady_clock::now();
    const std::int32_t opened = InitGBPMode(4);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - start)
                        .count();
    Check(opened != GBP_OK, Result("InitGBPMode(4)", opened) + " with no phone");
    Check(ms <= mostMs, "it returned after " + std::to_string(ms) + " ms (at most " +
                            std::to_string(mostMs) + ")");
    library_client::CallsFailWithoutSession("without a session");
}

void OpenClose() {
    const std::int32_t opened = InitGBPMode(4);
    Check(opened == GBP_OK, Result("InitGBPMode(4)", opened));
    EndGBPMode();
}

}  // namespace

int main(int argc, char* argv[]) {
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "transfer" && argc == 5) {
        Transfer(argv[2], argv[3], std::strtol(argv[4], nullptr, 10));
    } else if (command == "no-phone" && argc == 3) {
        NoPhone(std::strtol(argv[2], nullptr, 10));
    } else if (command == "open-close" && argc == 2) {
        OpenClose();
    } else {
        std::fprintf(
            stderr,
            "usage: %s transfer <expected.sec> <upload.sec> <most ms> | no-phone <most ms> | "
            "open-close\n",
            argv[0]);
        return 2;
    }
    return failures == 0 ? 0 : 1;
}
