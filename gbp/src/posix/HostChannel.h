// The channel to the library host (HostedLibrary.cpp's second part): the pipe
// to its standard input and the one from its standard output, over which
// libGBP.so and the host say HostProtocol.h's frames to each other in turn.
// Every step has a deadline, and while it waits the channel asks whether the
// host is still there: Wine's own services may hold the pipe open after the
// host has gone, so its end shows in its process's status, not on the pipe.
#pragma once

#include "gbp/host/HostProtocol.h"
#include "gbp/src/posix/Descriptor.h"

#include <chrono>
#include <functional>
#include <optional>

namespace gbp {

class HostChannel {
public:
    using Clock = std::chrono::steady_clock;
    // Asked every few tens of milliseconds while the channel waits: false
    // ends the wait.
    using Check = std::function<bool()>;

    HostChannel(Descriptor toHost, Descriptor fromHost)
        : toHost_(std::move(toHost)), fromHost_(std::move(fromHost)) {}

    enum class Outcome {
        Done,      // the frame went, or an answer came
        Ended,     // the host ended, or closed its end of the pipe
        Broken,    // the host said something that is not an answer
        TimedOut,  // the deadline passed
        Stopped,   // the caller's check ended the wait
    };

    // Writes the request by the deadline.
    Outcome Send(const gbp_host::Request& request, Clock::time_point deadline,
                 const Check& hostThere, const Check& keepWaiting);

    // Reads one answer by the deadline into `answer`.
    Outcome Receive(std::optional<gbp_host::Answer>& answer, Clock::time_point deadline,
                    const Check& hostThere, const Check& keepWaiting);

    // Closes the pipe to the host, which then ends by itself.
    void CloseInput() { toHost_.Reset(); }

private:
    Outcome ReadAll(std::uint8_t* data, std::size_t size, Clock::time_point deadline,
                    const Check& hostThere, const Check& keepWaiting);

    Descriptor toHost_;
    Descriptor fromHost_;
};

}  // namespace gbp
