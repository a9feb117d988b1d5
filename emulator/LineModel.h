// The line between the peer and the phone as the emulator plays it: at a set
// baud rate every byte takes its time in each direction, any byte may get one
// bit flipped, and the line drops for good once a set number of bytes has
// crossed it. Requests that arrive whole go to the phone model; its replies
// wait in order to be sent. No I/O and no clock: the caller passes the time to
// every call and moves the bytes, so tests drive it with any times they like.
#pragma once

#include "emulator/PhoneModel.h"
#include "gbp/protocol/Frame.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <random>
#include <span>
#include <vector>

namespace emulator {

struct LineSettings {
    long baud = 0;                                // 10 bits a byte; 0 = unpaced
    std::chrono::milliseconds answerDelay{0};     // before each answer is begun
    double corrupt = 0.0;                         // chance that a byte gets one bit flipped
    unsigned long long seed = 1;                  // of the noise; each direction has its own
    std::optional<unsigned long long> dropAfter;  // bytes, sent plus received
    bool mute = false;                            // never answer
};

struct LineCounts {
    unsigned long long sent = 0;
    unsigned long long received = 0;
    unsigned long long corrupted = 0;  // bytes flipped, both directions
};

class LineModel {
public:
    using Clock = std::chrono::steady_clock;

    // Most reply bytes kept waiting for a peer that does not read; replies
    // beyond it are dropped.
    static constexpr std::size_t MaxWaiting = 256 * 1024;

    LineModel(const LineSettings& settings, PhoneModel phone);

    PhoneModel& phone() { return phone_; }
    const LineCounts& counts() const { return counts_; }

    // Takes bytes the peer wrote at `now`, as many as the drop budget leaves,
    // and returns how many that was. A byte arrives one byte time after the
    // one before it, and never before it was written; a request counts as
    // arrived with its last byte.
    std::size_t Receive(std::span<const std::uint8_t> bytes, Clock::time_point now);

    // Hands the phone every request that has arrived by `now` and queues its
    // reply. True when the phone's store changed.
    bool Answer(Clock::time_point now);

    // The reply bytes the line lets through by `now` (at most one per byte
    // time since the line was last free, and no more than the drop budget),
    // noise included. The caller writes what it can of them and passes that
    // number to Sent; the rest are offered again, unchanged.
    std::vector<std::uint8_t> Sendable(Clock::time_point now);
    void Sent(std::size_t count);

    // Whether reply bytes wait to be sent.
    bool Sending() const { return !waiting_.empty(); }

    // The next moment something is due, a reply byte or a request's arrival;
    // nullopt when nothing waits.
    std::optional<Clock::time_point> NextDue(Clock::time_point now) const;

    // The drop budget is spent: the line is gone.
    bool Dropped() const { return BytesLeft() == 0; }

    // The peer closed the device: what was on its way to or from it is lost.
    void Hangup();

private:
    unsigned long long BytesLeft() const;
    std::uint8_t Noise(std::mt19937_64& rng, std::uint8_t byte);

    struct Arrival {
        Clock::time_point at;
        gbp::Frame frame;
    };

    LineSettings settings_;
    PhoneModel phone_;
    Clock::duration byteTime_{0};
    std::mt19937_64 rxNoise_;
    std::mt19937_64 txNoise_;
    LineCounts counts_;
    gbp::FrameSplitter splitter_;
    std::deque<Arrival> arrivals_;
    std::deque<std::uint8_t> waiting_;  // reply bytes, oldest first
    std::size_t noised_ = 0;            // how many of them have had their noise
    Clock::time_point rxFree_{};        // when the line towards the phone is free
    Clock::time_point txFree_{};        // when the line towards the peer is free
};

}  // namespace emulator
