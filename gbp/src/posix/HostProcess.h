// The library host's process (HostedLibrary.cpp's first part): which Windows
// phone library the user named and whether its file can serve, the programs
// it takes (Wine, velmoran-gbp-host.exe), the COM links of Velmoran's Wine
// folder, and the host itself: started under Wine, waited for until it is
// ready, asked one call at a time over its channel (HostChannel.h), ended.
#pragma once

#include "gbp/host/HostProtocol.h"
#include "gbp/src/System.h"
#include "gbp/src/posix/Descriptor.h"
#include "gbp/src/posix/HostChannel.h"

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace gbp {

using HostClock = std::chrono::steady_clock;
using HostTrace = NamedLibrary::Trace;

// One line of the trace, when it is on.
void Say(const HostTrace& trace, const std::string& line);
long long MsSince(HostClock::time_point start);

// Asked every few tens of milliseconds while the library waits for Wine or
// the host: false ends the wait at once (the program is ending). Empty: the
// wait goes on to its own end.
using KeepWaiting = std::function<bool()>;

// An environment variable's value; empty when unset.
std::string Env(const char* name);

// A path from the working folder made whole.
std::string Whole(const std::string& path);

// The library the user named: GBP_LIBRARY when set and not empty (made
// absolute), else $XDG_CONFIG_HOME/gbp/GBP.DLL when there is an entry of
// that name (a link to a missing file too); none else.
std::optional<std::string> NamedLibraryPath();

// Why the file cannot serve as the phone library, in the installer's check's
// words ("The phone library <path> is a 64-bit DLL: ..."); empty when it can.
std::string CheckLibraryFile(const std::string& path);

// The program `name` on the PATH, by its full path; empty when none.
std::string OnPath(const std::string& name);

// What the trace adds when Wine could not run the host or make its folder.
extern const char* const WineHint;

// The environment of every Wine program started for Velmoran's Wine folder
// `prefix`: the program's own, with that folder, no debugging output, and
// neither menu entries for the user's desktop nor offers to install Mono or
// Gecko. GBP_COM<n> name Linux devices for this library, which it has given
// Wine as its COM links already; inside Wine they would name no device.
// `extra` entries ("NAME=value") are added; `withoutDisplay` leaves out the
// display, so that Wine can show no window.
std::vector<std::string> WineEnvironment(const std::string& prefix,
                                         const std::vector<std::string>& extra = {},
                                         bool withoutDisplay = false);

struct SpawnOptions {
    // The process leads a process group of its own, so that it and what it
    // starts can be ended together.
    bool ownGroup = false;
};

// Starts `argv` with `environment`, its standard input, output and error on
// the given descriptors; -1 when it cannot be started (errno set).
pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
            int in, int out, int err, SpawnOptions options = {});

// The process's status once it has ended, waiting at most until `deadline`;
// none when it is still running then, or when `keepWaiting` ended the wait.
std::optional<int> WaitUntil(pid_t pid, HostClock::time_point deadline,
                             const KeepWaiting& keepWaiting = {});

// "exit status 53 (0x35)", "killed by signal 9 (Killed)".
std::string HowItEnded(int status);

// A temporary file for what Wine writes to standard error, gone once closed.
Descriptor ScratchFile();

// The last `count` non-empty lines written to the file, joined by " / ".
std::string LastLines(int fd, std::size_t count);

// Points COM `port` of the Wine folder `prefix` at the device this library
// would use for it; false, with the trace saying why, when there is none.
bool MapComPort(const std::string& prefix, int port, const HostTrace& trace);

// The running host: its process, its channel, and the file Wine's own lines
// go to. Ended with its owner.
class Host {
public:
    Host() = default;
    ~Host() { End(); }
    Host(Host&& other) noexcept;
    Host& operator=(Host&& other) noexcept;
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    bool Running() const { return pid_ > 0; }
    const std::string& Library() const { return library_; }

    // Starts the host for `library` under `wine` in the Wine folder `prefix`;
    // true once it has answered Ready in this build's protocol.
    bool Start(const std::string& wine, const std::string& prefix, const std::string& library,
               const HostTrace& trace, const KeepWaiting& keepWaiting = {});

    // Makes one call within the call time limit (GBP_HOST_TIMEOUT_MS); its
    // answer, or none when the host failed it (the trace says why, and the
    // host is ended).
    std::optional<gbp_host::Answer> Call(const gbp_host::Request& request, const HostTrace& trace);

    // Ends the host: its input closed, so it ends by itself; killed when it
    // has not after a moment (at once with `now`).
    void End(bool now = false);

private:
    std::optional<gbp_host::Answer> Finish(HostChannel::Outcome outcome,
                                           std::optional<gbp_host::Answer> answer,
                                           const std::string& name, int limitMs,
                                           const HostTrace& trace);
    // Whether the host process is still there; notes its status once it has
    // ended.
    bool StillThere();
    // How the host ended, with the last lines Wine wrote; kills it first when
    // it has not ended.
    std::string Ended();

    pid_t pid_ = -1;
    std::optional<HostChannel> channel_;
    Descriptor errors_;
    std::optional<int> exitStatus_;
    std::string library_;
};

}  // namespace gbp
