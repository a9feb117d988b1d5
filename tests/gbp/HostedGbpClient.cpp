// A Linux program bound to libGBP.so, as velmoran is, for the tests of a
// Windows phone library hosted under Wine (tests/windows/hosted_gbp_end_to_end.sh,
// which names the library with GBP_LIBRARY). Prints what it sees; exits 0
// when every check held. <port> is the COM port, 1..6.
//   hosted_gbp_client transfer <port> <expected.sec> <upload.sec> <times>
//       <times> transfers in a row: InitGBPMode, ReadNVMFile(16, 4) gives
//       expected.sec's bytes (after the first, upload.sec's), ClearNVMFile,
//       WriteNVMFile with upload.sec's bytes, EndGBPMode, each giving 1;
//       prints each transfer's time
//   hosted_gbp_client init-fails <port>
//       InitGBPMode fails; the other calls fail without a session, and leave
//       the buffer as it was
//   hosted_gbp_client read-fails <port>
//       InitGBPMode gives 1, ReadNVMFile fails; then InitGBPMode gives 1
//       again (a new host) and ClearNVMFile gives 1
//   hosted_gbp_client open-close <port>
//       InitGBPMode gives 1, then EndGBPMode
// Before it ends it prints its child processes ("children: <pid>..."), so
// the test can see that the host ends with it.
#include "gbp/include/GBP.h"
#include "tests/support/LibraryClient.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using library_client::Check;
using library_client::EntrySize;
using library_client::failures;
using library_client::Result;

long long MsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 start)
        .count();
}

void Transfer(std::uint8_t port, const char* expectedPath, const char* uploadPath, int times) {
    std::vector<std::uint8_t> expected = library_client::ReadEntry(expectedPath);
    std::vector<std::uint8_t> upload = library_client::ReadEntry(uploadPath);
    for (int i = 1; i <= times; ++i) {
        const auto start = std::chrono::steady_clock::now();
        if (!library_client::TransferOnce(port, expected, upload)) {
            return;
        }
        std::printf("transfer %d took %lld ms\n", i, MsSince(start));
        // The phone now holds what was written.
        expected = upload;
    }
}

void InitFails(std::uint8_t port) {
    const std::int32_t opened = InitGBPMode(port);
    Check(opened != GBP_OK, Result("InitGBPMode", opened));
    library_client::CallsFailWithoutSession("after the failed InitGBPMode");
}

void ReadFails(std::uint8_t port) {
    const std::int32_t opened = InitGBPMode(port);
    Check(opened == GBP_OK, Result("InitGBPMode", opened));
    std::vector<std::uint8_t> buffer(EntrySize, 0xAB);
    const auto start = std::chrono::steady_clock::now();
    const std::int32_t read = ReadNVMFile(16, 4, buffer.data(), 0);
    Check(read != GBP_OK,
          Result("ReadNVMFile", read) + " after " + std::to_string(MsSince(start)) + " ms");
    Check(buffer == std::vector<std::uint8_t>(EntrySize, 0xAB), "the buffer is untouched");
    const std::int32_t cleared = ClearNVMFile(16, 4);
    Check(cleared == GBP_NOT_OPEN, Result("ClearNVMFile with the host gone", cleared));
    const std::int32_t again = InitGBPMode(port);
    Check(again == GBP_OK, Result("InitGBPMode with a new host", again));
    const std::int32_t clearedAgain = ClearNVMFile(16, 4);
    Check(clearedAgain == GBP_OK, Result("ClearNVMFile with the new host", clearedAgain));
    EndGBPMode();
}

// This process's children, from /proc.
std::string Children() {
    std::string out;
    const std::string parent = std::to_string(getpid());
    DIR* proc = opendir("/proc");
    if (proc == nullptr) {
        return out;
    }
    while (const dirent* entry = readdir(proc)) {
        const std::string pid = entry->d_name;
        if (pid.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        std::ifstream status("/proc/" + pid + "/status");
        std::string line;
        while (std::getline(status, line)) {
            if (line.rfind("PPid:", 0) == 0) {
                if (line.substr(line.find_first_not_of(" \t", 5)) == parent) {
                    out += " " + pid;
                }
                break;
            }
        }
    }
    closedir(proc);
    return out;
}

}  // namespace

int main(int argc, char* argv[]) {
    const std::string command = argc > 2 ? argv[1] : "";
    const auto port = static_cast<std::uint8_t>(argc > 2 ? std::atoi(argv[2]) : 0);
    if (command == "transfer" && argc == 6) {
        Transfer(port, argv[3], argv[4], std::atoi(argv[5]));
    } else if (command == "init-fails" && argc == 3) {
        InitFails(port);
    } else if (command == "read-fails" && argc == 3) {
        ReadFails(port);
    } else if (command == "open-close" && argc == 3) {
        const std::int32_t opened = InitGBPMode(port);
        Check(opened == GBP_OK, Result("InitGBPMode", opened));
        EndGBPMode();
    } else {
        std::fprintf(stderr,
                     "usage: %s transfer <port> <expected.sec> <upload.sec> <times> | "
                     "init-fails <port> | read-fails <port> | open-close <port>\n",
                     argv[0]);
        return 2;
    }
    std::printf("children:%s\n", Children().c_str());
    return failures == 0 ? 0 : 1;
}
