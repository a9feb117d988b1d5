// The velmoran-phone-emulator program: its options, its device and symlink, sessions
// one after another, clean ends, and its pacing.
#include "gbp/include/GBP.h"
#include "tests/support/EmulatorProcess.h"
#include "tests/support/FileTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;
using emulator_harness::EmulatorOptions;
using emulator_harness::EmulatorProcess;
using emulator_harness::Patient;

// Runs the emulator binary with `args` to its end; returns exit status and
// standard output.
std::pair<int, std::string> RunToEnd(const std::string& args) {
    const std::string command = EmulatorProcess::BinaryPath() + " " + args + " 2>/dev/null";
    FILE* p = popen(command.c_str(), "r");
    std::string out;
    std::array<char, 512> buffer{};
    while (p && std::fgets(buffer.data(), buffer.size(), p)) {
        out += buffer.data();
    }
    const int status = p ? pclose(p) : -1;
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

TEST(EmulatorProgram, HelpAndBadOptions) {
    const auto [status, out] = RunToEnd("--help");
    EXPECT_EQ(status, 0);
    for (const char* option :
         {"--sec", "--store", "--link", "--baud", "--mute", "--refuse-erase", "--refuse-write",
          "--drop-after", "--corrupt", "--seed", "--exit-on-close", "SIGUSR1"}) {
        EXPECT_NE(out.find(option), std::string::npos) << option;
    }
    for (const char* bad : {"--bogus", "--baud", "--baud x", "--corrupt 2", "--drop-after -1",
                            "--sec /nonexistent/file.sec", "--max-chunk 0"}) {
        EXPECT_EQ(RunToEnd(bad).first, 2) << bad;
    }
}

TEST(EmulatorProgram, SymlinkNamesTheDeviceAndGoesAtExit) {
    const std::string link =
        (std::filesystem::temp_directory_path() / ("phone-link-" + std::to_string(getpid())))
            .string();
    std::filesystem::remove(link);
    {
        EmulatorProcess phone(Patient({"--link", link}));
        ASSERT_TRUE(std::filesystem::is_symlink(link));
        EXPECT_EQ(std::filesystem::read_symlink(link).string(), phone.Device());
        setenv("GBP_COM4", link.c_str(), 1);
        ASSERT_EQ(InitGBPMode(4), GBP_OK);
        EndGBPMode();
        EXPECT_EQ(phone.Stop(), 0);
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(link)));
    }
    // A path that is not a symlink is never replaced.
    {
        std::FILE* f = std::fopen(link.c_str(), "w");
        std::fclose(f);
    }
    EXPECT_EQ(RunToEnd("--link " + link).first, 2);
    EXPECT_TRUE(std::filesystem::is_regular_file(link));
    std::filesystem::remove(link);
}

TEST(EmulatorProgram, SurvivesPeersThatComeAndGo) {
    EmulatorProcess phone(Patient());
    for (int i = 0; i < 5; ++i) {
        // Someone opens the device and closes it without a word...
        const int fd = open(phone.Device().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        ASSERT_GE(fd, 0);
        close(fd);
        // ...and a session follows.
        ASSERT_EQ(InitGBPMode(4), GBP_OK) << i;
        Bytes buffer(5565, 0);
        EXPECT_EQ(ReadNVMFile(16, 4, buffer.data(), 0), GBP_OK);
        EndGBPMode();
    }
    EXPECT_TRUE(phone.Running());
    EXPECT_FALSE(phone.WaitForExit(50));
    const auto counts = phone.Counts();
    EXPECT_GT(counts.sent, 5u * 5565u);
    EXPECT_EQ(phone.Stop(), 0);
    // The final counts come from the emulator's own report at exit.
    EXPECT_GE(phone.Counts().sent, counts.sent);
}

TEST(EmulatorProgram, ExitOnCloseEndsAfterTheFirstSession) {
    EmulatorProcess phone(Patient({"--exit-on-close"}));
    EXPECT_FALSE(phone.WaitForExit(100));  // no session yet
    ASSERT_EQ(InitGBPMode(4), GBP_OK);
    EndGBPMode();
    EXPECT_TRUE(phone.WaitForExit(2000));
    EXPECT_EQ(phone.Stop(), 0);
}

TEST(EmulatorProgram, DropEndsTheEmulatorWithTheStoreWritten) {
    const Bytes initial(5565, 0x12);
    EmulatorOptions o = Patient({"--drop-after", "100"});
    o.initial = initial;
    EmulatorProcess phone(o);
    ASSERT_EQ(InitGBPMode(4), GBP_OK);
    Bytes buffer(5565, 0);
    EXPECT_NE(ReadNVMFile(16, 4, buffer.data(), 0), GBP_OK);
    EndGBPMode();
    EXPECT_TRUE(phone.WaitForExit(2000));
    const auto counts = phone.Counts();
    EXPECT_EQ(counts.sent + counts.received, 100u);
    // Nothing changed, so the store file is the one written at exit.
    EXPECT_EQ(phone.Store(), initial);
    EXPECT_EQ(phone.Sec(), initial);
}

TEST(EmulatorProgram, StoreFollowsEveryChangeAndTheSecFileIsKept) {
    EmulatorOptions o = Patient();
    o.initial = Bytes(5565, 0x21);
    EmulatorProcess phone(o);
    ASSERT_EQ(InitGBPMode(4), GBP_OK);
    ASSERT_EQ(ClearNVMFile(16, 4), GBP_OK);
    EXPECT_EQ(phone.Store(), Bytes(5565, 0xFF));  // written at once, not only at exit
    Bytes next(5565, 0x43);
    ASSERT_EQ(WriteNVMFile(16, 4, next.data(), 5565), GBP_OK);
    EXPECT_EQ(phone.Store(), next);
    EndGBPMode();
    EXPECT_EQ(phone.Stop(), 0);
    EXPECT_EQ(phone.Store(), next);
    EXPECT_EQ(phone.Sec(), *o.initial) << "the emulator wrote to its --sec file";
}

// The emulator reads the line settings the peer set on its side of the
// terminal (a pseudo-terminal carries bytes whatever they are), so that a
// test can require those a real port needs: the library's are 8N1 at
// 115200 baud. (Linux keeps a pseudo-terminal at 8 data bits without parity
// whatever is asked; the rate and the stop bits are kept as set.)
TEST(EmulatorProgram, ReportsTheLineSettingsThePeerSet) {
    {
        EmulatorProcess phone(Patient());
        ASSERT_EQ(InitGBPMode(4), GBP_OK);
        EndGBPMode();
        EXPECT_EQ(phone.Counts().line, "115200/8N1");
    }
    struct Case {
        speed_t speed;
        tcflag_t size;
        tcflag_t flags;
        const char* seen;
    } cases[] = {
        {B9600, CS8, 0, "9600/8N1"},
        {B115200, CS8, CSTOPB, "115200/8N2"},
        {B57600, CS8, CSTOPB, "57600/8N2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seen);
        EmulatorProcess phone(Patient());
        EXPECT_EQ(phone.Counts().line, "none");
        const int fd = ::open(phone.Device().c_str(), O_RDWR | O_NOCTTY);
        ASSERT_GE(fd, 0);
        termios t{};
        ASSERT_EQ(tcgetattr(fd, &t), 0);
        cfmakeraw(&t);
        t.c_cflag = (t.c_cflag & ~(CSIZE | CSTOPB | PARENB | PARODD)) | c.size | c.flags;
        cfsetispeed(&t, c.speed);
        cfsetospeed(&t, c.speed);
        ASSERT_EQ(tcsetattr(fd, TCSANOW, &t), 0);
        const char byte = 0x55;
        ASSERT_EQ(::write(fd, &byte, 1), 1);
        for (int i = 0; i < 100 && phone.Counts().received == 0; ++i) {
            usleep(10000);
        }
        EXPECT_EQ(phone.Counts().line, c.seen);
        ::close(fd);
    }
}

// The store is replaced whole or not at all: on a full disk the entry the
// phone held before stays in it, whole, and nothing is left beside it.
TEST(EmulatorProgram, AFullDiskKeepsTheStoreWhole) {
    SKIP_UNLESS_AVAILABLE(filetest::TmpfsMount::Unavailable());
    filetest::TmpfsMount disk("64k");
    EmulatorOptions o = Patient();
    o.folder = disk.path();
    EmulatorProcess phone(o);
    ASSERT_EQ(InitGBPMode(4), GBP_OK);
    // A short entry first, so that the longer one next could not take its
    // place in the same room either.
    Bytes shortEntry(100, 0x21);
    ASSERT_EQ(ClearNVMFile(16, 4), GBP_OK);
    ASSERT_EQ(WriteNVMFile(16, 4, shortEntry.data(), 100), GBP_OK);
    ASSERT_EQ(phone.Store(), shortEntry);
    // The rest of the disk filled.
    {
        std::FILE* filler = std::fopen((disk / "filler").c_str(), "wb");
        ASSERT_NE(filler, nullptr);
        const std::vector<char> block(1024, 'x');
        while (std::fwrite(block.data(), 1, block.size(), filler) == block.size() &&
               std::fflush(filler) == 0) {
        }
        std::fclose(filler);
    }
    Bytes next(5565, 0x43);
    EXPECT_EQ(WriteNVMFile(16, 4, next.data(), 5565), GBP_OK);
    EndGBPMode();
    EXPECT_EQ(phone.Stop(), 0);
    EXPECT_EQ(phone.Store(), shortEntry);
    const std::filesystem::path folder = std::filesystem::path(phone.StorePath()).parent_path();
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
        names.push_back(e.path().filename().string());
    }
    EXPECT_EQ(names, std::vector<std::string>{"store.sec"});
}

TEST(EmulatorProgram, PacingHoldsToTheLineRate) {
    // 5565 bytes at 115200 baud take 0.483 s at the least; unpaced, a few ms.
    EmulatorProcess phone(Patient({"--baud", "115200"}));
    ASSERT_EQ(InitGBPMode(4), GBP_OK);
    Bytes buffer(5565, 0);
    const auto t = std::chrono::steady_clock::now();
    EXPECT_EQ(ReadNVMFile(16, 4, buffer.data(), 0), GBP_OK);
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
    EndGBPMode();
    EXPECT_GE(s, 5565 * 10 / 115200.0 * 0.98);
}

TEST(EmulatorProgram, CountsGiveTheSpanOfTheBytesOnTheLine) {
    EmulatorProcess phone(Patient({"--baud", "115200"}));
    const auto before = phone.Counts();
    const auto t = std::chrono::steady_clock::now();
    ASSERT_EQ(InitGBPMode(4), GBP_OK);
    Bytes buffer(5565, 0);
    EXPECT_EQ(ReadNVMFile(16, 4, buffer.data(), 0), GBP_OK);
    EndGBPMode();
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
    const auto after = phone.Counts();
    const auto bytes = after.sent + after.received - before.sent - before.received;
    // Every byte took its time on the line within the span, and the span lay
    // within the calls.
    EXPECT_GE(after.span, static_cast<double>(bytes) * 10 / 115200 * 0.99) << bytes << " bytes";
    EXPECT_LE(after.span, wall);
    // Nothing crossed since.
    EXPECT_EQ(phone.Counts().span, 0.0);
}

}  // namespace
