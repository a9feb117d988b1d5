// libGBP against the real phone emulator on a pseudo-terminal: what the
// program relies on (result 1 exactly on success, bytes exact, at most 5565
// written) and how the library fails: no device, no answer, refusals, a line
// that drops, a noisy line, calls out of order. Timeouts are set through the
// library's environment variables.
#include "gbp/include/GBP.h"
#include "section/EntryLayout.h"
#include "tests/support/ByteChecks.h"
#include "tests/support/EmulatorProcess.h"
#include "tests/support/Entries.h"
#include "tests/support/Environment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <optional>
#include <stdlib.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;
using emulator_harness::EmulatorOptions;
using emulator_harness::EmulatorProcess;
using Clock = std::chrono::steady_clock;
using entries::RandomBytes;

constexpr std::size_t Size = 5565;

double MsSince(Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

// Timeouts far beyond what a loaded machine or a sanitizer run adds, for the
// exchanges expected to succeed; they cost nothing while the phone answers,
// and a refusal or a dropped line ends a call without waiting for them. A
// test about a timeout sets its own short one.
EmulatorOptions Patient(std::vector<std::string> args = {},
                        std::optional<Bytes> initial = std::nullopt) {
    EmulatorOptions o;
    o.args = std::move(args);
    o.initial = std::move(initial);
    o.timeoutMs = 2000;
    o.retries = 3;
    return o;
}

// One Open request on the wire: the 0x00 sent before every request, the frame
// (type, sequence number, 'G' 'B' 'P' 1, two CRC bytes) stuffed with one code
// byte, and the 0x00 delimiter.
constexpr unsigned long long OpenRequestBytes = 1 + (1 + 8) + 1;

class Library : public ::testing::Test {
protected:
    void TearDown() override { EndGBPMode(); }
};

TEST_F(Library, DownloadAndUploadRoundTripOverManySessions) {
    const Bytes original = RandomBytes(Size, 1);
    EmulatorProcess phone(Patient({}, original));
    Bytes expected = original;
    for (int round = 0; round < 4; ++round) {
        // Download, as the program does it.
        ASSERT_EQ(InitGBPMode(4), GBP_OK) << "round " << round;
        Bytes buffer(Size, 0);
        EXPECT_EQ(ReadNVMFile(16, 4, buffer.data(), 0), GBP_OK);
        EndGBPMode();
        ASSERT_EQ(buffer, expected) << "round " << round;

        // Upload a changed entry.
        buffer[12 + static_cast<std::size_t>(round)] ^= 0x5A;
        buffer[Size - 1] = static_cast<std::uint8_t>(round);
        ASSERT_EQ(InitGBPMode(4), GBP_OK);
        EXPECT_EQ(ClearNVMFile(16, 4), GBP_OK);
        EXPECT_EQ(WriteNVMFile(16, 4, buffer.data(), static_cast<std::int32_t>(Size)), GBP_OK);
        EndGBPMode();
        expected = buffer;
        EXPECT_EQ(phone.Store(), expected) << "round " << round;
    }
    EXPECT_EQ(phone.Stop(), 0);
    EXPECT_EQ(phone.Store(), expected);
    EXPECT_EQ(phone.Sec(), original) << "the emulator wrote to its --sec file";
}

TEST_F(Library, BlankEntryWithoutSectionFile) {
    EmulatorProcess phone(Patient());
    ASSERT_EQ(InitGBPMode(4), GBP_OK);
    Bytes buffer(Size, 0);
    EXPECT_EQ(ReadNVMFile(16, 4, buffer.data(), 0), GBP_OK);
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 12),
              Bytes(StartupHeader.begin(), StartupHeader.end()));
    EXPECT_EQ(Bytes(buffer.begin() + 12, buffer.end()), Bytes(Size - 12, 0xFF));
}

TEST_F(Library, NoDeviceFailsAtOnce) {
    ScopedEnvironment com("GBP_COM4", "/nonexistent/tty");
    const auto t = Clock::now();
    const std::int32_t r = InitGBPMode(4);
    EXPECT_NE(r, GBP_OK);
    EXPECT_EQ(r, GBP_PORT_ERROR);
    EXPECT_LT(MsSince(t), 200.0);
    // A file that is not a serial line is not used either.
    ScopedEnvironment notTty("GBP_COM4", "/dev/null");
    EXPECT_EQ(InitGBPMode(4), GBP_PORT_ERROR);
}

TEST_F(Library, NoAnswerOnAPseudoTerminalNobodyServes) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    ScopedEnvironment com("GBP_COM4", ptsname(master));
    {
        // With the library's defaults: about 1 s, well under 3 s.
        const auto t = Clock::now();
        EXPECT_EQ(InitGBPMode(4), GBP_NO_ANSWER);
        const double ms = MsSince(t);
        EXPECT_GT(ms, 900.0);
        EXPECT_LT(ms, 2500.0);
    }
    {
        ScopedEnvironment timeout("GBP_TIMEOUT_MS", "30");
        ScopedEnvironment retries("GBP_RETRIES", "1");
        const auto t = Clock::now();
        EXPECT_EQ(InitGBPMode(4), GBP_NO_ANSWER);
        EXPECT_LT(MsSince(t), 500.0);
    }
    close(master);
}

TEST_F(Library, MutePhoneIsNoAnswer) {
    EmulatorOptions o = Patient({"--mute"});
    o.timeoutMs = 40;
    o.retries = 2;
    EmulatorProcess phone(o);
    const auto t = Clock::now();
    EXPECT_EQ(InitGBPMode(4), GBP_NO_ANSWER);
    EXPECT_LT(MsSince(t), 1000.0);
    // Three attempts of one open request reached the phone.
    EXPECT_EQ(phone.Counts().received, 3 * OpenRequestBytes);
}

TEST_F(Library, RefusedEraseLeavesTheFile) {
    const Bytes original = RandomBytes(Size, 2);
    EmulatorProcess phone(Patient({"--refuse-erase"}, original));
    ASSERT_EQ(InitGBPMode(4), GBP_OK);
    EXPECT_EQ(ClearNVMFile(16, 4), GBP_REFUSED);
    EndGBPMode();
    phone.Stop();
    EXPECT_EQ(phone.Store(), original);
}

TEST_F(Library, RefusedWriteLeavesTheErasedFile) {
    EmulatorProcess phone(Patient({"--refuse-write"}, RandomBytes(Size, 3)));
    ASSERT_EQ(InitGBPMode(4), GBP_OK);
    ASSERT_EQ(ClearNVMFile(16, 4), GBP_OK);
    Bytes buffer = RandomBytes(Size, 4);
    EXPECT_EQ(WriteNVMFile(16, 4, buffer.data(), static_cast<std::int32_t>(Size)), GBP_REFUSED);
    EndGBPMode();
    phone.Stop();
    EXPECT_EQ(phone.Store(), Bytes(Size, 0xFF));
}

TEST_F(Library, LineDroppedDuringRead) {
    const Bytes original = RandomBytes(Size, 5);
    // The open takes a few dozen bytes; the drop comes inside the first piece.
    EmulatorProcess phone(Patient({"--drop-after", "2000"}, original));
    ASSERT_EQ(InitGBPMode(4), GBP_OK);
    Bytes buffer(Size + 64, 0xEE);
    const auto t = Clock::now();
    EXPECT_EQ(ReadNVMFile(16, 4, buffer.data(), 0), GBP_LINE_ERROR);
    EXPECT_LT(MsSince(t), 1000.0);
    // Nothing of a damaged piece is kept, and nothing past 5565 is touched.
    EXPECT_EQ(buffer, Bytes(Size + 64, 0xEE));
    EndGBPMode();
    EXPECT_EQ(ClearNVMFile(16, 4), GBP_NOT_OPEN);
}

TEST_F(Library, LineDroppedDuringWriteCommitsNothing) {
    const Bytes original = RandomBytes(Size, 6);
    EmulatorProcess phone(Patient({"--drop-after", "3000"}, original));
    ASSERT_EQ(InitGBPMode(4), GBP_OK);
    ASSERT_EQ(ClearNVMFile(16, 4), GBP_OK);
    Bytes buffer = RandomBytes(Size, 7);
    const auto t = Clock::now();
    EXPECT_EQ(WriteNVMFile(16, 4, buffer.data(), static_cast<std::int32_t>(Size)), GBP_LINE_ERROR);
    EXPECT_LT(MsSince(t), 1000.0);
    EndGBPMode();
    phone.Stop();
    EXPECT_EQ(phone.Store(), Bytes(Size, 0xFF));
}

TEST_F(Library, NoisyLineIsAbsorbedByRetries) {
    const Bytes original = RandomBytes(Size, 8);
    EmulatorOptions o = Patient({"--corrupt", "0.0005", "--seed", "11"}, original);
    // A damaged reply costs its attempt's whole timeout; the library's own
    // default keeps the run short and is still far beyond the phone's delay.
    o.retries = 10;
    o.timeoutMs = 250;
    ScopedEnvironment chunk("GBP_CHUNK", "256");
    EmulatorProcess phone(o);
    for (int round = 0; round < 3; ++round) {
        ASSERT_EQ(InitGBPMode(4), GBP_OK) << "round " << round;
        Bytes buffer(Size, 0);
        ASSERT_EQ(ReadNVMFile(16, 4, buffer.data(), 0), GBP_OK) << "round " << round;
        ASSERT_EQ(buffer, original);
        ASSERT_EQ(ClearNVMFile(16, 4), GBP_OK);
        ASSERT_EQ(WriteNVMFile(16, 4, buffer.data(), static_cast<std::int32_t>(Size)), GBP_OK);
        EndGBPMode();
        EXPECT_EQ(phone.Store(), original) << "round " << round;
    }
    const auto counts = phone.Counts();
    EXPECT_GT(counts.corrupted, 5u) << "the line was not noisy enough to test anything";
    std::printf("bytes on the wire %llu, damaged on purpose %llu\n", counts.sent + counts.received,
                counts.corrupted);
}

TEST_F(Library, FileCallsWithoutSessionDoNotTouchTheLine) {
    EmulatorProcess phone(Patient());
    EndGBPMode();
    Bytes buffer(Size, 0x33);
    EXPECT_EQ(ClearNVMFile(16, 4), GBP_NOT_OPEN);
    EXPECT_EQ(ReadNVMFile(16, 4, buffer.data(), 0), GBP_NOT_OPEN);
    EXPECT_EQ(WriteNVMFile(16, 4, buffer.data(), static_cast<std::int32_t>(Size)), GBP_NOT_OPEN);
    EXPECT_EQ(buffer, Bytes(Size, 0x33));
    const auto counts = phone.Counts();
    EXPECT_EQ(counts.received, 0u);
    EXPECT_EQ(counts.sent, 0u);
}

TEST_F(Library, BadArguments) {
    EmulatorProcess phone(Patient());
    EXPECT_EQ(InitGBPMode(0), GBP_BAD_ARGUMENT);
    EXPECT_EQ(InitGBPMode(7), GBP_BAD_ARGUMENT);
    EXPECT_EQ(InitGBPMode(255), GBP_BAD_ARGUMENT);
    ASSERT_EQ(InitGBPMode(4), GBP_OK);
    const auto before = phone.Counts();
    EXPECT_EQ(ReadNVMFile(16, 4, nullptr, 0), GBP_BAD_ARGUMENT);
    EXPECT_EQ(WriteNVMFile(16, 4, nullptr, 10), GBP_BAD_ARGUMENT);
    std::uint8_t byte = 0;
    EXPECT_EQ(WriteNVMFile(16, 4, &byte, -1), GBP_BAD_ARGUMENT);
    EXPECT_EQ(WriteNVMFile(16, 4, &byte, 70000), GBP_BAD_ARGUMENT);
    // Refused before anything went on the line; the session is still usable.
    EXPECT_EQ(phone.Counts().received, before.received);
    Bytes buffer(Size, 0);
    EXPECT_EQ(ReadNVMFile(16, 4, buffer.data(), 0), GBP_OK);
}

TEST_F(Library, InitWhileOpenClosesTheOldSession) {
    EmulatorProcess first(Patient({}, RandomBytes(Size, 9)));
    EmulatorOptions o = Patient({}, RandomBytes(Size, 10));
    o.port = 5;
    EmulatorProcess second(o);
    ASSERT_EQ(InitGBPMode(4), GBP_OK);
    const auto before = first.Counts();
    ASSERT_EQ(InitGBPMode(5), GBP_OK);
    const auto after = first.Counts();
    // The old phone got a close request and answered it.
    EXPECT_GT(after.received, before.received);
    EXPECT_GT(after.sent, before.sent);
    Bytes buffer(Size, 0);
    EXPECT_EQ(ReadNVMFile(16, 4, buffer.data(), 0), GBP_OK);
    EXPECT_EQ(buffer, RandomBytes(Size, 10));
    // A refused port still closes what was open.
    EXPECT_EQ(InitGBPMode(9), GBP_BAD_ARGUMENT);
    EXPECT_EQ(ReadNVMFile(16, 4, buffer.data(), 0), GBP_NOT_OPEN);
}

TEST_F(Library, FilesOfOtherLengths) {
    struct Case {
        std::size_t length;
        std::int32_t expected;
    };
    for (const Case c : {Case{8000, GBP_TRUNCATED}, Case{100, GBP_OK}, Case{0, GBP_OK}}) {
        SCOPED_TRACE(std::to_string(c.length) + "-byte file");
        const Bytes file = RandomBytes(c.length, 12);
        EmulatorProcess phone(Patient({}, file));
        if (InitGBPMode(4) != GBP_OK) {
            ADD_FAILURE() << "InitGBPMode failed";
            continue;
        }
        Bytes buffer(Size + 4096, 0xC3);
        EXPECT_EQ(ReadNVMFile(16, 4, buffer.data(), 0), c.expected);
        EndGBPMode();
        Bytes expected(buffer.size(), 0xC3);
        std::copy_n(file.begin(), std::min(c.length, Size), expected.begin());
        EXPECT_TRUE(SameBytes(buffer, expected));
    }
}

}  // namespace
