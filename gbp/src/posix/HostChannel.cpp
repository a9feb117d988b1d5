/*
 * Moves host-protocol frames over the two pipes to and from the library host. Each loop polls in
 * slices of PollMs, so it can notice a deadline, a host that has gone, or a caller that wants to
 * stop. Send encodes a request and writes it piece by piece. Receive reads a four-byte head, asks
 * the protocol for the body length, then reads exactly that many bytes and decodes them. Both use
 * WaitEnds, which is consulted only between polls that moved no bytes, so a pipe that keeps taking
 * or giving bytes is not cut short by the checks.
 */
#include "gbp/src/posix/HostChannel.h"

#include "gbp/src/posix/Posix.h"

#include <cerrno>
#include <poll.h>
#include <unistd.h>
#include <vector>

namespace gbp {

namespace {

// How long one poll waits before the checks are asked again.
constexpr int PollMs = 50;

// Whether the wait ends after a poll that found nothing: how, or none.
std::optional<HostChannel::Outcome> WaitEnds(std::chrono::steady_clock::time_point deadline,
                                             const HostChannel::Check& hostThere,
                                             const HostChannel::Check& keepWaiting) {
    // The caller's stop check comes first, so a stop wins even when the host has also gone or the
    // deadline has passed.
    if (keepWaiting && !keepWaiting()) {
        return HostChannel::Outcome::Stopped;
    }
    // hostThere is called without a test for emptiness, so every caller must pass one; only
    // keepWaiting may be empty.
    if (!hostThere()) {
        return HostChannel::Outcome::Ended;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
        return HostChannel::Outcome::TimedOut;
    }
    return std::nullopt;
}

}  // namespace

HostChannel::Outcome HostChannel::Send(const gbp_host::Request& request, Clock::time_point deadline,
                                       const Check& hostThere, const Check& keepWaiting) {
    const std::vector<std::uint8_t> bytes = gbp_host::Encode(request);
    std::size_t done = 0;
    while (done < bytes.size()) {
        // The poll waits at most PollMs, so even a full pipe lets the checks below run about every
        // 50 ms.
        pollfd p{toHost_.Get(), POLLOUT, 0};
        const int ready = poll(&p, 1, PollMs);
        // EINTR counts as a poll that found nothing; any other poll failure is taken as the host
        // being gone.
        if (ready < 0 && errno != EINTR) {
            return Outcome::Ended;
        }
        if (ready > 0) {
            const ssize_t n =
                WriteWithoutSigpipe(toHost_.Get(), bytes.data() + done, bytes.size() - done);
            // A write that was only interrupted or would block is not an end; the loop polls
            // again.
            if (n < 0 && errno != EINTR && errno != EAGAIN) {
                return Outcome::Ended;
            }
            // A short write only advances `done`, and the next round writes the rest.
            done += n > 0 ? static_cast<std::size_t>(n) : 0;
            continue;
        }
        if (const std::optional<Outcome> end = WaitEnds(deadline, hostThere, keepWaiting)) {
            return *end;
        }
    }
    return Outcome::Done;
}

HostChannel::Outcome HostChannel::ReadAll(std::uint8_t* data, std::size_t size,
                                          Clock::time_point deadline, const Check& hostThere,
                                          const Check& keepWaiting) {
    while (size > 0) {
        pollfd p{fromHost_.Get(), POLLIN, 0};
        const int ready = poll(&p, 1, PollMs);
        if (ready < 0 && errno != EINTR) {
            return Outcome::Ended;
        }
        if (ready > 0) {
            const ssize_t n = read(fromHost_.Get(), data, size);
            // A read of zero bytes means the host closed its end of the pipe, which ends the wait
            // at once.
            if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) {
                return Outcome::Ended;
            }
            if (n > 0) {
                data += n;
                size -= static_cast<std::size_t>(n);
                continue;
            }
        }
        // Reached after a poll that timed out or was interrupted, or a read that was interrupted
        // or would block.
        if (const std::optional<Outcome> end = WaitEnds(deadline, hostThere, keepWaiting)) {
            return *end;
        }
    }
    return Outcome::Done;
}

HostChannel::Outcome HostChannel::Receive(std::optional<gbp_host::Answer>& answer,
                                          Clock::time_point deadline, const Check& hostThere,
                                          const Check& keepWaiting) {
    // Cleared first, so any outcome but Done leaves no answer from an earlier call behind.
    answer.reset();
    std::uint8_t head[4] = {};
    Outcome outcome = ReadAll(head, sizeof head, deadline, hostThere, keepWaiting);
    if (outcome != Outcome::Done) {
        return outcome;
    }
    const std::optional<std::uint32_t> length = gbp_host::BodyLength(head);
    // A head that BodyLength rejects means the stream no longer lines up with frames, so it is
    // Broken and is not read further.
    if (!length) {
        return Outcome::Broken;
    }
    std::vector<std::uint8_t> body(*length);
    // The head and the body share one deadline, so a slow head leaves less time for the body.
    outcome = ReadAll(body.data(), body.size(), deadline, hostThere, keepWaiting);
    if (outcome != Outcome::Done) {
        return outcome;
    }
    answer = gbp_host::DecodeAnswer(body);
    // A body that arrived whole but does not decode as an answer is Broken as well.
    return answer ? Outcome::Done : Outcome::Broken;
}

}  // namespace gbp
