// libGBP.so's side of a hosted Windows phone library, without Wine: the calls
// go over the pipe to a stand-in host (StandInHost.cpp) and back; a host that
// never answers, that ends in the middle of a call or that says something out
// of turn fails that call within its time limit and is ended, and the next
// InitGBPMode starts a new one; a host that cannot serve is refused at its
// start with the reason in the trace.
#include "gbp/include/GBP.h"
#include "tests/gbp/HostedFixture.h"
#include "tests/support/StderrCapture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using hosted_fixture::Alive;
using hosted_fixture::HostedTest;
using hosted_fixture::Read;
using Clock = std::chrono::steady_clock;

// Whole milliseconds since start, truncated by duration_cast, so the hang case below can check
// that a failed read took no less than its time limit.
long long MsSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

using HostedCalls = HostedTest;

TEST_F(HostedCalls, GoToTheHostAndBack) {
    StderrCapture capture;
    ASSERT_EQ(InitGBPMode(4), GBP_OK) << capture.Text();
    std::vector<std::uint8_t> buffer(5565, 0);
    EXPECT_EQ(ReadNVMFile(16, 4, buffer.data(), 0), GBP_OK);
    EXPECT_EQ(buffer, std::vector<std::uint8_t>(5565, 0x5A));
    std::vector<std::uint8_t> upload(5565);
    for (std::size_t i = 0; i < upload.size(); ++i) {
        // i * 7 is cut to 8 bits, so i = 37 gives 259, stored as 3. The pattern differs from the
        // 0x5A fill, so the second read proves the write reached the host.
        upload[i] = static_cast<std::uint8_t>(i * 7);
    }
    EXPECT_EQ(ClearNVMFile(16, 4), GBP_OK);
    EXPECT_EQ(WriteNVMFile(16, 4, upload.data(), 5565), GBP_OK);
    EndGBPMode();
    // A second session goes to the same host, which kept what was written.
    ASSERT_EQ(InitGBPMode(4), GBP_OK);
    EXPECT_EQ(ReadNVMFile(16, 4, buffer.data(), 0), GBP_OK);
    EXPECT_EQ(buffer, upload);
    EndGBPMode();
    const std::string trace = capture.Text();
    // The host logs its pid first and then each call with its arguments in order, so a call out of
    // order or a second host breaks this comparison.
    EXPECT_EQ(Read(Log()), "pid " + std::to_string(LastHost()) +
                               "\nInitGBPMode 4 0\nReadNVMFile 16 4\nClearNVMFile 16 4\n"
                               "WriteNVMFile 16 4\nEndGBPMode 0 0\nInitGBPMode 4 0\n"
                               "ReadNVMFile 16 4\nEndGBPMode 0 0\n")
        << trace;
    EXPECT_NE(trace.find("ready under Wine"), std::string::npos) << trace;
    // The trace must name the device set by GBP_COM4 and Wine's com4 entry under the fixture's
    // data folder.
    EXPECT_NE(trace.find("COM4 is /dev/null (from GBP_COM4), for Wine " + Wine().string() +
                         "/dosdevices/com4"),
              std::string::npos)
        << trace;
}

TEST_F(HostedCalls, AHostThatFailsACallIsEndedAndTheNextSessionHasANewOne) {
    struct Case {
        const char* mode;
        const char* timeLimitMs;  // GBP_HOST_TIMEOUT_MS
        // Only the hang case waits out its limit of 400 ms. A host that dies or answers out of
        // turn fails the call at once, so those cases need no minimum (0).
        int shortestMs;           // the read fails no sooner
        std::string traced;
    } cases[] = {
        {"hang:ReadNVMFile", "400", 400,
         "GBP: the phone library did not return from ReadNVMFile within 400 ms "
         "(GBP_HOST_TIMEOUT_MS); the library host was ended\n"},
        {"die:ReadNVMFile", "60000", 0,
         "GBP: the library host ended in the middle of ReadNVMFile (exit status 3 (0x3); it "
         "said: stand-in host: the library crashed in ReadNVMFile)\n"},
        {"out-of-turn:ReadNVMFile", "60000", 0,
         "GBP: the library host failed: it answered out of turn\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        env_.Set("STAND_IN_HOST", c.mode);
        env_.Set("GBP_HOST_TIMEOUT_MS", c.timeLimitMs);
        StderrCapture capture;
        // Each case gets a library file of its own, so a host started for an earlier case is not
        // taken for this one.
        UseOwnLibrary(c.mode);
        // If the call outruns the bound, Bounded fails the test and kills the last host, so a hang
        // ends the test here and not by the runner's time-out.
        ASSERT_EQ(Bounded(10000, "InitGBPMode", [] { return InitGBPMode(4); }), GBP_OK)
            << capture.Text();
        const pid_t first = LastHost();
        std::vector<std::uint8_t> buffer(5565, 0xAB);
        const auto start = Clock::now();
        EXPECT_EQ(Bounded(5000, "ReadNVMFile",
                          [&buffer] { return ReadNVMFile(16, 4, buffer.data(), 0); }),
                  GBP_LINE_ERROR);
        const long long tookMs = MsSince(start);
        EXPECT_GE(tookMs, c.shortestMs);
        // The buffer keeps its 0xAB fill, so a failed read writes nothing into it.
        EXPECT_EQ(buffer, std::vector<std::uint8_t>(5565, 0xAB));
        EXPECT_FALSE(Alive(first)) << "host " << first << " outlived the failed call";
        // After the failure there is no session: the next call gets GBP_NOT_OPEN and never reaches
        // a host.
        EXPECT_EQ(ClearNVMFile(16, 4), GBP_NOT_OPEN);
        EndGBPMode();
        // The next session starts a new host, which serves.
        env_.Unset("STAND_IN_HOST");
        ASSERT_EQ(Bounded(10000, "InitGBPMode", [] { return InitGBPMode(4); }), GBP_OK);
        // A different pid shows that a new host was started, not the failed one reused.
        EXPECT_NE(LastHost(), first);
        EXPECT_EQ(Bounded(5000, "ClearNVMFile", [] { return ClearNVMFile(16, 4); }), GBP_OK);
        EndGBPMode();
        const std::string trace = capture.Text();
        EXPECT_NE(trace.find(c.traced), std::string::npos) << trace;
        EXPECT_NE(trace.find("ReadNVMFile(16, 4, buffer, 0) = -2 (line error)"), std::string::npos)
            << trace;
        // The log is removed so the next case's log holds only its own host's lines.
        std::filesystem::remove(Log());
    }
}

TEST_F(HostedCalls, AHostThatCannotServeIsRefusedAtItsStart) {
    struct Case {
        const char* mode;
        std::string traced;
    } cases[] = {
        {"version:1",
         "speaks version 1 of the host protocol, this libGBP.so 2: it is from another build of "
         "Velmoran; it was ended\n"},
        {"version:0", "speaks version 0 of the host protocol"},
        {"failed", "GBP: the library host could not use the library: cannot load the library\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        env_.Set("STAND_IN_HOST", c.mode);
        UseOwnLibrary(c.mode);
        StderrCapture capture;
        // A version mismatch or a library the host cannot load makes InitGBPMode give
        // GBP_PORT_ERROR instead of opening a session.
        EXPECT_EQ(Bounded(10000, "InitGBPMode", [] { return InitGBPMode(4); }), GBP_PORT_ERROR);
        // The refused host must be gone once InitGBPMode returns; Alive counts a zombie as gone.
        EXPECT_FALSE(Alive(LastHost()));
        std::vector<std::uint8_t> buffer(5565, 0xAB);
        // Because the start was refused, later calls fail without a session and leave the buffer
        // as it was.
        EXPECT_EQ(ReadNVMFile(16, 4, buffer.data(), 0), GBP_NOT_OPEN);
        EXPECT_EQ(buffer, std::vector<std::uint8_t>(5565, 0xAB));
        EndGBPMode();
        const std::string trace = capture.Text();
        EXPECT_NE(trace.find(c.traced), std::string::npos) << trace;
        EXPECT_NE(trace.find("InitGBPMode(4) = -5 (port error)"), std::string::npos) << trace;
    }
}

}  // namespace
