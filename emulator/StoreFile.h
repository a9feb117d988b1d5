// The file that holds NVM file 16-04 outside the emulator: --sec to start
// with, --store to keep what the peer wrote.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace emulator {

// The file's bytes; nullopt when it cannot be read or is longer than an NVM
// file may be.
std::optional<std::vector<std::uint8_t>> LoadStoreFile(const std::string& path);

// Writes `content` to path.tmp, then renames it to `path`, so the file is
// always whole. False when either step fails.
bool SaveStoreFile(const std::string& path, const std::vector<std::uint8_t>& content);

}  // namespace emulator
