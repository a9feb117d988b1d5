// The library's protocol logic over a scripted link: retries, stale and
// damaged replies, refusals, a dropped line, and phones whose replies lie.
// No device and no waiting: the scripted link answers at once and reports a
// timeout as soon as it has nothing more to give.
#include "emulator/PhoneModel.h"
#include "gbp/include/GBP.h"
#include "gbp/protocol/Protocol.h"
#include "gbp/src/Session.h"
#include "tests/support/ByteChecks.h"
#include "tests/support/Entries.h"
#include "tests/support/ScriptedLink.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;
namespace proto = gbp::proto;
using entries::RandomBytes;

// Answers each request with what a function gives; a request that does not
// decode fails the test.
class Scripted final : public ScriptedLink {
public:
    // Called with each decoded request and how often a request with this
    // sequence number and type came before; returns the bytes to deliver.
    using Responder = std::function<Bytes(const gbp::Frame&, int attempt)>;

    explicit Scripted(Responder r) : respond_(std::move(r)) {}

private:
    Bytes Answer(const gbp::Frame& request, int attempt) override {
        return respond_(request, attempt);
    }
    void BadRequest() override { ADD_FAILURE() << "library sent a bad frame"; }

    Responder respond_;
};

gbp::Timing FastTiming(int retries = 3, std::size_t chunk = 4096) {
    gbp::Timing t;
    t.timeoutMs = 1;
    t.retries = retries;
    t.chunk = chunk;
    return t;
}

// A responder that answers like the emulator's phone.
Scripted::Responder Honest(emulator::PhoneModel& phone) {
    return [&phone](const gbp::Frame& f, int) {
        bool changed = false;
        return gbp::EncodeFrame(phone.Handle(f, changed));
    };
}

// A 5565-byte window inside a larger buffer whose guard bytes must survive.
struct Guarded {
    static constexpr std::size_t Guard = 4096;
    Bytes all = Bytes(Guard + 5565 + Guard, 0xA5);
    std::uint8_t* data() { return all.data() + Guard; }
    bool GuardsIntact() const {
        for (std::size_t i = 0; i < Guard; ++i) {
            if (all[i] != 0xA5 || all[Guard + 5565 + i] != 0xA5) {
                return false;
            }
        }
        return true;
    }
    Bytes Window() const { return Bytes(all.begin() + Guard, all.begin() + Guard + 5565); }
};

TEST(Session, RoundTripThroughThePhoneModel) {
    emulator::PhoneModel phone;
    Scripted link(Honest(phone));
    gbp::Session s(link, FastTiming(3, 1000), 250);  // sequence numbers wrap on the way
    ASSERT_EQ(s.Open(), GBP_OK);
    const Bytes content = RandomBytes(5565, 1);
    ASSERT_EQ(s.Erase(16, 4), GBP_OK);
    EXPECT_EQ(*phone.File(16, 4), Bytes(5565, 0xFF));
    ASSERT_EQ(s.Write(16, 4, content.data(), content.size()), GBP_OK);
    EXPECT_EQ(*phone.File(16, 4), content);
    Guarded g;
    ASSERT_EQ(s.Read(16, 4, g.data(), 5565), GBP_OK);
    EXPECT_EQ(g.Window(), content);
    EXPECT_TRUE(g.GuardsIntact());
    EXPECT_EQ(s.Close(), GBP_OK);
    // 1000-byte pieces: 6 writes and 6 reads, no retries.
    EXPECT_EQ(link.sends, 1 + 1 + 6 + 6 + 1);
}

TEST(Session, PhoneAnnouncingSmallerChunksIsFollowed) {
    emulator::PhoneModel phone({}, 700);
    Scripted link(Honest(phone));
    gbp::Session s(link, FastTiming(), 0);
    ASSERT_EQ(s.Open(), GBP_OK);
    EXPECT_EQ(s.chunk(), 700u);
    Guarded g;
    ASSERT_EQ(s.Read(16, 4, g.data(), 5565), GBP_OK);
    EXPECT_EQ(g.Window(), emulator::BlankBackgrounds());
}

TEST(Session, LostAndDamagedRepliesAreRetriedAndNotRepeatedByThePhone) {
    emulator::PhoneModel phone;
    const Bytes content = RandomBytes(5565, 2);
    int erases = 0;
    Scripted link([&](const gbp::Frame& f, int attempt) -> Bytes {
        bool changed = false;
        gbp::Frame reply = phone.Handle(f, changed);
        if (f.type == proto::Erase && changed) {
            ++erases;
        }
        Bytes wire = gbp::EncodeFrame(reply);
        if (attempt == 0 && f.type == proto::Write) {
            return {};  // the reply is lost
        }
        if (attempt == 0 && f.type == proto::Erase) {
            wire[wire.size() / 2] ^= 0x10;  // the reply is damaged
        }
        return wire;
    });
    gbp::Session s(link, FastTiming(), 9);
    ASSERT_EQ(s.Open(), GBP_OK);
    EXPECT_EQ(s.Erase(16, 4), GBP_OK);
    EXPECT_EQ(erases, 1);
    EXPECT_EQ(s.Write(16, 4, content.data(), content.size()), GBP_OK);
    EXPECT_EQ(*phone.File(16, 4), content);
}

TEST(Session, ResultsWhenRetriesRunOut) {
    struct Case {
        const char* name;
        std::function<Bytes(const gbp::Frame&)> reply;
        std::int32_t expected;
    };
    const std::vector<Case> cases = {
        {"silence", [](const gbp::Frame&) { return Bytes{}; }, GBP_NO_ANSWER},
        {"only damaged frames",
         [](const gbp::Frame& f) {
             Bytes w = gbp::EncodeFrame({static_cast<std::uint8_t>(f.type | 0x80), f.seq, {1, 2}});
             w[1] ^= 0x01;
             return w;
         },
         GBP_LINE_ERROR},
        {"replies to another sequence number",
         [](const gbp::Frame& f) {
             return gbp::EncodeFrame({static_cast<std::uint8_t>(f.type | 0x80),
                                      static_cast<std::uint8_t>(f.seq + 1),
                                      {}});
         },
         GBP_NO_ANSWER},
        {"reply of another request type",
         [](const gbp::Frame& f) {
             return gbp::EncodeFrame({proto::Close | 0x80, f.seq, {}});
         },
         GBP_NO_ANSWER},
        {"refusal",
         [](const gbp::Frame& f) {
             return gbp::EncodeFrame({proto::Refused, f.seq, {f.type, proto::EraseRefused}});
         },
         GBP_REFUSED},
        {"endless bytes without a delimiter",
         [](const gbp::Frame&) { return Bytes(3 * gbp::MaxFrameBlock, 0x42); }, GBP_LINE_ERROR},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        emulator::PhoneModel phone;
        bool opened = false;
        Scripted link([&](const gbp::Frame& f, int) {
            if (!opened) {
                opened = true;
                bool changed = false;
                return gbp::EncodeFrame(phone.Handle(f, changed));
            }
            return c.reply(f);
        });
        gbp::Session s(link, FastTiming(2), 0);
        if (s.Open() != GBP_OK) {
            ADD_FAILURE() << "Open failed";
            continue;
        }
        EXPECT_EQ(s.Erase(16, 4), c.expected);
        const int attempts = link.sends - 1;
        EXPECT_EQ(attempts, c.expected == GBP_REFUSED ? 1 : 3);
    }
}

TEST(Session, DroppedLineFailsAtOnceFromThenOn) {
    emulator::PhoneModel phone;
    Scripted link(Honest(phone));
    gbp::Session s(link, FastTiming(), 0);
    ASSERT_EQ(s.Open(), GBP_OK);
    link.dropped = true;
    EXPECT_EQ(s.Erase(16, 4), GBP_LINE_ERROR);
    EXPECT_TRUE(s.dropped());
    link.dropped = false;
    const int before = link.sends;
    Guarded g;
    EXPECT_EQ(s.Read(16, 4, g.data(), 5565), GBP_LINE_ERROR);
    EXPECT_EQ(link.sends, before);
}

// Read replies that a phone could send: whatever they claim, nothing lands
// outside the 5565 bytes, and only a consistent file gives GBP_OK.
TEST(Session, ReadNeverWritesPastCapacityWhateverThePhoneClaims) {
    struct Case {
        const char* name;
        // total, offset, number of data bytes, given the request's offset and count
        std::function<std::array<std::uint32_t, 3>(std::uint32_t offset, std::uint32_t count)>
            shape;
        std::int32_t expected;
        std::size_t written;  // bytes of the window that hold the file afterwards
    };
    const std::vector<Case> cases = {
        {"long file",
         [](auto o, auto c) {
             return std::array<std::uint32_t, 3>{20000, o, c};
         },
         GBP_TRUNCATED, 5565},
        {"short file",
         [](auto o, auto c) {
             return std::array<std::uint32_t, 3>{100, o, std::min<std::uint32_t>(c, 100 - o)};
         },
         GBP_OK, 100},
        {"empty file",
         [](auto o, auto) {
             return std::array<std::uint32_t, 3>{0, o, 0};
         },
         GBP_OK, 0},
        {"more data than asked",
         [](auto o, auto c) {
             return std::array<std::uint32_t, 3>{20000, o, c + 50};
         },
         GBP_LINE_ERROR, 0},
        {"data past the announced end",
         [](auto o, auto c) {
             return std::array<std::uint32_t, 3>{10, o, c};
         },
         GBP_LINE_ERROR, 0},
        {"wrong offset",
         [](auto o, auto c) {
             return std::array<std::uint32_t, 3>{5565, o + 1, c};
         },
         GBP_LINE_ERROR, 0},
        {"shorter piece than asked",
         [](auto o, auto) {
             return std::array<std::uint32_t, 3>{5565, o, 10};
         },
         GBP_LINE_ERROR, 0},
        {"total changes between pieces",
         [](auto o, auto c) {
             return std::array<std::uint32_t, 3>{o == 0 ? 5565u : 6000u, o, c};
         },
         GBP_LINE_ERROR, 1000},
    };
    const Bytes file = RandomBytes(20000, 3);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bool opened = false;
        emulator::PhoneModel phone;
        Scripted link([&](const gbp::Frame& f, int) {
            bool changed = false;
            if (!opened) {
                opened = true;
                return gbp::EncodeFrame(phone.Handle(f, changed));
            }
            const std::uint32_t offset = proto::GetU32(f.payload, 2);
            const std::uint32_t count = proto::GetU16(f.payload, 6);
            const auto [total, off, n] = c.shape(offset, count);
            Bytes payload;
            proto::PutU32(payload, total);
            proto::PutU32(payload, off);
            payload.insert(payload.end(), file.begin() + off, file.begin() + off + n);
            return gbp::EncodeFrame({proto::Read | 0x80, f.seq, payload});
        });
        gbp::Session s(link, FastTiming(1, 1000), 0);
        if (s.Open() != GBP_OK) {
            ADD_FAILURE() << "Open failed";
            continue;
        }
        Guarded g;
        EXPECT_EQ(s.Read(16, 4, g.data(), 5565), c.expected);
        EXPECT_TRUE(g.GuardsIntact());
        Bytes expected(5565, 0xA5);
        std::copy_n(file.begin(), c.written, expected.begin());
        EXPECT_TRUE(SameBytes(g.Window(), expected));
    }
}

// Seeded random bytes and mangled real replies after the open: the session
// neither crashes nor writes outside the window, and answers each call with
// one of its results. No reply after the open comes through intact, so no
// Read or Write may report success; an Erase or Close may, as a made-up
// success reply of theirs carries nothing to check.
TEST(Session, ArbitraryBytesOnTheLineAreSafe) {
    const auto known = [](std::int32_t r) {
        return r == GBP_OK || r == GBP_NO_ANSWER || r == GBP_REFUSED || r == GBP_LINE_ERROR;
    };
    std::mt19937 rng(77);
    for (int round = 0; round < 200; ++round) {
        emulator::PhoneModel phone;
        bool opened = false;
        Scripted link([&](const gbp::Frame& f, int) -> Bytes {
            bool changed = false;
            Bytes real = gbp::EncodeFrame(phone.Handle(f, changed));
            if (!opened) {
                opened = true;
                return real;
            }
            Bytes out;
            switch (rng() % 3) {
                case 0:  // noise
                    out.resize(rng() % 9000);
                    for (auto& b : out) {
                        b = static_cast<std::uint8_t>(rng() % 8 == 0 ? 0 : rng());
                    }
                    return out;
                case 1:  // a valid frame with a random payload
                {
                    Bytes p(rng() % 5000);
                    for (auto& b : p) {
                        b = static_cast<std::uint8_t>(rng());
                    }
                    return gbp::EncodeFrame({static_cast<std::uint8_t>(f.type | 0x80), f.seq, p});
                }
                default:  // the real reply with a few bytes changed
                    for (int k = 0; k < 3; ++k) {
                        real[rng() % real.size()] = static_cast<std::uint8_t>(rng());
                    }
                    return real;
            }
        });
        gbp::Session s(link, FastTiming(1, 64 + rng() % 4033), static_cast<std::uint8_t>(rng()));
        ASSERT_EQ(s.Open(), GBP_OK);
        Guarded g;
        const std::int32_t read = s.Read(16, 4, g.data(), 5565);
        ASSERT_TRUE(g.GuardsIntact()) << "round " << round;
        EXPECT_TRUE(known(read) && read != GBP_OK) << "round " << round << ": Read " << read;
        const Bytes content = RandomBytes(5565, static_cast<unsigned>(round));
        const std::int32_t write = s.Write(16, 4, content.data(), content.size());
        EXPECT_TRUE(known(write) && write != GBP_OK) << "round " << round << ": Write " << write;
        const std::int32_t erase = s.Erase(16, 4);
        EXPECT_TRUE(known(erase)) << "round " << round << ": Erase " << erase;
        const std::int32_t close = s.Close();
        EXPECT_TRUE(known(close)) << "round " << round << ": Close " << close;
    }
}

}  // namespace
