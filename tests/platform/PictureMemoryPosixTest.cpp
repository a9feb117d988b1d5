// Where memory truly runs out while a picture within the bounds is decoded,
// the reader says so, naming the picture and its size, instead of calling it
// damaged or ending the program. The address space of a child process is
// held to a little more than it uses (setrlimit), below what the picture of
// 100 megapixels needs at 8 bits (400 MB).
#include "platform/PictureReader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool AddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool AddressSanitizer = true;
#else
constexpr bool AddressSanitizer = false;
#endif
#else
constexpr bool AddressSanitizer = false;
#endif

long VmSizeKb() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("VmSize:", 0) == 0) {
            return std::stol(line.substr(7));
        }
    }
    return -1;
}

// In the child: the address space held to 150 MB more than it holds, then
// the picture decoded. Exits 0 when the decoder refused it with the text
// expected, and says what happened on standard error.
[[noreturn]] void DecodeWithLittleRoom(const std::vector<std::uint8_t>& bytes,
                                       const std::string& expected) {
    const auto room = static_cast<rlim_t>(VmSizeKb() + 150 * 1024) * 1024;
    rlimit limit{};
    limit.rlim_cur = room;
    limit.rlim_max = room;
    if (setrlimit(RLIMIT_AS, &limit) != 0) {
        std::fprintf(stderr, "setrlimit failed\n");
        std::exit(2);
    }
    try {
        DecodePicture("big.png", bytes, 0);
        std::fprintf(stderr, "decoded\n");
        std::exit(3);
    } catch (const std::runtime_error& error) {
        std::fprintf(stderr, "%s\n", error.what());
        std::exit(error.what() == expected ? 0 : 4);
    }
}

TEST(PictureMemory, RunningOutOfMemoryIsSaidSo) {
    if (AddressSanitizer) {
        GTEST_SKIP() << "AddressSanitizer reserves terabytes of address space: no limit fits";
    }
    const std::string file = std::string(VELMORAN_TEST_PICTURES) + "/mp-10000x10000-rgba16.png";
    std::ifstream in(file, std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    ASSERT_FALSE(bytes.empty()) << file;
    const std::string expected = PictureOutOfMemoryText("big.png", 10000, 10000);
    EXPECT_EXIT(DecodeWithLittleRoom(bytes, expected), ::testing::ExitedWithCode(0), "");
}

}  // namespace
