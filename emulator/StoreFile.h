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
// always whole: on a full disk it keeps what it held. False when either step
// fails; path.tmp is gone then.
bool SaveStoreFile(const std::string& path, const std::vector<std::uint8_t>& content);

}  // namespace emulator
