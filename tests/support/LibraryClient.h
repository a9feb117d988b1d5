// What the small programs bound to a phone library share (the Windows one
// against GBP.dll, the Linux one against libGBP.so with a library hosted under
// Wine): a check that prints "ok: ..." or "FAILED: ..." and counts the
// failures, an entry read from a section file, a call's result in words, and
// one whole transfer.
#pragma once

#include "gbp/include/GBP.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace library_client {

inline constexpr std::size_t EntrySize = 5565;

// The checks that failed so far; the program's exit status follows it.
inline int failures = 0;

inline void Check(bool ok, const std::string& what) {
    std::printf("%s: %s\n", ok ? "ok" : "FAILED", what.c_str());
    std::fflush(stdout);
    if (!ok) {
        ++failures;
    }
}

// The section file's 5565 bytes; ends the program (status 2) when it has not
// exactly those.
inline std::vector<std::uint8_t> ReadEntry(const char* path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
    if (!in.is_open() || bytes.size() != EntrySize) {
        std::fprintf(stderr, "cannot read %zu bytes from %s\n", EntrySize, path);
        std::exit(2);
    }
    return bytes;
}

inline std::string Result(const std::string& call, std::int32_t result) {
    return call + " returned " + std::to_string(result);
}

// After an InitGBPMode that failed (`after` says which, for the output): the
// file calls fail too and leave the caller's buffer as it was, and
// EndGBPMode returns.
inline void CallsFailWithoutSession(const std::string& after) {
    std::vector<std::uint8_t> buffer(EntrySize, 0xAB);
    const std::int32_t read = ReadNVMFile(16, 4, buffer.data(), 0);
    Check(read != GBP_OK, Result("ReadNVMFile " + after, read));
    Check(buffer == std::vector<std::uint8_t>(EntrySize, 0xAB), "the buffer is untouched");
    const std::int32_t cleared = ClearNVMFile(16, 4);
    Check(cleared != GBP_OK, Result("ClearNVMFile " + after, cleared));
    EndGBPMode();
    Check(true, "EndGBPMode " + after + " returned");
}

// One Download and Upload on COM `port`, each call checked: InitGBPMode,
// ReadNVMFile(16, 4) must give `expected`, ClearNVMFile, WriteNVMFile with
// `upload`, EndGBPMode. False when InitGBPMode failed (nothing else called).
inline bool TransferOnce(std::uint8_t port, const std::vector<std::uint8_t>& expected,
                         std::vector<std::uint8_t>& upload) {
    const std::int32_t opened = InitGBPMode(port);
    Check(opened == GBP_OK, Result("InitGBPMode(" + std::to_string(port) + ")", opened));
    if (opened != GBP_OK) {
        return false;
    }
    std::vector<std::uint8_t> buffer(EntrySize, 0);
    const std::int32_t read = ReadNVMFile(16, 4, buffer.data(), 0);
    Check(read == GBP_OK, Result("ReadNVMFile(16, 4, buffer, 0)", read));
    std::size_t first = 0;
    while (first < EntrySize && buffer[first] == expected[first]) {
        ++first;
    }
    Check(first == EntrySize,
          first == EntrySize
              ? "the buffer holds the phone's entry"
              : "the buffer differs from the phone's entry at byte " + std::to_string(first));
    const std::int32_t cleared = ClearNVMFile(16, 4);
    Check(cleared == GBP_OK, Result("ClearNVMFile(16, 4)", cleared));
    const std::int32_t written =
        WriteNVMFile(16, 4, upload.data(), static_cast<std::int32_t>(upload.size()));
    Check(written == GBP_OK, Result("WriteNVMFile(16, 4, buffer, 5565)", written));
    EndGBPMode();
    return true;
}

}  // namespace library_client
