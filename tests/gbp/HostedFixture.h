// What the tests of a Windows phone library hosted behind libGBP.so use
// without Wine: a folder of their own with a usable library file, a stand-in
// for Wine on the PATH (a shell script: "wine wineboot" makes a folder as
// Wine's would look, any other program it runs as it is), the stand-in host
// (StandInHost.cpp) in velmoran-gbp-host.exe's place, the per-user folders
// and the trace on; and calls bounded by the test's own clock.
#pragma once

#include "tests/gbp/LibraryImage.h"
#include "tests/support/Environment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace hosted_fixture {

namespace fs = std::filesystem;

inline std::string Read(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void WriteScript(const fs::path& path, const std::string& text) {
    std::ofstream(path) << text;
    fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
}

// Whether the process is there (a zombie counts as gone).
inline bool Alive(pid_t pid) {
    if (pid <= 0 || kill(pid, 0) != 0) {
        return false;
    }
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const std::size_t close = text.rfind(')');
    return close == std::string::npos || close + 2 >= text.size() || text[close + 2] != 'Z';
}

// The processes of a process group that are still there (zombies left to
// a reaper that never comes are gone).
inline std::vector<pid_t> LiveInGroup(pid_t group) {
    std::vector<pid_t> live;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        std::ifstream stat(entry.path() / "stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        const std::size_t close = text.rfind(')');
        if (close == std::string::npos) {
            continue;
        }
        // After the name: state, parent, group.
        std::istringstream fields(text.substr(close + 2));
        char state = 0;
        long parent = 0;
        long pgrp = 0;
        fields >> state >> parent >> pgrp;
        if (pgrp == group && state != 'Z') {
            live.push_back(static_cast<pid_t>(std::stol(name)));
        }
    }
    return live;
}

class HostedTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() /
                  ("gbp-hosted-" + std::to_string(getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder_);
        fs::create_directories(folder_ / "bin");
        library_image::WriteUsableLibrary(folder_ / "GBP.DLL");
        WriteScript(folder_ / "bin" / "wine", WineScript());
        WriteScript(folder_ / "bin" / "wineserver", "#!/bin/sh\nexit 0\n");
        env_.Set("PATH", (folder_ / "bin").string() + ":" + std::getenv("PATH"));
        env_.Set("GBP_LIBRARY", (folder_ / "GBP.DLL").string());
        env_.Set("VELMORAN_GBP_HOST", STAND_IN_HOST_PATH);
        env_.Set("STAND_IN_HOST_LOG", Log().string());
        env_.Set("XDG_DATA_HOME", (folder_ / "data").string());
        env_.Set("XDG_CONFIG_HOME", (folder_ / "config").string());
        env_.Set("GBP_TRACE", "1");
        env_.Set("GBP_COM4", "/dev/null");
        env_.Unset("STAND_IN_HOST");
        env_.Unset("GBP_HOST_TIMEOUT_MS");
        env_.Unset("WINEBOOT_SECONDS");
        env_.Set("DISPLAY", ":99");
    }
    void TearDown() override { fs::remove_all(folder_); }

    // Wine's stand-in. "wine wineboot --init" makes what Wine makes in a
    // folder (its registry's first line names the half of Wine it is for),
    // after WINEBOOT_SECONDS when set, and writes down its environment in
    // wineboot.log and its process id in wineboot.pid; any other program runs as it is.
    // "wineserver" does nothing.
    virtual std::string WineScript() const {
        return "#!/bin/sh\n"
               "if [ \"$1\" = wineboot ]; then\n"
               "  echo \"WINEARCH=$WINEARCH DISPLAY=${DISPLAY-unset} "
               "WINEDLLOVERRIDES=$WINEDLLOVERRIDES\" >>\"" +
               (folder_ / "wineboot.log").string() +
               "\"\n"
               "  echo $$ >\"" +
               (folder_ / "wineboot.pid").string() +
               "\"\n"
               "  sleep \"${WINEBOOT_SECONDS:-0}\"\n"
               "  mkdir -p \"$WINEPREFIX/drive_c\" &&\n"
               "    printf '#arch=%s\\n' \"${WINEARCH:-win64}\" >\"$WINEPREFIX/system.reg\"\n"
               "  exit $?\n"
               "fi\n"
               "exec \"$@\"\n";
    }

    // How often Wine's folder was made, by wineboot's log.
    int Wineboots() const {
        const std::string log = Read(folder_ / "wineboot.log");
        return static_cast<int>(std::count(log.begin(), log.end(), '\n'));
    }

    // Names a library file of its own for a case, so that the host started
    // for a case before is not taken for this one's.
    void UseOwnLibrary(const std::string& name) {
        const fs::path path = folder_ / (name + ".dll");
        library_image::WriteUsableLibrary(path);
        env_.Set("GBP_LIBRARY", path.string());
    }

    fs::path Log() const { return folder_ / "host.log"; }
    fs::path Wine() const { return folder_ / "data" / "velmoran" / "wine"; }

    // The process id of the stand-in host started last; 0 before any.
    pid_t LastHost() const {
        std::istringstream lines(Read(Log()));
        std::string line;
        pid_t pid = 0;
        while (std::getline(lines, line)) {
            if (line.rfind("pid ", 0) == 0) {
                pid = static_cast<pid_t>(std::atoi(line.c_str() + 4));
            }
        }
        return pid;
    }

    // Runs a call of the library on a thread of its own and waits at most
    // `boundMs` for it. When it has not returned by then the test fails, and
    // the stand-in host is killed so that the call can return and the test
    // end by itself, never by the test runner's time-out.
    template <typename Call>
    auto Bounded(int boundMs, const std::string& what, Call call) -> decltype(call()) {
        auto result = std::async(std::launch::async, call);
        if (result.wait_for(std::chrono::milliseconds(boundMs)) != std::future_status::ready) {
            ADD_FAILURE() << what << " did not return within " << boundMs << " ms";
            kill(LastHost(), SIGKILL);
        }
        return result.get();
    }

    fs::path folder_;
    ScopedEnvironment env_;
};

}  // namespace hosted_fixture
