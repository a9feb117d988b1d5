// bench_hosted_transfer: Download and Upload through libGBP.so with a Windows
// phone library named in its place (GBP_LIBRARY), which runs under Wine in
// the library host; bench/windows/run.sh runs it inside a Wine session
// against the paced phone emulator on COM4. A program to run by hand, not a
// test.
//   bench_hosted_transfer start
//       one InitGBPMode(4) and EndGBPMode, the first of the process: the
//       host's start (and Wine's folder, when it is new); prints
//       "seconds=<InitGBPMode's time>"
//   bench_hosted_transfer prepared <seconds>
//       as the program does with a library set up: GBPPrepare when its window
//       is up, then, <seconds> later (the user's first click), the first
//       InitGBPMode(4) and EndGBPMode; prints "seconds=<InitGBPMode's time>",
//       the wait the user sees
//   bench_hosted_transfer transfers <entry.sec> <runs>
//       one InitGBPMode and EndGBPMode to start the host, then <runs>
//       Downloads and Uploads alternating, each timed from its first call to
//       its last one's return; each Download must bring what the phone holds
//       (entry.sec, then each Upload's bytes: the entry with one more byte
//       changed); prints "download <seconds>" and "upload <seconds>" lines
#include "gbp/include/GBP.h"
#include "gbp/include/GBPStatus.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t EntrySize = 5565;
constexpr std::uint8_t Port = 4;

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

int Start(double openSeconds = -1) {
    if (openSeconds >= 0) {
        GBPPrepare();
        std::this_thread::sleep_for(std::chrono::duration<double>(openSeconds));
    }
    const auto start = Clock::now();
    const std::int32_t opened = InitGBPMode(Port);
    const double seconds = SecondsSince(start);
    EndGBPMode();
    if (opened != GBP_OK) {
        std::fprintf(stderr, "InitGBPMode returned %d\n", opened);
        return 1;
    }
    std::printf("seconds=%.4f\n", seconds);
    return 0;
}

int Transfers(const char* entryPath, int runs) {
    std::ifstream in(entryPath, std::ios::binary);
    std::vector<std::uint8_t> phone{std::istreambuf_iterator<char>(in),
                                    std::istreambuf_iterator<char>()};
    if (phone.size() != EntrySize) {
        std::fprintf(stderr, "cannot read %zu bytes from %s\n", EntrySize, entryPath);
        return 2;
    }
    if (InitGBPMode(Port) != GBP_OK) {
        std::fprintf(stderr, "the host did not start\n");
        return 1;
    }
    EndGBPMode();
    for (int r = 1; r <= runs; ++r) {
        std::vector<std::uint8_t> got(EntrySize, 0);
        auto start = Clock::now();
        bool ok = InitGBPMode(Port) == GBP_OK && ReadNVMFile(16, 4, got.data(), 0) == GBP_OK;
        EndGBPMode();
        double seconds = SecondsSince(start);
        if (!ok || got != phone) {
            std::fprintf(stderr, "Download %d failed or brought wrong bytes\n", r);
            return 1;
        }
        std::printf("download %.4f\n", seconds);
        // A changed byte each time, as a user's edit would be.
        phone[12 + static_cast<std::size_t>(r)] ^= 0xFF;
        start = Clock::now();
        ok = InitGBPMode(Port) == GBP_OK && ClearNVMFile(16, 4) == GBP_OK &&
             WriteNVMFile(16, 4, phone.data(), static_cast<std::int32_t>(phone.size())) == GBP_OK;
        EndGBPMode();
        seconds = SecondsSince(start);
        if (!ok) {
            std::fprintf(stderr, "Upload %d failed\n", r);
            return 1;
        }
        std::printf("upload %.4f\n", seconds);
        std::fflush(stdout);
    }
    // The last Upload too.
    std::vector<std::uint8_t> got(EntrySize, 0);
    const bool ok = InitGBPMode(Port) == GBP_OK && ReadNVMFile(16, 4, got.data(), 0) == GBP_OK;
    EndGBPMode();
    if (!ok || got != phone) {
        std::fprintf(stderr, "the phone does not hold the last Upload\n");
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "start" && argc == 2) {
        return Start();
    }
    if (command == "prepared" && argc == 3) {
        return Start(std::atof(argv[2]));
    }
    if (command == "transfers" && argc == 4) {
        return Transfers(argv[2], std::atoi(argv[3]));
    }
    std::fprintf(stderr, "usage: %s start | prepared <seconds> | transfers <entry.sec> <runs>\n",
                 argv[0]);
    return 2;
}
