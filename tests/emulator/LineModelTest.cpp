// The emulator's line model without a pseudo-terminal or a clock: when
// requests arrive and replies may leave at a baud rate, the drop budget over
// both directions, the noise and its count, and what a hang-up loses. Time is
// whatever the test passes; the noise is seeded.
#include "emulator/LineModel.h"
#include "gbp/protocol/Frame.h"
#include "gbp/protocol/Protocol.h"

#include <gtest/gtest.h>

#include <bit>
#include <chrono>
#include <cstddef>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;
using Clock = emulator::LineModel::Clock;
using emulator::LineModel;
using emulator::LineSettings;
using namespace std::chrono_literals;
namespace proto = gbp::proto;

// Any moment well after the clock's epoch.
const Clock::time_point T0 = Clock::time_point{} + 1000h;

// 10 000 baud: one byte a millisecond.
LineSettings Paced() {
    LineSettings s;
    s.baud = 10000;
    return s;
}

Bytes Wire(const gbp::Frame& frame) {
    return gbp::EncodeFrame(frame);
}

Bytes OpenRequest(std::uint8_t seq = 1) {
    return Wire({proto::Open, seq, {'G', 'B', 'P', 1}});
}

Bytes ReadRequest(std::uint8_t seq, std::uint16_t count) {
    Bytes p{16, 4};
    proto::PutU32(p, 0);
    proto::PutU16(p, count);
    return Wire({proto::Read, seq, p});
}

// The frames in a stretch of wire bytes.
std::vector<gbp::Frame> Frames(const Bytes& wire) {
    gbp::FrameSplitter splitter;
    std::vector<gbp::Frame> frames;
    for (const std::uint8_t b : wire) {
        if (splitter.Push(b) == gbp::FrameSplitter::Event::Block) {
            if (auto frame = gbp::DecodeFrame(splitter.Block())) {
                frames.push_back(std::move(*frame));
            }
        }
    }
    return frames;
}

// Sends everything the line offers at `now`.
Bytes SendAll(LineModel& line, Clock::time_point now) {
    Bytes bytes = line.Sendable(now);
    line.Sent(bytes.size());
    return bytes;
}

TEST(LineModel, UnpacedLineAnswersAtOnce) {
    LineModel line({}, emulator::PhoneModel());
    const Bytes open = OpenRequest();
    EXPECT_EQ(line.Receive(open, T0), open.size());
    EXPECT_FALSE(line.Answer(T0));  // the store did not change
    const std::vector<gbp::Frame> reply = Frames(SendAll(line, T0));
    ASSERT_EQ(reply.size(), 1u);
    EXPECT_EQ(reply[0].type, proto::Open | proto::ReplyFlag);
    EXPECT_FALSE(line.Sending());
    EXPECT_FALSE(line.NextDue(T0));

    const Bytes erase = Wire({proto::Erase, 2, {16, 4}});
    line.Receive(erase, T0);
    EXPECT_TRUE(line.Answer(T0));  // so the program writes its store file
    EXPECT_EQ(line.counts().received, open.size() + erase.size());
    EXPECT_FALSE(line.Dropped());
}

TEST(LineModel, RequestArrivesWithItsLastByteOnThePacedLine) {
    LineModel line(Paced(), emulator::PhoneModel());
    const Bytes open = OpenRequest();
    const std::size_t half = open.size() / 2;
    // The first half is written at T0, the rest only a second later: the rest
    // cannot start on the line before it is written.
    line.Receive({open.data(), half}, T0);
    line.Receive({open.data() + half, open.size() - half}, T0 + 1s);
    const Clock::time_point arrival = T0 + 1s + 1ms * (open.size() - half);
    EXPECT_EQ(line.NextDue(T0 + 1s), arrival);
    line.Answer(arrival - 1ns);
    EXPECT_FALSE(line.Sending()) << "answered before the request had arrived";
    line.Answer(arrival);
    EXPECT_TRUE(line.Sending());
}

TEST(LineModel, PhoneThinksItsAnswerDelayAfterTheRequestArrived) {
    LineSettings settings = Paced();
    settings.answerDelay = 300ms;
    LineModel line(settings, emulator::PhoneModel());
    const Bytes open = OpenRequest();
    line.Receive(open, T0);
    const Clock::time_point due = T0 + 1ms * open.size() + 300ms;
    EXPECT_EQ(line.NextDue(T0), due);
    line.Answer(due - 1ns);
    EXPECT_FALSE(line.Sending()) << "answered before the phone had thought";
    line.Answer(due);
    EXPECT_TRUE(line.Sending());
}

TEST(LineModel, ReplyLeavesOneBytePerByteTime) {
    LineModel line(Paced(), emulator::PhoneModel());
    line.Receive(OpenRequest(), T0);
    const Clock::time_point queued = *line.NextDue(T0);
    line.Answer(queued);
    // The line stood idle before: no burst for that time.
    EXPECT_TRUE(line.Sendable(queued).empty());
    // Sending at every moment the line says is due takes exactly one byte
    // time a byte, and what leaves is the reply.
    Bytes wire;
    Clock::time_point t = queued;
    while (line.Sending()) {
        t = *line.NextDue(t);
        const Bytes bytes = SendAll(line, t);
        wire.insert(wire.end(), bytes.begin(), bytes.end());
    }
    EXPECT_EQ(t - queued, 1ms * wire.size());
    const std::vector<gbp::Frame> replies = Frames(wire);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].type, proto::Open | proto::ReplyFlag);
}

TEST(LineModel, PartialWriteHoldsTheLineOnlyForWhatWent) {
    LineModel line(Paced(), emulator::PhoneModel());
    line.Receive(OpenRequest(), T0);
    const Clock::time_point queued = *line.NextDue(T0);
    line.Answer(queued);
    const Bytes offered = line.Sendable(queued + 3ms);
    ASSERT_EQ(offered.size(), 3u);
    line.Sent(1);
    // The two not taken are offered again, as they were, with nothing new.
    EXPECT_EQ(line.Sendable(queued + 3ms), Bytes(offered.begin() + 1, offered.end()));
    EXPECT_EQ(line.counts().sent, 1u);
    EXPECT_EQ(line.NextDue(queued + 1ms), queued + 2ms);
}

TEST(LineModel, DropBudgetCountsBothDirections) {
    const Bytes open = OpenRequest();
    {
        // Spent on the way in: the rest of what the peer wrote is not taken.
        LineSettings s;
        s.dropAfter = 3;
        LineModel line(s, emulator::PhoneModel());
        EXPECT_EQ(line.Receive(open, T0), 3u);
        EXPECT_TRUE(line.Dropped());
        line.Answer(T0);
        EXPECT_FALSE(line.Sending());
    }
    {
        // Spent on the way out: five reply bytes get through.
        LineSettings s;
        s.dropAfter = open.size() + 5;
        LineModel line(s, emulator::PhoneModel());
        EXPECT_EQ(line.Receive(open, T0), open.size());
        EXPECT_FALSE(line.Dropped());
        line.Answer(T0);
        EXPECT_EQ(SendAll(line, T0).size(), 5u);
        EXPECT_TRUE(line.Dropped());
        EXPECT_TRUE(line.Sendable(T0 + 1h).empty());
        EXPECT_EQ(line.counts().sent + line.counts().received, *s.dropAfter);
    }
}

// A line noisy enough to damage a long reply but not, for the seed found, the
// short request before it; the same request on a clean line gives the reply
// as it should be.
struct NoisyRead {
    Bytes clean;
    LineModel line;
};

NoisyRead AnsweredOnANoisyLine(double rate) {
    const Bytes request = ReadRequest(2, 4096);
    LineModel clean({}, emulator::PhoneModel());
    clean.Receive(OpenRequest(), T0);
    clean.Answer(T0);
    SendAll(clean, T0);
    clean.Receive(request, T0);
    clean.Answer(T0);
    Bytes expected = clean.Sendable(T0);
    for (unsigned long long seed = 1;; ++seed) {
        LineSettings s;
        s.corrupt = rate;
        s.seed = seed;
        LineModel line(s, emulator::PhoneModel());
        line.Receive(OpenRequest(), T0);
        line.Answer(T0);
        const bool opened = !Frames(SendAll(line, T0)).empty();
        line.Receive(request, T0);
        line.Answer(T0);
        // Nothing damaged so far: every flip counted from here is the reply's.
        if (opened && line.Sending() && line.counts().corrupted == 0) {
            return {std::move(expected), std::move(line)};
        }
    }
}

// Checks each sent byte against the clean one: a damaged byte has exactly one
// bit flipped, and the count of damaged bytes is what the line reports.
void ExpectOneBitFlipsCounted(const Bytes& sent, const Bytes& clean, unsigned long long corrupted) {
    ASSERT_EQ(sent.size(), clean.size());
    unsigned long long damaged = 0;
    for (std::size_t i = 0; i < sent.size(); ++i) {
        const int flipped = std::popcount(static_cast<unsigned>(sent[i] ^ clean[i]));
        EXPECT_LE(flipped, 1) << "byte " << i;
        damaged += flipped;
    }
    EXPECT_EQ(damaged, corrupted);
    EXPECT_GT(damaged, 0u) << "nothing was damaged: the test shows nothing";
}

TEST(LineModel, NoiseFlipsOneBitInAboutTheRateOfBytes) {
    auto [clean, line] = AnsweredOnANoisyLine(0.01);
    const Bytes sent = SendAll(line, T0);
    ExpectOneBitFlipsCounted(sent, clean, line.counts().corrupted);
    // 4 000 bytes at 1 %: about 40; far fewer or more is not that rate.
    EXPECT_GT(line.counts().corrupted, 15u);
    EXPECT_LT(line.counts().corrupted, 80u);
}

TEST(LineModel, ByteOfferedAgainIsDamagedOnlyOnce) {
    // A peer that takes one byte per write: the bytes offered but not taken
    // come back unchanged and are counted once, when they are damaged.
    auto [clean, line] = AnsweredOnANoisyLine(0.01);
    Bytes sent;
    while (line.Sending()) {
        const Bytes offered = line.Sendable(T0);
        sent.push_back(offered.front());
        line.Sent(1);
    }
    ExpectOneBitFlipsCounted(sent, clean, line.counts().corrupted);
}

TEST(LineModel, NoiseIsTheSeedsAndSpoilsRequests) {
    const Bytes request = ReadRequest(1, 4096);
    auto damage = [&](unsigned long long seed) {
        LineSettings s;
        s.corrupt = 0.5;
        s.seed = seed;
        s.mute = true;  // receive only
        LineModel line(s, emulator::PhoneModel());
        for (int i = 0; i < 50; ++i) {
            line.Receive(request, T0);
        }
        return line.counts().corrupted;
    };
    EXPECT_EQ(damage(7), damage(7));
    EXPECT_NE(damage(7), damage(8));

    LineSettings everyByte;
    everyByte.corrupt = 1.0;
    LineModel line(everyByte, emulator::PhoneModel());
    line.Receive(OpenRequest(), T0);
    line.Answer(T0);
    EXPECT_FALSE(line.Sending()) << "a damaged request was answered";
    EXPECT_EQ(line.counts().corrupted, OpenRequest().size());
}

TEST(LineModel, HangupLosesWhatWasOnItsWay) {
    const Bytes open = OpenRequest();
    LineModel line(Paced(), emulator::PhoneModel());
    // A reply waiting to be sent, a request still on the line and half a
    // request: all three belong to the peer that went.
    line.Receive(open, T0);
    line.Answer(T0 + 1s);
    ASSERT_TRUE(line.Sending());
    line.Receive(open, T0 + 1s);
    line.Receive({open.data(), open.size() / 2}, T0 + 2s);
    line.Hangup();
    EXPECT_FALSE(line.Sending());
    line.Answer(T0 + 3s);
    EXPECT_FALSE(line.Sending());
    // The next peer's request is not spoiled by the half before it.
    line.Receive(OpenRequest(9), T0 + 4s);
    line.Answer(T0 + 5s);
    const std::vector<gbp::Frame> replies = Frames(line.Sendable(T0 + 6s));
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].seq, 9);
}

TEST(LineModel, MuteLineTakesEverythingAndAnswersNothing) {
    LineSettings s;
    s.mute = true;
    LineModel line(s, emulator::PhoneModel());
    EXPECT_EQ(line.Receive(OpenRequest(), T0), OpenRequest().size());
    line.Answer(T0 + 1h);
    EXPECT_FALSE(line.Sending());
    EXPECT_FALSE(line.NextDue(T0));
    EXPECT_EQ(line.counts().received, OpenRequest().size());
}

TEST(LineModel, RepliesForAPeerThatNeverReadsAreBounded) {
    LineModel line({}, emulator::PhoneModel());
    line.Receive(OpenRequest(), T0);
    for (int i = 0; i < 200; ++i) {
        line.Receive(ReadRequest(static_cast<std::uint8_t>(i + 2), 4096), T0);
    }
    line.Answer(T0);
    const std::size_t waiting = line.Sendable(T0).size();
    EXPECT_GT(waiting, LineModel::MaxWaiting);
    EXPECT_LT(waiting, LineModel::MaxWaiting + gbp::MaxFrameBlock + 2);
}

}  // namespace
