// What the small programs bound to a phone library share (the Windows one
// against GBP.dll, the Linux one against libGBP.so with a library hosted under
// Wine): a check that prints "ok: ..." or "FAILED: ..." and counts the
// failures, an entry read from a section file, a call's result in words.
#pragma once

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

}  // namespace library_client
