// A phone emulator process for tests: starts velmoran-phone-emulator with the given
// options, waits for its device path, points GBP_COM<port> of this process
// at it (unless told not to), and stops it in the destructor. The emulator writes its NVM file
// 16-04 to a store file in a private temporary folder, readable after the run.
// The harness never writes that file itself: whatever it holds, the emulator
// wrote (after a change, at exit). The initial content goes to a separate
// --sec file, which the emulator must leave as it is.
//
//   emulator_harness::EmulatorProcess phone({.initial = bytes, .args = {"--refuse-write"}});
//   ... InitGBPMode(4) ... or drive the window's Download/Upload ...
//   phone.Stop();
//   EXPECT_EQ(phone.Store(), expected);
//
// The binary is the one built with this harness (PHONE_EMULATOR_PATH), or the
// one named by the environment variable PHONE_EMULATOR when set. Failures to
// start throw std::runtime_error. Not thread-safe (it calls setenv).
#pragma once

#include "tests/support/Environment.h"

#include <cstdint>
#include <optional>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace emulator_harness {

struct EmulatorOptions {
    // Content of 16-04 at start; none: the emulator's blank entry.
    std::optional<std::vector<std::uint8_t>> initial;
    // Further emulator options, e.g. {"--refuse-erase"} or {"--baud", "115200"}
    // (see velmoran-phone-emulator --help). --sec and --store are added by the harness.
    std::vector<std::string> args;
    // COM port number whose GBP_COM<port> variable is set (1..6).
    int port = 4;
    // Set GBP_COM<port>; false leaves the port's mapping to the test (a link
    // made with --link, say).
    bool exportDevice = true;
    // Also set GBP_TIMEOUT_MS / GBP_RETRIES for this process (restored after)
    // so failures in tests take milliseconds; 0 / -1 leaves them alone.
    int timeoutMs = 0;
    int retries = -1;
    // Where the private folder with the store and --sec files is made; empty:
    // the system's temporary folder.
    std::string folder;
};

// Options for exchanges expected to succeed, or to end on a refusal or a
// dropped line, which waits for no timeout: timeouts far beyond what a loaded
// machine or a sanitizer run adds, which cost nothing while the phone answers.
inline EmulatorOptions Patient(std::vector<std::string> args = {}) {
    EmulatorOptions o;
    o.args = std::move(args);
    o.timeoutMs = 2000;
    o.retries = 3;
    return o;
}

struct WireCounts {
    unsigned long long sent = 0;       // bytes the emulator sent
    unsigned long long received = 0;   // bytes it received
    unsigned long long corrupted = 0;  // bytes it damaged on purpose
    // Seconds from the first byte on the line to the last, of those since
    // the counts before these were asked for.
    double span = 0;
    // The line settings the peer had set while its bytes came, e.g.
    // "115200/8N1" (several separated by commas; "none" before any byte).
    std::string line;
};

class EmulatorProcess {
public:
    explicit EmulatorProcess(EmulatorOptions options = {});
    ~EmulatorProcess();
    EmulatorProcess(const EmulatorProcess&) = delete;
    EmulatorProcess& operator=(const EmulatorProcess&) = delete;

    // The pseudo-terminal device, e.g. "/dev/pts/7" (also in GBP_COM<port>).
    const std::string& Device() const { return device_; }
    // The store file the emulator writes 16-04 to (after each change, at exit).
    const std::string& StorePath() const { return storePath_; }
    // Current content of the store file; empty while the emulator has not
    // written one (before the first change, or at exit).
    std::vector<std::uint8_t> Store() const;
    // Current content of the --sec file the initial content was given in
    // (empty without one): the emulator only reads it.
    std::vector<std::uint8_t> Sec() const;

    // Counts so far, asked of the running emulator (SIGUSR1); after Stop(),
    // the final counts.
    WireCounts Counts();

    // Ends the emulator (SIGTERM, then SIGKILL after 3 s) and waits for it.
    // Returns its exit status (-1 if killed by a signal). Idempotent.
    int Stop();
    // Waits up to `timeoutMs` for the emulator to end by itself (a dropped
    // line, --exit-on-close); true when it has ended. Stop() then returns
    // its exit status.
    bool WaitForExit(int timeoutMs);
    bool Running() const { return pid_ > 0; }

    // The emulator binary this harness starts.
    static std::string BinaryPath();

private:
    std::string ReadLine(int timeoutMs);
    void Reaped(int status);

    pid_t pid_ = -1;
    int out_ = -1;  // emulator's stdout
    std::string pending_;
    std::string device_;
    std::string dir_;
    std::string storePath_;
    std::string secPath_;
    std::optional<WireCounts> final_;
    int exitStatus_ = 0;
    ScopedEnvironment environment_;  // GBP_COM<port>, GBP_TIMEOUT_MS, GBP_RETRIES
};

}  // namespace emulator_harness
