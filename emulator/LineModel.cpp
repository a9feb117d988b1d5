/*
 * Plays the line between a peer and a PhoneModel. Receive times, noises and splits incoming bytes
 * into requests that fall due at a set moment, and Answer passes due requests to the phone and
 * queues the encoded replies. Sendable and then Sent let those replies out one byte time apiece,
 * and both directions draw on one shared drop budget.
 */
#include "emulator/LineModel.h"

#include <algorithm>
#include <limits>

namespace emulator {

// The tx seed is the rx seed xored with a constant, so each direction draws its own noise stream
// from the one seed.
LineModel::LineModel(const LineSettings& settings, PhoneModel phone)
    : settings_(settings),
      phone_(std::move(phone)),
      rxNoise_(settings.seed),
      txNoise_(settings.seed ^ 0x9E3779B97F4A7C15ULL) {
    // With nanosecond ticks, 9600 baud gives 1041666 ns a byte, with the remainder dropped; baud 0
    // leaves byteTime_ zero and the line unpaced.
    if (settings.baud > 0) {
        // Ten bits a byte (8N1), in whole clock ticks: integer arithmetic, so
        // every build (x87's extended precision included) gets the same time.
        byteTime_ =
            std::chrono::duration_cast<Clock::duration>(std::chrono::seconds(10)) / settings.baud;
    }
}

unsigned long long LineModel::BytesLeft() const {
    if (!settings_.dropAfter) {
        return std::numeric_limits<unsigned long long>::max();
    }
    const unsigned long long used = counts_.sent + counts_.received;
    // E.g. dropAfter 100 after 60 bytes received and 40 sent leaves 0, which Dropped reports.
    return used >= *settings_.dropAfter ? 0 : *settings_.dropAfter - used;
}

std::uint8_t LineModel::Noise(std::mt19937_64& rng, std::uint8_t byte) {
    // A rate of 1 flips every byte, since the uniform draw always lies below 1.
    if (settings_.corrupt <= 0.0) {
        return byte;
    }
    std::uniform_real_distribution<double> chance(0.0, 1.0);
    if (chance(rng) >= settings_.corrupt) {
        return byte;
    }
    ++counts_.corrupted;
    return static_cast<std::uint8_t>(byte ^ (1u << (rng() % 8)));
}

std::size_t LineModel::Receive(std::span<const std::uint8_t> bytes, Clock::time_point now) {
    const std::size_t taken =
        static_cast<std::size_t>(std::min<unsigned long long>(BytesLeft(), bytes.size()));
    for (const std::uint8_t sent : bytes.first(taken)) {
        ++counts_.received;
        // A byte starts no earlier than the one before it ended: at 1 ms a byte, three bytes
        // written at t on an idle line arrive at t+1, t+2 and t+3 ms.
        rxFree_ = std::max(rxFree_, now) + byteTime_;
        const std::uint8_t byte = Noise(rxNoise_, sent);
        // A muted line still counts and times bytes; a block that fails to decode, such as a
        // corrupted request, is queued for no reply.
        if (settings_.mute || splitter_.Push(byte) != gbp::FrameSplitter::Event::Block) {
            continue;
        }
        if (auto frame = gbp::DecodeFrame(splitter_.Block())) {
            arrivals_.push_back({rxFree_ + settings_.answerDelay, std::move(*frame)});
        }
    }
    return taken;
}

bool LineModel::Answer(Clock::time_point now) {
    bool storeChanged = false;
    while (!arrivals_.empty() && arrivals_.front().at <= now) {
        bool changed = false;
        const gbp::Frame reply = phone_.Handle(arrivals_.front().frame, changed);
        arrivals_.pop_front();
        storeChanged = storeChanged || changed;
        // The phone has still handled the request and may have changed the store; only its reply
        // is dropped.
        if (waiting_.size() > MaxWaiting) {
            continue;  // a peer that sends but never reads
        }
        // Idle time is not banked as credit, or a reply after a pause would burst out all at once.
        if (waiting_.empty()) {
            txFree_ = std::max(txFree_, now);
        }
        const std::vector<std::uint8_t> wire = gbp::EncodeFrame(reply);
        waiting_.insert(waiting_.end(), wire.begin(), wire.end());
    }
    return storeChanged;
}

std::vector<std::uint8_t> LineModel::Sendable(Clock::time_point now) {
    std::size_t allowed = waiting_.size();
    if (byteTime_.count() > 0) {
        // Whole byte times since txFree_: at 1 ms a byte, 2.5 ms lets 2 bytes through.
        const auto ready = now >= txFree_ ? (now - txFree_) / byteTime_ : 0;
        allowed = std::min<std::size_t>(allowed, static_cast<std::size_t>(ready));
    }
    allowed = static_cast<std::size_t>(std::min<unsigned long long>(allowed, BytesLeft()));
    // Each byte gets its noise once, the first time it is offered.
    for (; noised_ < allowed; ++noised_) {
        waiting_[noised_] = Noise(txNoise_, waiting_[noised_]);
    }
    return {waiting_.begin(), waiting_.begin() + static_cast<std::ptrdiff_t>(allowed)};
}

void LineModel::Sent(std::size_t count) {
    // Only bytes already offered, and so already noised, can be retired; txFree_ then moves past
    // them.
    count = std::min(count, noised_);
    waiting_.erase(waiting_.begin(), waiting_.begin() + static_cast<std::ptrdiff_t>(count));
    noised_ -= count;
    counts_.sent += count;
    txFree_ += byteTime_ * static_cast<Clock::rep>(count);
}

std::optional<LineModel::Clock::time_point> LineModel::NextDue(Clock::time_point now) const {
    std::optional<Clock::time_point> due;
    if (!waiting_.empty()) {
        // At least 1 ms ahead, so an unpaced line or a peer that does not read does not spin the
        // caller.
        due = std::max(txFree_ + byteTime_, now + std::chrono::milliseconds(1));
    }
    if (!arrivals_.empty() && (!due || arrivals_.front().at < *due)) {
        due = arrivals_.front().at;
    }
    return due;
}

void LineModel::Hangup() {
    // Counts, clocks and noise streams are kept; resetting the splitter stops half a frame from
    // joining the next session's bytes.
    waiting_.clear();
    noised_ = 0;
    arrivals_.clear();
    splitter_.Reset();
}

}  // namespace emulator
