// A gbp::Link with a script in place of the line, for the library's session
// logic without a device and without waiting. Each request the library sends
// is decoded, recorded and handed to Answer(), whose bytes the next Receive
// delivers; a Receive with nothing waiting asks Idle(), a timeout unless the
// script says otherwise. Once `dropped` is set, both directions fail as on a
// line that is gone. Links no test framework: a script says through
// BadRequest() how a request that does not decode fails it.
#pragma once

#include "gbp/protocol/Frame.h"
#include "gbp/src/Session.h"

#include <cstdint>
#include <span>
#include <vector>

class ScriptedLink : public gbp::Link {
public:
    using Bytes = std::vector<std::uint8_t>;

    Status Send(std::span<const std::uint8_t> bytes, gbp::Clock::time_point) override {
        if (dropped) {
            return Status::Dropped;
        }
        ++sends;
        for (std::uint8_t b : bytes) {
            if (requestSplitter_.Push(b) != gbp::FrameSplitter::Event::Block) {
                continue;
            }
            const auto request = gbp::DecodeFrame(requestSplitter_.Block());
            if (!request) {
                BadRequest();
                continue;
            }
            const bool again = !requests.empty() && requests.back().seq == request->seq &&
                               requests.back().type == request->type;
            attempt_ = again ? attempt_ + 1 : 0;
            requests.push_back(*request);
            const Bytes answer = Answer(*request, attempt_);
            Hold(answer);
        }
        return Status::Ok;
    }

    Status Receive(Bytes& out, gbp::Clock::time_point) override {
        if (dropped) {
            return Status::Dropped;
        }
        if (waiting_.empty()) {
            return Idle(out);
        }
        const Bytes bytes = std::move(waiting_);
        waiting_.clear();
        Deliver(bytes, out);
        return Status::Ok;
    }

    bool dropped = false;
    int sends = 0;                     // Send calls made while the line was up
    std::vector<gbp::Frame> requests;  // every request decoded, retries included

protected:
    // The bytes that answer `request`; `attempt` counts how often the same
    // request (sequence number and type) came right before it.
    virtual Bytes Answer(const gbp::Frame& request, int attempt) = 0;
    // The library sent a block that does not decode as a frame.
    virtual void BadRequest() = 0;
    // Receive found nothing waiting.
    virtual Status Idle(Bytes&) { return Status::Timeout; }
    // Hands bytes to the library; a script that follows what the library
    // sees does it here.
    virtual void Deliver(std::span<const std::uint8_t> bytes, Bytes& out) {
        out.insert(out.end(), bytes.begin(), bytes.end());
    }
    // Bytes for the next Receive, after those already waiting.
    void Hold(std::span<const std::uint8_t> bytes) {
        waiting_.insert(waiting_.end(), bytes.begin(), bytes.end());
    }

private:
    gbp::FrameSplitter requestSplitter_;
    int attempt_ = 0;
    Bytes waiting_;
};
