/*
 * Loads and saves the store file's bytes whole. A load is refused when the stream fails or the
 * file is longer than the protocol's MaxFileLength. A save writes a sibling .tmp file and renames
 * it over the target, and removes the .tmp when either step fails.
 */
#include "emulator/StoreFile.h"

#include "gbp/protocol/Protocol.h"

#include <cstdio>
#include <fstream>
#include <iterator>

namespace emulator {

std::optional<std::vector<std::uint8_t>> LoadStoreFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> content(std::istreambuf_iterator<char>(in),
                                      std::istreambuf_iterator<char>{});
    // This tests bad() rather than !in, because reaching the end of the file is expected here and
    // only a read error is not.
    if (in.bad() || content.size() > gbp::proto::MaxFileLength) {
        return std::nullopt;
    }
    return content;
}

bool SaveStoreFile(const std::string& path, const std::vector<std::uint8_t>& content) {
    const std::string temp = path + ".tmp";
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(content.data()),
              static_cast<std::streamsize>(content.size()));
    // close() flushes, so the stream state is checked after it: a failed write or flush only shows
    // then.
    out.close();
    if (!out) {
        std::remove(temp.c_str());
        return false;
    }
    if (std::rename(temp.c_str(), path.c_str()) != 0) {
        std::remove(temp.c_str());
        return false;
    }
    return true;
}

}  // namespace emulator
