// Bitmap files that POSIX permissions or file types keep from being read:
// a file the reading user may only read or may not read, a named pipe and a
// device. Linux only; the decoder's cases are in BitmapReadTest.cpp.
#include "platform/BitmapFile.h"
#include "tests/support/BmpBytes.h"
#include "tests/support/Errors.h"
#include "tests/support/FileTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using filetest::WriteFile;

constexpr std::uint32_t R = 0xFF0000, G = 0x00FF00, B = 0x0000FF, W = 0xFFFFFF;

class BitmapReadPosix : public ::testing::Test {
protected:
    // The scratch folder, open to the unprivileged user.
    void OpenToEveryone() { ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0); }
    filetest::TempFolder dir;
};

// Read by a user whom permission bits stop (root opens anything): a file that
// user may only read loads.
TEST_F(BitmapReadPosix, ReadOnlyFileLoads) {
    SKIP_UNLESS_AVAILABLE(filetest::UnprivilegedUserLack());
    OpenToEveryone();
    const std::string name = dir / "readonly.bmp";
    WriteFile(name, Build(Pal8Spec()));
    ASSERT_EQ(::chmod(name.c_str(), 0444), 0);
    const filetest::ChildResult r = filetest::RunInChild([&] {
        filetest::BecomeUnprivileged();
        return Hex(Pixels(ReadBitmapFile(name)));
    });
    EXPECT_EQ(r.output, Hex({W, B, G, R, R, G, B, W}));
}

// A file the user may not read, read by a user whom permission bits stop.
TEST_F(BitmapReadPosix, UnreadableFileNamesTheFile) {
    SKIP_UNLESS_AVAILABLE(filetest::UnprivilegedUserLack());
    OpenToEveryone();
    const std::string locked = dir / "locked.bmp";
    WriteFile(locked, Build(Pal8Spec()));
    ASSERT_EQ(::chmod(locked.c_str(), 0200), 0);
    const filetest::ChildResult r = filetest::RunInChild([&] {
        filetest::BecomeUnprivileged();
        return ErrorMessage([&] { ReadBitmapFile(locked); });
    });
    EXPECT_EQ(r.output, "Cannot open file " + locked);
}

// A named pipe, a device or a link to one is not opened at all: a pipe
// without a writer would hold the window in open(), a device reads forever.
TEST_F(BitmapReadPosix, WhatIsNoRegularFileCannotBeOpened) {
    const std::string pipe = dir / "pipe.bmp";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
    const std::string random = dir / "random.bmp";
    std::filesystem::create_symlink("/dev/urandom", random);
    for (const std::string& name : {pipe, std::string("/dev/zero"), random}) {
        EXPECT_EQ(ErrorMessage([&] { ReadBitmapFile(name); }), "Cannot open file " + name);
    }
}

}  // namespace
