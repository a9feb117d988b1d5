// Which device a COM port becomes, against the phone emulator's
// pseudo-terminal: GBP_COM<n>, the per-user link, Wine's link and
// /dev/ttyS<n-1>, in that order, the first that names a device deciding; and
// the GBP_TRACE lines on standard error, which are there only when asked for.
#include "gbp/include/GBP.h"
#include "tests/support/EmulatorProcess.h"
#include "tests/support/Environment.h"
#include "tests/support/FileTestSupport.h"
#include "tests/support/StderrCapture.h"

#include <gtest/gtest.h>

#include <array>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <poll.h>
#include <pty.h>
#include <sstream>
#include <stdexcept>
#include <stdlib.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

#ifndef GBP_OPEN_PORT_PATH
#error "GBP_OPEN_PORT_PATH names the helper that opens a port as another user"
#endif
#ifndef GBP_LIBRARY_PATH
#error "GBP_LIBRARY_PATH names the phone library the helper loads"
#endif

namespace {

namespace fs = std::filesystem;
using emulator_harness::EmulatorOptions;
using emulator_harness::EmulatorProcess;

constexpr std::size_t Size = 5565;

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// Whether `needles` appear in `lines` in this order (a needle after another
// on the same line counts).
bool InOrder(const std::vector<std::string>& lines, const std::vector<std::string>& needles) {
    std::size_t line = 0;
    std::size_t from = 0;
    for (const std::string& needle : needles) {
        for (;; ++line, from = 0) {
            if (line == lines.size()) {
                return false;
            }
            const std::size_t at = lines[line].find(needle, from);
            if (at != std::string::npos) {
                from = at + needle.size();
                break;
            }
        }
    }
    return true;
}

// A home folder of its own for each test, and no mapping of any port but
// what the test makes. Timeouts far beyond what a loaded machine adds, as the
// exchanges are expected to succeed; a case about a timeout sets a short one.
class PortMapping : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "gbp-home-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        home_ = pattern;
        env_.Set("HOME", home_);
        for (const char* name : {"XDG_CONFIG_HOME", "WINEPREFIX", "GBP_TRACE"}) {
            env_.Unset(name);
        }
        for (int n = 1; n <= 6; ++n) {
            env_.Unset("GBP_COM" + std::to_string(n));
        }
        AnswerExpected();
    }
    // A margin no load reaches, where an answer is expected.
    void AnswerExpected() {
        env_.Set("GBP_TIMEOUT_MS", "2000");
        env_.Set("GBP_RETRIES", "3");
    }
    // Short timeouts, for a case where no answer is expected.
    void NoAnswerExpected() {
        env_.Set("GBP_TIMEOUT_MS", "40");
        env_.Set("GBP_RETRIES", "1");
    }
    void TearDown() override {
        env_.Unset("GBP_TRACE");
        EndGBPMode();
        std::error_code ignored;
        fs::remove_all(home_, ignored);
    }

    // Makes `path` a symbolic link to `target`, with the folders above it.
    static void Link(const std::string& path, const std::string& target) {
        fs::create_directories(fs::path(path).parent_path());
        fs::create_symlink(target, path);
    }

    // A phone whose device no variable names.
    static EmulatorOptions Unmapped() {
        EmulatorOptions o;
        o.exportDevice = false;
        return o;
    }

    std::string home_;
    ScopedEnvironment env_;
};

// The tests change the mapping's variables for one scope at a time: each goes
// back to its old value, or is unset again, however often it was changed.
TEST(ScopedEnvironment, PutsBackTheOldValueOrUnsets) {
    const char* set = "VELMORAN_TEST_WAS_SET";
    const char* unset = "VELMORAN_TEST_WAS_UNSET";
    ::setenv(set, "before", 1);
    ::unsetenv(unset);
    {
        ScopedEnvironment env(set, "first");
        env.Set(unset, "new");
        env.Set(set, "second");
        env.Unset(unset);
        env.Set(unset, "again");
        EXPECT_STREQ(::getenv(set), "second");
        EXPECT_STREQ(::getenv(unset), "again");
    }
    EXPECT_STREQ(::getenv(set), "before");
    EXPECT_EQ(::getenv(unset), nullptr);
    ::unsetenv(set);
}

TEST_F(PortMapping, EachSourceAloneLeadsToThePhone) {
    EmulatorProcess phone(Unmapped());
    const std::string device = phone.Device();
    struct Case {
        const char* name;
        int port;
        // Maps the port in the given home folder; returns what the trace
        // must say COM<port> is.
        std::function<std::string(const std::string& home, ScopedEnvironment& env)> map;
    };
    const Case cases[] = {
        {"GBP_COM4", 4,
         [&](const std::string&, ScopedEnvironment& env) {
             env.Set("GBP_COM4", device);
             return "COM4 is " + device + " (from GBP_COM4)";
         }},
        {"~/.config/gbp/com4", 4,
         [&](const std::string& home, ScopedEnvironment&) {
             Link(home + "/.config/gbp/com4", device);
             return "COM4 is " + home + "/.config/gbp/com4 (from the link " + home +
                    "/.config/gbp/com4 -> " + device + ")";
         }},
        {"~/.config/gbp/com2 for COM2", 2,
         [&](const std::string& home, ScopedEnvironment&) {
             Link(home + "/.config/gbp/com2", device);
             return "COM2 is " + home + "/.config/gbp/com2 (from the link";
         }},
        {"$XDG_CONFIG_HOME/gbp/com4", 4,
         [&](const std::string& home, ScopedEnvironment& env) {
             env.Set("XDG_CONFIG_HOME", home + "/config");
             Link(home + "/config/gbp/com4", device);
             return "COM4 is " + home + "/config/gbp/com4 (from the link";
         }},
        {"relative XDG_CONFIG_HOME is ignored", 4,
         [&](const std::string& home, ScopedEnvironment& env) {
             env.Set("XDG_CONFIG_HOME", "config");
             Link(home + "/.config/gbp/com4", device);
             return "COM4 is " + home + "/.config/gbp/com4 (from the link";
         }},
        {"~/.wine/dosdevices/com4", 4,
         [&](const std::string& home, ScopedEnvironment&) {
             Link(home + "/.wine/dosdevices/com4", device);
             return "COM4 is " + home + "/.wine/dosdevices/com4 (from the link";
         }},
        {"$WINEPREFIX/dosdevices/com4", 4,
         [&](const std::string& home, ScopedEnvironment& env) {
             env.Set("WINEPREFIX", home + "/prefix");
             Link(home + "/prefix/dosdevices/com4", device);
             return "COM4 is " + home + "/prefix/dosdevices/com4 (from the link";
         }},
        {"empty GBP_COM4 counts as unset", 4,
         [&](const std::string& home, ScopedEnvironment& env) {
             env.Set("GBP_COM4", "");
             Link(home + "/.config/gbp/com4", device);
             return "COM4 is " + home + "/.config/gbp/com4 (from the link";
         }},
    };
    int i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string home = home_ + "/case" + std::to_string(i++);
        fs::create_directories(home);
        ScopedEnvironment env;
        env.Set("HOME", home);
        env.Set("GBP_TRACE", "1");
        const std::string expected = c.map(home, env);
        StderrCapture trace;
        const std::int32_t opened = InitGBPMode(static_cast<std::uint8_t>(c.port));
        std::vector<std::uint8_t> buffer(Size, 0);
        const std::int32_t read = opened == GBP_OK ? ReadNVMFile(16, 4, buffer.data(), 0) : 0;
        EndGBPMode();
        const std::string text = trace.Text();
        EXPECT_EQ(opened, GBP_OK) << text;
        EXPECT_EQ(read, GBP_OK) << text;
        EXPECT_NE(text.find("GBP: " + expected), std::string::npos)
            << "expected: " << expected << "\ntrace:\n"
            << text;
    }
}

TEST_F(PortMapping, FirstSourceThatNamesADeviceDecides) {
    EmulatorProcess phone(Unmapped());
    const std::string device = phone.Device();
    const std::string config = home_ + "/.config/gbp/com4";
    const std::string wine = home_ + "/.wine/dosdevices/com4";
    const std::string missing = home_ + "/no-such-tty";
    struct Case {
        const char* name;
        std::function<void()> map;
        std::int32_t result;
        std::string traced;  // a line the trace must hold
    };
    const Case cases[] = {
        {"GBP_COM4 naming a missing device hides the per-user link",
         [&] {
             env_.Set("GBP_COM4", missing);
             Link(config, device);
         },
         GBP_PORT_ERROR, "GBP: cannot open " + missing + ": No such file or directory"},
        {"a dangling per-user link hides Wine's link",
         [&] {
             Link(config, missing);
             Link(wine, device);
         },
         GBP_PORT_ERROR, "GBP: cannot open " + config + ": No such file or directory"},
        {"a dangling Wine link hides /dev/ttyS3", [&] { Link(wine, missing); }, GBP_PORT_ERROR,
         "GBP: COM4 is " + wine + " (from the link " + wine + " -> " + missing + ")"},
        {"the per-user link hides a dangling Wine link",
         [&] {
             Link(config, device);
             Link(wine, missing);
         },
         GBP_OK, "GBP: InitGBPMode(4) = 1 (ok)"},
        {"GBP_COM4 hides a dangling per-user link",
         [&] {
             env_.Set("GBP_COM4", device);
             Link(config, missing);
         },
         GBP_OK, "GBP: COM4 is " + device + " (from GBP_COM4)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(home_ + "/.config");
        fs::remove_all(home_ + "/.wine");
        env_.Unset("GBP_COM4");
        env_.Set("GBP_TRACE", "1");
        c.map();
        StderrCapture trace;
        const std::int32_t result = InitGBPMode(4);
        EndGBPMode();
        const std::string text = trace.Text();
        EXPECT_EQ(result, c.result) << text;
        EXPECT_NE(text.find(c.traced), std::string::npos)
            << "expected: " << c.traced << "\ntrace:\n"
            << text;
    }
}

TEST_F(PortMapping, WithNothingMappedComNIsTtySNMinus1) {
    NoAnswerExpected();
    env_.Set("GBP_TRACE", "1");
    StderrCapture trace;
    // Whatever /dev/ttyS3 is on this machine, there is no phone behind it.
    EXPECT_NE(InitGBPMode(4), GBP_OK);
    const std::string text = trace.Text();
    EXPECT_NE(text.find("GBP: COM4 is /dev/ttyS3 (by default: no GBP_COM4, no " + home_ +
                        "/.config/gbp/com4, no " + home_ + "/.wine/dosdevices/com4)"),
              std::string::npos)
        << text;
}

TEST_F(PortMapping, TraceTellsEveryStepOfATransfer) {
    EmulatorProcess phone;  // GBP_COM4 names it
    env_.Set("GBP_TRACE", "1");
    StderrCapture capture;
    ASSERT_EQ(InitGBPMode(4), GBP_OK);
    std::vector<std::uint8_t> buffer(Size, 0);
    EXPECT_EQ(ReadNVMFile(16, 4, buffer.data(), 0), GBP_OK);
    EndGBPMode();
    ASSERT_EQ(InitGBPMode(4), GBP_OK);
    EXPECT_EQ(ClearNVMFile(16, 4), GBP_OK);
    EXPECT_EQ(WriteNVMFile(16, 4, buffer.data(), static_cast<std::int32_t>(Size)), GBP_OK);
    EndGBPMode();
    EXPECT_EQ(ClearNVMFile(16, 4), GBP_NOT_OPEN);
    const std::vector<std::string> lines = Lines(capture.Text());
    std::ostringstream all;
    for (const std::string& line : lines) {
        all << line << "\n";
        EXPECT_EQ(line.rfind("GBP: ", 0), 0u) << line;
    }
    EXPECT_TRUE(InOrder(
        lines,
        {"COM4 is " + phone.Device() + " (from GBP_COM4)",
         "opened " + phone.Device() + " at 115200 baud", "Open #", "InitGBPMode(4) = 1 (ok)",
         "Read 16-04 at 0, 4096 bytes #", "Read 16-04 at 4096, 1469 bytes #",
         "ReadNVMFile(16, 4, buffer, 0) = 1 (ok)", "Close #", "EndGBPMode(): session closed",
         "InitGBPMode(4) = 1 (ok)", "Erase 16-04 #", "ClearNVMFile(16, 4) = 1 (ok)",
         "Write 16-04 at 0, 4096 of 5565 bytes #", "Write 16-04 at 4096, 1469 of 5565 bytes #",
         "WriteNVMFile(16, 4, buffer, 5565) = 1 (ok)", "EndGBPMode(): session closed",
         "ClearNVMFile(16, 4) = -3 (no session open)"}))
        << all.str();
}

TEST_F(PortMapping, TraceTellsWhyAnExchangeOrAnOpenFailed) {
    struct Case {
        const char* name;
        std::vector<std::string> emulator;  // no emulator when empty
        std::string device;                 // used without an emulator
        std::function<void()> calls;
        std::vector<std::string> traced;
    };
    const Case cases[] = {
        {"refused erase",
         {"--refuse-erase"},
         "",
         [] {
             ASSERT_EQ(InitGBPMode(4), GBP_OK);
             EXPECT_EQ(ClearNVMFile(16, 4), GBP_REFUSED);
         },
         {"Erase 16-04 #", "refused by the phone, reason 3 (erase refused)",
          "ClearNVMFile(16, 4) = -1 (refused)"}},
        {"phone that never answers",
         {"--mute"},
         "",
         [this] {
             NoAnswerExpected();
             EXPECT_EQ(InitGBPMode(4), GBP_NO_ANSWER);
         },
         {"Open #", "no answer, 2 attempts of 40 ms", "InitGBPMode(4) = 0 (no answer)"}},
        {"not a serial line",
         {},
         "/dev/null",
         [] { EXPECT_EQ(InitGBPMode(4), GBP_PORT_ERROR); },
         {"COM4 is /dev/null (from GBP_COM4)",
          "/dev/null is not a serial line (tcgetattr: ", "InitGBPMode(4) = -5 (port error)"}},
        {"port out of range",
         {},
         "",
         [] { EXPECT_EQ(InitGBPMode(7), GBP_BAD_ARGUMENT); },
         {"InitGBPMode(7) = -4 (bad argument): ports are 1 to 6"}},
        // A rate the line cannot be set to is refused, not replaced by another.
        {"unknown line rate",
         {},
         "",
         [] {
             ScopedEnvironment baud("GBP_BAUD", "56000");
             EXPECT_EQ(InitGBPMode(4), GBP_PORT_ERROR);
         },
         {"InitGBPMode(4) = -5 (port error): GBP_BAUD \"56000\" is not a line rate the "
          "library sets (9600, 19200, 38400, 57600, 115200, 230400, 460800, 921600)"}},
        {"line rate that is no number",
         {},
         "",
         [] {
             ScopedEnvironment baud("GBP_BAUD", "fast");
             EXPECT_EQ(InitGBPMode(4), GBP_PORT_ERROR);
         },
         {"GBP_BAUD \"fast\" is not a line rate"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<EmulatorProcess> phone;
        if (!c.emulator.empty()) {
            EmulatorOptions o;
            o.args = c.emulator;
            phone.emplace(o);
        } else if (!c.device.empty()) {
            env_.Set("GBP_COM4", c.device);
        }
        env_.Set("GBP_TRACE", "1");
        StderrCapture capture;
        c.calls();
        EndGBPMode();
        const std::string text = capture.Text();
        EXPECT_TRUE(InOrder(Lines(text), c.traced)) << text;
    }
}

TEST_F(PortMapping, WithoutGbpTraceNothingIsWritten) {
    EmulatorProcess phone(Unmapped());
    Link(home_ + "/.config/gbp/com4", phone.Device());
    Link(home_ + "/.config/gbp/com5", home_ + "/no-such-tty");
    for (const char* value : {static_cast<const char*>(nullptr), "", "0"}) {
        SCOPED_TRACE(value ? std::string("GBP_TRACE=\"") + value + "\"" : "GBP_TRACE unset");
        ScopedEnvironment env;
        if (value) {
            env.Set("GBP_TRACE", value);
        } else {
            env.Unset("GBP_TRACE");
        }
        StderrCapture capture;
        ASSERT_EQ(InitGBPMode(4), GBP_OK);
        std::vector<std::uint8_t> buffer(Size, 0);
        EXPECT_EQ(ReadNVMFile(16, 4, buffer.data(), 0), GBP_OK);
        EXPECT_EQ(ClearNVMFile(16, 4), GBP_OK);
        EXPECT_EQ(WriteNVMFile(16, 4, buffer.data(), static_cast<std::int32_t>(Size)), GBP_OK);
        EndGBPMode();
        EXPECT_EQ(InitGBPMode(5), GBP_PORT_ERROR);
        EXPECT_EQ(InitGBPMode(0), GBP_BAD_ARGUMENT);
        EndGBPMode();
        EXPECT_EQ(capture.Text(), "");
    }
}

TEST_F(PortMapping, TraceFollowsGbpTraceAtEachCall) {
    EmulatorProcess phone;
    env_.Set("GBP_TRACE", "1");
    {
        StderrCapture opened;
        ASSERT_EQ(InitGBPMode(4), GBP_OK);
        EXPECT_NE(opened.Text(), "");
    }
    env_.Unset("GBP_TRACE");
    StderrCapture capture;
    EXPECT_EQ(ClearNVMFile(16, 4), GBP_OK);
    EndGBPMode();
    EXPECT_EQ(capture.Text(), "") << "a session opened with the trace on went on tracing";
}

// Runs a shell command and returns its status and what it wrote to either output.
std::pair<int, std::string> RunShell(const std::string& command) {
    std::string out;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) {
        return {-1, out};
    }
    std::array<char, 512> buffer{};
    for (std::size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0;) {
        out.append(buffer.data(), n);
    }
    return {pclose(pipe), out};
}

// The helper and the library copied into a folder of their own that every
// user may read, since the build folder may sit where another user cannot
// reach (a checkout under /root, a private temporary folder).
class OpenPortStage {
public:
    OpenPortStage() {
        std::string pattern = (std::filesystem::temp_directory_path() / "gbp-open-port-XXXXXX");
        if (mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("cannot make a folder for the helper");
        }
        folder_ = pattern;
        namespace fs = std::filesystem;
        fs::copy_file(GBP_OPEN_PORT_PATH, folder_ / "gbp_open_port");
        fs::copy_file(GBP_LIBRARY_PATH, folder_ / "libGBP.so");
        for (const fs::path& p : {folder_, folder_ / "gbp_open_port", folder_ / "libGBP.so"}) {
            fs::permissions(p, fs::perms::owner_all | fs::perms::group_read |
                                   fs::perms::group_exec | fs::perms::others_read |
                                   fs::perms::others_exec);
        }
    }
    ~OpenPortStage() {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    OpenPortStage(const OpenPortStage&) = delete;
    OpenPortStage& operator=(const OpenPortStage&) = delete;

    // The command line that runs the helper, finding the copied library.
    std::string Command() const {
        return "env LD_LIBRARY_PATH=" + folder_.string() + " " +
               (folder_ / "gbp_open_port").string();
    }

private:
    std::filesystem::path folder_;
};

TEST_F(PortMapping, PermissionDeniedIsTracedWithTheDialoutHint) {
    // The device is the emulator's pseudo-terminal, open to its owner only;
    // the port is opened by an unprivileged user (root would pass).
    EmulatorProcess phone(Unmapped());
    ASSERT_EQ(chmod(phone.Device().c_str(), 0600), 0);
    std::string as;
    if (getuid() == 0) {
        as = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
    } else {
        ASSERT_NE(access(phone.Device().c_str(), R_OK | W_OK), 0)
            << "this user can open the device; the test needs one who cannot";
    }
    const OpenPortStage helper;
    const auto [status, out] =
        RunShell("env GBP_TRACE=1 GBP_COM4=" + phone.Device() + " " + as + helper.Command() + " 4");
    EXPECT_EQ(status, 0) << out;
    const std::vector<std::string> lines = Lines(out);
    EXPECT_TRUE(
        InOrder(lines, {"GBP: cannot open " + phone.Device() + ": Permission denied",
                        "GBP: hint: ", "GBP: InitGBPMode(4) = -5 (port error)", "result -5"}))
        << out;
    EXPECT_NE(out.find("group dialout"), std::string::npos) << out;
    EXPECT_NE(out.find("sudo adduser $USER dialout"), std::string::npos) << out;
}

// What a run of the helper came to: how it ended and what it printed.
struct HelperRun {
    bool exited = false;  // false: killed by a signal, or stopped after the deadline
    int status = -1;      // exit status, or the signal that ended it
    std::string out;      // standard output
};

// Runs the open-port helper for COM4 with the trace on and standard error on
// `stderrFd`, and stops it after 20 s.
HelperRun RunHelperWithStderr(int stderrFd) {
    int out[2];
    if (pipe(out) != 0) {
        return {};
    }
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        dup2(stderrFd, STDERR_FILENO);
        // As a program started from a shell: a runner that ignores SIGPIPE
        // would hide a trace that lets it kill its program.
        signal(SIGPIPE, SIG_DFL);
        setenv("GBP_TRACE", "1", 1);
        setenv("GBP_COM4", "/dev/null", 1);
        execl(GBP_OPEN_PORT_PATH, GBP_OPEN_PORT_PATH, "4", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    HelperRun run;
    int status = 0;
    pid_t done = 0;
    for (int waited = 0; (done = waitpid(pid, &status, WNOHANG)) == 0 && waited < 2000; ++waited) {
        usleep(10000);
    }
    if (done == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        run.out = "(still running after 20 s)";
    } else {
        run.exited = WIFEXITED(status);
        run.status = run.exited ? WEXITSTATUS(status) : WTERMSIG(status);
    }
    char buffer[512];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) {
        run.out.append(buffer, static_cast<std::size_t>(n));
    }
    close(out[0]);
    return run;
}

// The trace is a guest in its program: standard error with no reader, or one
// that reads nothing, neither kills the program (SIGPIPE) nor holds it up.
TEST(Trace, NeitherKillsNorStopsItsProgram) {
    {
        SCOPED_TRACE("standard error is a pipe whose reader has gone");
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        close(fds[0]);
        const HelperRun run = RunHelperWithStderr(fds[1]);
        close(fds[1]);
        EXPECT_TRUE(run.exited) << "ended by signal " << run.status << " " << run.out;
        EXPECT_EQ(run.out, "result -5\n");
    }
    {
        SCOPED_TRACE("standard error is a full pipe nobody reads");
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        const int flags = fcntl(fds[1], F_GETFL);
        fcntl(fds[1], F_SETFL, flags | O_NONBLOCK);
        const std::string block(4096, 'x');
        while (write(fds[1], block.data(), block.size()) > 0) {
        }
        fcntl(fds[1], F_SETFL, flags);
        const HelperRun run = RunHelperWithStderr(fds[1]);
        close(fds[0]);
        close(fds[1]);
        EXPECT_TRUE(run.exited) << run.out;
        EXPECT_EQ(run.out, "result -5\n");
    }
}

// The settings of a terminal as the comparison below sees them.
std::string Settings(int fd) {
    termios t{};
    if (tcgetattr(fd, &t) != 0) {
        return std::string("tcgetattr: ") + std::strerror(errno);
    }
    std::ostringstream text;
    text << std::hex << "iflag " << t.c_iflag << " oflag " << t.c_oflag << " cflag " << t.c_cflag
         << " lflag " << t.c_lflag << " ispeed " << cfgetispeed(&t) << " ospeed " << cfgetospeed(&t)
         << " cc";
    for (const cc_t c : t.c_cc) {
        text << ' ' << static_cast<int>(c);
    }
    return text.str();
}

// Sets `fd` to a terminal's everyday settings (canonical, echo, output
// processing, 9600 baud), which raw mode differs from everywhere.
void MakeCooked(int fd) {
    termios t{};
    ASSERT_EQ(tcgetattr(fd, &t), 0);
    t.c_iflag |= ICRNL | IXON;
    t.c_oflag |= OPOST | ONLCR;
    t.c_lflag |= ICANON | ECHO | ISIG | IEXTEN;
    cfsetispeed(&t, B9600);
    cfsetospeed(&t, B9600);
    ASSERT_EQ(tcsetattr(fd, TCSANOW, &t), 0);
}

// A terminal named as the port gets its own settings back however the
// session ends.
TEST_F(PortMapping, ATerminalNamedAsThePortKeepsItsSettings) {
    {
        SCOPED_TRACE("InitGBPMode fails: nobody answers on the terminal");
        int master = -1;
        int terminal = -1;
        char name[256] = {};
        ASSERT_EQ(openpty(&master, &terminal, name, nullptr, nullptr), 0);
        MakeCooked(terminal);
        const std::string before = Settings(terminal);
        env_.Set("GBP_COM4", name);
        NoAnswerExpected();
        EXPECT_EQ(InitGBPMode(4), GBP_NO_ANSWER);
        EXPECT_EQ(Settings(terminal), before);
        close(terminal);
        close(master);
        AnswerExpected();
    }
    EmulatorProcess phone;
    const int terminal = open(phone.Device().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(terminal, 0);
    MakeCooked(terminal);
    const std::string before = Settings(terminal);
    {
        SCOPED_TRACE("EndGBPMode");
        ASSERT_EQ(InitGBPMode(4), GBP_OK);
        EXPECT_NE(Settings(terminal), before) << "the session did not set the line up";
        EndGBPMode();
        EXPECT_EQ(Settings(terminal), before);
    }
    {
        SCOPED_TRACE("InitGBPMode closes the session still open");
        ASSERT_EQ(InitGBPMode(4), GBP_OK);
        EXPECT_EQ(InitGBPMode(7), GBP_BAD_ARGUMENT);
        EXPECT_EQ(Settings(terminal), before);
    }
    close(terminal);
}

// A relative WINEPREFIX is ignored, as Wine ignores it: the port falls back to
// the next source.
TEST_F(PortMapping, RelativeWinePrefixIsIgnored) {
    EmulatorProcess phone(Unmapped());
    Link(home_ + "/relative-wine/dosdevices/com4", phone.Device());
    const fs::path was = fs::current_path();
    fs::current_path(home_);
    env_.Set("WINEPREFIX", "relative-wine");
    env_.Set("GBP_TRACE", "1");
    StderrCapture capture;
    EXPECT_NE(InitGBPMode(4), GBP_OK);
    const std::string text = capture.Text();
    fs::current_path(was);
    EXPECT_NE(text.find("COM4 is /dev/ttyS3 (by default: "), std::string::npos) << text;
}

// Only "no such entry" moves on to the next source: a per-user folder the
// user may not read fails the open, and the trace says which source and why,
// where moving on would open Wine's device instead.
TEST_F(PortMapping, AnUnreadablePerUserLinkFailsTheOpen) {
    SKIP_UNLESS_AVAILABLE(filetest::UnprivilegedUserLack());
    const filetest::Account user = *filetest::UnprivilegedAccount();
    std::string pattern = (fs::temp_directory_path() / "gbp-user-home-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const std::string home = pattern;
    Link(home + "/.config/gbp/com4", "/dev/null");
    Link(home + "/.wine/dosdevices/com4", "/dev/null");
    for (const char* path : {"", "/.config", "/.config/gbp", "/.wine", "/.wine/dosdevices"}) {
        ASSERT_EQ(lchown((home + path).c_str(), user.uid, user.gid), 0) << path;
        ASSERT_EQ(chmod((home + path).c_str(), 0755), 0) << path;
    }
    ASSERT_EQ(chmod((home + "/.config/gbp").c_str(), 0), 0);
    const OpenPortStage helper;
    std::string as;
    if (getuid() == 0) {
        as = "setpriv --reuid=" + std::to_string(user.uid) +
             " --regid=" + std::to_string(user.gid) + " --clear-groups ";
    }
    const auto [status, out] =
        RunShell("env -u XDG_CONFIG_HOME -u WINEPREFIX -u GBP_COM4 HOME=" + home + " GBP_TRACE=1 " +
                 as + helper.Command() + " 4");
    chmod((home + "/.config/gbp").c_str(), 0755);
    std::error_code ignored;
    fs::remove_all(home, ignored);
    EXPECT_EQ(status, 0) << out;
    EXPECT_TRUE(
        InOrder(Lines(out), {"GBP: InitGBPMode(4) = -5 (port error): COM4: cannot look at " + home +
                                 "/.config/gbp/com4: Permission denied",
                             "result -5"}))
        << out;
    EXPECT_EQ(out.find(".wine"), std::string::npos) << out;
}

}  // namespace
