// Velmoran's Wine folder and the host made ready before the first
// InitGBPMode, with stand-ins for Wine and the host: the folder is made for
// Wine's 32-bit half without a display, under a name of its own until it is
// whole; what an earlier version or a run that ended half-way left is
// replaced, a link is used as it is; GBPPrepare makes it all in the
// background and the first InitGBPMode waits only for what is left, with its
// status told again and again meanwhile; GBPStop gives it up at once and
// leaves no Wine program and no folder taken for made; with no library named
// nothing of Wine is started.
#include "gbp/include/GBP.h"
#include "gbp/include/GBPStatus.h"
#include "tests/gbp/HostedFixture.h"
#include "tests/support/StderrCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using hosted_fixture::HostedTest;
using hosted_fixture::Read;
using Clock = std::chrono::steady_clock;

long long MsSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// What the status callback was told, in order, repeats counted.
std::vector<std::string> told;
bool stopWhenTold = false;

void Told(const char* text) {
    told.emplace_back(text);
    if (stopWhenTold && *text != '\0') {
        GBPStop();
    }
}

// The folders beside Wine's folder, by name.
std::vector<std::string> Beside(const fs::path& wine) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(wine.parent_path())) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

class WineFolder : public HostedTest {
protected:
    void SetUp() override {
        HostedTest::SetUp();
        told.clear();
        stopWhenTold = false;
        GBPSetStatusCallback(&Told);
    }
    void TearDown() override {
        GBPSetStatusCallback(nullptr);
        HostedTest::TearDown();
    }
};

TEST_F(WineFolder, IsMadeForWinesThirtyTwoBitHalfWithoutADisplay) {
    StderrCapture capture;
    ASSERT_EQ(InitGBPMode(4), GBP_OK) << capture.Text();
    EndGBPMode();
    const std::string trace = capture.Text();
    EXPECT_EQ(
        Read(folder_ / "wineboot.log"),
        "WINEARCH=win32 DISPLAY=unset WINEDLLOVERRIDES=winemenubuilder.exe,mscoree,mshtml=d\n");
    EXPECT_EQ(Read(Wine() / "system.reg"), "#arch=win32\n");
    EXPECT_TRUE(fs::exists(Wine() / ".velmoran-prefix-made"));
    EXPECT_EQ(Beside(Wine()), std::vector<std::string>{"wine"});
    EXPECT_NE(trace.find("GBP: making Velmoran's Wine folder " + Wine().string() +
                         ": 32-bit, once; it takes some seconds\n"),
              std::string::npos)
        << trace;
    // Told while it was made and while the host started, then done.
    ASSERT_FALSE(told.empty());
    EXPECT_EQ(told.front(), "Preparing Wine for the phone library...");
    EXPECT_EQ(told.back(), "");
}

TEST_F(WineFolder, WhatWasThereIsReplacedOrUsedAsItIs) {
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> leave;  // what is there before
        bool made;                                   // wineboot is run
    } cases[] = {
        {"a whole folder for Wine's 64-bit half, as earlier versions made",
         [](const fs::path& wine) {
             fs::create_directories(wine / "drive_c" / "windows" / "syswow64");
             std::ofstream(wine / "system.reg") << "WINE REGISTRY Version 2\n#arch=win64\n";
             std::ofstream(wine / ".velmoran-prefix-made");
         },
         true},
        {"a folder a run left half-made (a registry, no marker)",
         [](const fs::path& wine) {
             fs::create_directories(wine / "drive_c");
             std::ofstream(wine / "system.reg") << "#arch=win32\n";
         },
         true},
        {"a folder made whole for the 32-bit half",
         [](const fs::path& wine) {
             fs::create_directories(wine / "drive_c");
             std::ofstream(wine / "system.reg") << "#arch=win32\n";
             std::ofstream(wine / ".velmoran-prefix-made");
         },
         false},
        {"a link to another folder, even one for the 64-bit half",
         [this](const fs::path& wine) {
             fs::create_directories(folder_ / "elsewhere");
             std::ofstream(folder_ / "elsewhere" / "system.reg") << "#arch=win64\n";
             fs::create_directory_symlink(folder_ / "elsewhere", wine);
         },
         false},
        {"what a run that ended while making one left beside it",
         [](const fs::path& wine) {
             fs::create_directories(wine.string() + ".making-999999999/drive_c");
             fs::create_directories(wine.string() + ".old-999999999/drive_c");
         },
         true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UseOwnLibrary("case" + std::to_string(++n));
        fs::remove_all(folder_ / "data");
        fs::remove(folder_ / "wineboot.log");
        fs::create_directories(Wine().parent_path());
        c.leave(Wine());
        StderrCapture capture;
        ASSERT_EQ(InitGBPMode(4), GBP_OK) << capture.Text();
        EndGBPMode();
        EXPECT_EQ(Wineboots(), c.made ? 1 : 0) << capture.Text();
        if (c.made) {
            EXPECT_EQ(Read(Wine() / "system.reg"), "#arch=win32\n");
            EXPECT_FALSE(fs::exists(Wine() / "drive_c" / "windows" / "syswow64"));
        }
        EXPECT_EQ(Beside(Wine()), std::vector<std::string>{"wine"});
    }
    EXPECT_TRUE(fs::exists(folder_ / "elsewhere" / "system.reg"));
}

TEST_F(WineFolder, IsMadeInTheBackgroundAndTheFirstCallWaitsForWhatIsLeft) {
    env_.Set("WINEBOOT_SECONDS", "1.5");
    const auto start = Clock::now();
    GBPPrepare();
    EXPECT_LT(MsSince(start), 500) << "GBPPrepare returns at once";
    StderrCapture capture;
    ASSERT_EQ(InitGBPMode(4), GBP_OK) << capture.Text();
    const long long tookMs = MsSince(start);
    EndGBPMode();
    const std::string trace = capture.Text();
    EXPECT_EQ(Wineboots(), 1);
    EXPECT_GE(tookMs, 1500);
    EXPECT_NE(trace.find("GBP: prepared in the background: library host"), std::string::npos)
        << trace;
    EXPECT_EQ(trace.find("GBP: library host"), std::string::npos) << "one host start\n" << trace;
    // The wait was told again and again, so the window could paint.
    const auto repeats =
        std::count(told.begin(), told.end(), "Preparing Wine for the phone library...");
    EXPECT_GE(repeats, 5) << "told " << told.size() << " times";
    EXPECT_EQ(told.back(), "");
    // Once made, nothing more is prepared for the same library.
    GBPPrepare();
    ASSERT_EQ(InitGBPMode(4), GBP_OK);
    EndGBPMode();
    EXPECT_EQ(Wineboots(), 1);
}

TEST_F(WineFolder, StopGivesItUpAtOnceAndTheNextStartMakesItWhole) {
    env_.Set("WINEBOOT_SECONDS", "30");
    GBPPrepare();
    // Once Wine's stand-in is making the folder in the background.
    for (int i = 0; i < 500 && Read(folder_ / "wineboot.pid").empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const pid_t wineboot = std::atoi(Read(folder_ / "wineboot.pid").c_str());
    ASSERT_GT(wineboot, 0) << "wineboot did not start";
    stopWhenTold = true;
    StderrCapture capture;
    const auto start = Clock::now();
    EXPECT_EQ(Bounded(5000, "InitGBPMode", [] { return InitGBPMode(4); }), GBP_PORT_ERROR);
    const long long tookMs = MsSince(start);
    const std::string trace = capture.Text();
    EXPECT_LT(tookMs, 1000) << trace;
    EXPECT_NE(trace.find("making Wine's folder was given up: the program is ending"),
              std::string::npos)
        << trace;
    // Wine's stand-in and what it started have gone with it, and nothing is
    // taken for made. A process ended with its group leaves /proc only once
    // it has run its exit and been reaped, which on a busy machine (or under
    // the sanitizers) can be a moment after the signal.
    std::vector<pid_t> left = hosted_fixture::LiveInGroup(wineboot);
    for (int i = 0; i < 200 && !left.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        left = hosted_fixture::LiveInGroup(wineboot);
    }
    EXPECT_EQ(left, std::vector<pid_t>{}) << "processes of wineboot's group are left";
    EXPECT_FALSE(fs::exists(Wine()));
    // The next start makes it whole.
    stopWhenTold = false;
    env_.Set("WINEBOOT_SECONDS", "0");
    ASSERT_EQ(InitGBPMode(4), GBP_OK);
    EndGBPMode();
    EXPECT_EQ(Read(Wine() / "system.reg"), "#arch=win32\n");
    EXPECT_EQ(Beside(Wine()), std::vector<std::string>{"wine"});
}

TEST_F(WineFolder, NothingOfWineStartsWithNoLibraryNamed) {
    env_.Unset("GBP_LIBRARY");
    GBPPrepare();
    // The library's own protocol, on a device that is no serial line.
    EXPECT_EQ(InitGBPMode(4), GBP_PORT_ERROR);
    EndGBPMode();
    EXPECT_FALSE(fs::exists(folder_ / "wineboot.log"));
    EXPECT_FALSE(fs::exists(folder_ / "data"));
    EXPECT_FALSE(fs::exists(Log()));
}

}  // namespace
