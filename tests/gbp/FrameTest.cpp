// The frame codec alone: CRC, COBS stuffing, frame decode and the splitter.
#include "gbp/protocol/Frame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Two uppercase hex digits and a space per byte; buf holds those three characters plus the
// terminating NUL.
std::string Hex(const Bytes& b) {
    std::string s;
    char buf[4];
    for (auto v : b) {
        std::snprintf(buf, sizeof buf, "%02X ", v);
        s += buf;
    }
    return s;
}

TEST(Crc16, CheckValueAndContinuation) {
    const std::string text = "123456789";
    const Bytes data(text.begin(), text.end());
    EXPECT_EQ(gbp::Crc16(data), 0x29B1);
    // Passing the first part's CRC as the starting value for the rest gives the same 0x29B1 as one
    // pass; an empty span returns 0xFFFF, the starting value.
    const std::uint16_t half = gbp::Crc16(std::span(data.data(), 4));
    EXPECT_EQ(gbp::Crc16(std::span(data.data() + 4, 5), half), 0x29B1);
    EXPECT_EQ(gbp::Crc16({}), 0xFFFF);
}

struct CobsCase {
    Bytes raw;
    Bytes encoded;
};

// Yields n bytes counting up from first, wrapping every 255, with any zero replaced by 1; from
// first = 1 with n up to 255 the values run 1, 2, ... 255.
Bytes NonZeroRun(std::size_t n, std::uint8_t first) {
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i) {
        b[i] = static_cast<std::uint8_t>(first + i % 255);
        if (b[i] == 0) {
            b[i] = 1;
        }
    }
    return b;
}

TEST(Cobs, TableOfCases) {
    // Each code byte is one plus the number of non-zero bytes after it before an implied zero. So
    // {0x11, 0x22, 0x00, 0x33} becomes code 3 for 0x11, 0x22 and the zero, then code 2 for 0x33.
    // An empty input still needs one code byte, 0x01.
    std::vector<CobsCase> cases = {
        {{}, {0x01}},
        {{0x00}, {0x01, 0x01}},
        {{0x00, 0x00}, {0x01, 0x01, 0x01}},
        {{0x11, 0x22, 0x00, 0x33}, {0x03, 0x11, 0x22, 0x02, 0x33}},
        {{0x11, 0x22, 0x33, 0x44}, {0x05, 0x11, 0x22, 0x33, 0x44}},
        {{0x11, 0x00, 0x00, 0x00}, {0x02, 0x11, 0x01, 0x01, 0x01}},
        {{0x7E, 0x7D, 0xFF}, {0x04, 0x7E, 0x7D, 0xFF}},
    };
    // 254 non-zero bytes fill one block exactly; 255 spill into a second.
    {
        Bytes raw = NonZeroRun(254, 1);
        Bytes enc{0xFF};
        enc.insert(enc.end(), raw.begin(), raw.end());
        // After a full 0xFF block the encoder ends with an empty block, code 0x01.
        enc.push_back(0x01);
        cases.push_back({raw, enc});
    }
    {
        Bytes raw = NonZeroRun(255, 1);
        Bytes enc{0xFF};
        enc.insert(enc.end(), raw.begin(), raw.begin() + 254);
        // The 255th byte starts a new block whose code 0x02 covers that single byte.
        enc.push_back(0x02);
        enc.push_back(raw[254]);
        cases.push_back({raw, enc});
    }
    {
        Bytes raw = NonZeroRun(253, 1);
        raw.push_back(0);
        // Code 0xFE covers the 253 bytes and the zero after them, leaving an empty final block.
        Bytes enc{0xFE};
        enc.insert(enc.end(), raw.begin(), raw.begin() + 253);
        enc.push_back(0x01);
        cases.push_back({raw, enc});
    }
    for (const auto& c : cases) {
        const Bytes enc = gbp::CobsEncode(c.raw);
        EXPECT_EQ(enc, c.encoded) << "raw " << Hex(c.raw) << "\n got " << Hex(enc);
        // Zero never appears inside the encoding, so it can serve as the frame delimiter.
        EXPECT_EQ(std::count(enc.begin(), enc.end(), 0), 0) << "zero in " << Hex(enc);
        const auto dec = gbp::CobsDecode(enc);
        EXPECT_TRUE(dec) << Hex(enc);
        if (dec) {
            EXPECT_EQ(*dec, c.raw) << Hex(enc);
        }
    }
}

TEST(Cobs, MalformedBlocksRefused) {
    // Even an empty input is refused, although encoding empty data gives {0x01}. A zero code byte
    // and a block that runs past its end are refused as well.
    const std::vector<Bytes> bad = {
        {},                  // empty
        {0x05, 0x11, 0x22},  // code past the end
        {0x03, 0x11, 0x00},  // zero inside
        {0x00},
        {0xFF, 0x01},
    };
    for (const auto& b : bad) {
        EXPECT_FALSE(gbp::CobsDecode(b)) << Hex(b);
    }
}

TEST(Frame, RoundTripsSeededRandomPayloads) {
    std::mt19937 rng(20261211);
    for (int i = 0; i < 300; ++i) {
        gbp::Frame f;
        f.type = static_cast<std::uint8_t>(rng());
        f.seq = static_cast<std::uint8_t>(rng());
        // The first ten cases cover lengths 0 to 9; the rest draw random lengths up to
        // MaxFramePayload inclusive.
        const std::size_t n =
            i < 10 ? static_cast<std::size_t>(i) : rng() % (gbp::MaxFramePayload + 1);
        // A byte is forced to zero when a draw from 0 to 3 falls below zeroShare, so 0 forces none
        // and 3 about three in four.
        const int zeroShare = static_cast<int>(rng() % 4);  // some payloads full of zeros
        for (std::size_t k = 0; k < n; ++k) {
            f.payload.push_back(
                static_cast<int>(rng() % 4) < zeroShare ? 0 : static_cast<std::uint8_t>(rng()));
        }
        const Bytes wire = gbp::EncodeFrame(f, i % 2 == 0);
        // Delimiters only at the ends; overhead one code byte per 254.
        ASSERT_EQ(wire.back(), 0);
        // Even cases ask EncodeFrame for a leading delimiter, so the non-zero check starts one
        // byte later.
        const std::size_t lead = i % 2 == 0 ? 1 : 0;
        for (std::size_t k = lead; k + 1 < wire.size(); ++k) {
            ASSERT_NE(wire[k], 0) << "case " << i << " at " << k;
        }
        // The bound is the unstuffed size plus one code byte per 254, one more code byte and the
        // trailing delimiter. A 500-byte payload gives 504 + 1 + 2 = 507, plus the lead.
        const std::size_t body = n + 4;
        EXPECT_LE(wire.size(), lead + body + body / 254 + 2) << "case " << i;

        gbp::FrameSplitter splitter;
        int blocks = 0;
        for (auto b : wire) {
            if (splitter.Push(b) == gbp::FrameSplitter::Event::Block) {
                ++blocks;
                // Starts as a non-None value, so a successful decode must set None itself.
                gbp::FrameError error = gbp::FrameError::BadCrc;
                const auto back = gbp::DecodeFrame(splitter.Block(), &error);
                ASSERT_TRUE(back) << "case " << i << " error " << static_cast<int>(error);
                EXPECT_EQ(*back, f) << "case " << i;
                EXPECT_EQ(error, gbp::FrameError::None);
            }
        }
        // Neither the leading nor the trailing delimiter yields an empty block, so each frame
        // gives exactly one.
        EXPECT_EQ(blocks, 1) << "case " << i;
    }
}

// Drops the trailing zero, leaving the bare stuffed block that the splitter hands to DecodeFrame.
Bytes BlockOf(const gbp::Frame& f) {
    Bytes wire = gbp::EncodeFrame(f);
    wire.pop_back();
    return wire;
}

TEST(Frame, TruncatedAndGarbledFramesRefused) {
    const gbp::Frame f{0x84, 7, {0x10, 0x00, 0x20, 0x30, 0x00, 0x00, 0x40}};
    const Bytes block = BlockOf(f);
    // Every truncation is refused.
    for (std::size_t n = 0; n < block.size(); ++n) {
        EXPECT_FALSE(gbp::DecodeFrame(std::span(block.data(), n))) << "first " << n << " bytes";
    }
    // No single-bit change of this frame gets through.
    for (std::size_t k = 0; k < block.size(); ++k) {
        for (int bit = 0; bit < 8; ++bit) {
            Bytes bad = block;
            bad[k] = static_cast<std::uint8_t>(bad[k] ^ (1 << bit));
            if (bad[k] == 0) {
                continue;  // would be a delimiter, i.e. a split, not a frame
            }
            EXPECT_FALSE(gbp::DecodeFrame(bad)) << "byte " << k << " bit " << bit;
        }
    }
    // Too short once decoded, and too long.
    gbp::FrameError error = gbp::FrameError::None;
    // Three bytes after unstuffing are TooShort, while the four bytes with a wrong CRC below pass
    // the length check and fail as BadCrc. error is reused, so each check reads the latest call's
    // result.
    EXPECT_FALSE(gbp::DecodeFrame(gbp::CobsEncode(Bytes{0x01, 0x02, 0x03}), &error));
    EXPECT_EQ(error, gbp::FrameError::TooShort);
    gbp::Frame big{1, 1, Bytes(gbp::MaxFramePayload + 1, 0x55)};
    EXPECT_FALSE(gbp::DecodeFrame(BlockOf(big), &error));
    EXPECT_EQ(error, gbp::FrameError::TooLong);
    Bytes wrongCrc = gbp::CobsEncode(Bytes{0x01, 0x02, 0xAA, 0xBB});
    EXPECT_FALSE(gbp::DecodeFrame(wrongCrc, &error));
    EXPECT_EQ(error, gbp::FrameError::BadCrc);
}

TEST(FrameSplitter, SkipsEmptyBlocksAndBoundsOverlongOnes) {
    // Blocks are bounded at 8 bytes. The twelve 9s exceed it and give one Overflow and no Block,
    // after which the splitter still delivers {4}. Runs of zeros give no event.
    gbp::FrameSplitter splitter(8);
    using E = gbp::FrameSplitter::Event;
    std::vector<E> events;
    const Bytes stream = {0, 0, 1, 2, 3, 0, 0,                 // block {1,2,3}
                          9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 0,  // too long: one overflow
                          4, 0};                               // block {4}
    std::vector<Bytes> blocks;
    for (auto b : stream) {
        const E e = splitter.Push(b);
        if (e != E::None) {
            events.push_back(e);
        }
        if (e == E::Block) {
            blocks.emplace_back(splitter.Block().begin(), splitter.Block().end());
        }
    }
    EXPECT_EQ(events, (std::vector<E>{E::Block, E::Overflow, E::Block}));
    EXPECT_EQ(blocks, (std::vector<Bytes>{{1, 2, 3}, {4}}));
}

}  // namespace
