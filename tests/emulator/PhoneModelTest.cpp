// The emulator's phone model: service mode, the store, repeated requests,
// pieces of a write, and refusals of what a phone would not do.
#include "emulator/PhoneModel.h"
#include "gbp/protocol/Protocol.h"
#include "section/EntryLayout.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;
namespace proto = gbp::proto;

// Fixture that drives one emulator::PhoneModel through Ask and keeps the last reply and whether
// that request changed the store, so each test can check a refusal reason right after the request.
class PhoneModel : public ::testing::Test {
protected:
    gbp::Frame Ask(std::uint8_t type, Bytes payload) {
        bool changed = false;
        // seq++ gives each Ask a fresh request number. A repeated number with the same content is
        // answered again without being done again, so reused numbers here would hide real
        // requests.
        last = phone.Handle({type, seq++, std::move(payload)}, changed);
        lastChanged = changed;
        return last;
    }
    // The Open payload is the three letters then version 1. A success reply carries the request
    // type with 0x80 set, and ASSERT_EQ stops the calling test if service mode was not entered.
    void Open() { ASSERT_EQ(Ask(proto::Open, {'G', 'B', 'P', 1}).type, proto::Open | 0x80); }
    // A write payload is the two file bytes 16, 4 (the file that phone.File(16, 4) returns), the
    // whole file's length, this piece's offset, then the piece's bytes. For example, Write(6, 3,
    // {4, 5, 6}) is the second half of a six-byte file.
    static Bytes Write(std::uint32_t total, std::uint32_t offset, Bytes data) {
        Bytes p{16, 4};
        proto::PutU32(p, total);
        proto::PutU32(p, offset);
        p.insert(p.end(), data.begin(), data.end());
        return p;
    }
    // A read payload is the same two file bytes, an offset and a byte count.
    static Bytes Read(std::uint32_t offset, std::uint16_t count) {
        Bytes p{16, 4};
        proto::PutU32(p, offset);
        proto::PutU16(p, count);
        return p;
    }
    // The reason of a refusal, or 0 when the reply is not one.
    int Reason() const {
        // A refusal payload is two bytes: the refused request's type, then the reason code. The
        // {Erase, EraseRefused} payload further down has this shape.
        return last.type == proto::Refused && last.payload.size() == 2 ? last.payload[1] : 0;
    }

    emulator::PhoneModel phone;
    std::uint8_t seq = 0;
    gbp::Frame last;
    bool lastChanged = false;
};

TEST_F(PhoneModel, StartsWithTheBlankEntry) {
    const Bytes blank = emulator::BlankBackgrounds();
    ASSERT_EQ(blank.size(), SectionSize);
    EXPECT_EQ(Bytes(blank.begin(), blank.begin() + 12),
              Bytes(StartupHeader.begin(), StartupHeader.end()));
    EXPECT_EQ(Bytes(blank.begin() + 12, blank.end()), Bytes(SectionSize - 12, BlankByte));
    // The model holds this image as file 16, 4 before it has handled any request.
    EXPECT_EQ(*phone.File(16, 4), blank);
}

TEST_F(PhoneModel, FileRequestsNeedServiceMode) {
    // Before Open, each file request is refused with NotInServiceMode, whatever its payload.
    for (auto [type, payload] :
         std::vector<std::pair<std::uint8_t, Bytes>>{{proto::Erase, {16, 4}},
                                                     {proto::Read, Read(0, 10)},
                                                     {proto::Write, Write(1, 0, {1})}}) {
        Ask(type, payload);
        EXPECT_EQ(Reason(), proto::NotInServiceMode) << int(type);
    }
    // Close ends service mode, so an Erase after it is refused again and the file keeps its blank
    // image.
    Open();
    Ask(proto::Close, {});
    EXPECT_EQ(last.type, proto::Close | 0x80);
    Ask(proto::Erase, {16, 4});
    EXPECT_EQ(Reason(), proto::NotInServiceMode);
    EXPECT_EQ(*phone.File(16, 4), emulator::BlankBackgrounds());
}

TEST_F(PhoneModel, MalformedAndUnknownRequestsAreRefused) {
    // Only the three letters followed by version 1 open service mode. A different letter or
    // version 2 is Malformed.
    Ask(proto::Open, {'G', 'B', 'X', 1});
    EXPECT_EQ(Reason(), proto::Malformed);
    Ask(proto::Open, {'G', 'B', 'P', 2});
    EXPECT_EQ(Reason(), proto::Malformed);
    Open();
    // Each payload has a wrong length or inconsistent numbers. Cases are: a one-byte file id,
    // extra bytes, a read offset of 6000 past the 5565-byte file, a piece whose offset 5 plus 6
    // bytes overruns a total of 10, and an offset of 11 beyond a total of 10.
    const std::vector<std::pair<std::uint8_t, Bytes>> bad = {
        {proto::Erase, {16}},
        {proto::Erase, {16, 4, 0}},
        {proto::Read, {16, 4, 0}},
        {proto::Read, Read(6000, 10)},
        {proto::Write, {16, 4, 0}},
        {proto::Write, Write(10, 5, Bytes(6, 1))},
        {proto::Write, Write(10, 11, {})},
    };
    for (const auto& [type, payload] : bad) {
        Ask(type, payload);
        EXPECT_EQ(Reason(), proto::Malformed)
            << int(type) << " with " << payload.size() << " bytes";
    }
    // A declared total of 70000 is TooLarge rather than Malformed. Type 0x42 names no request, and
    // file bytes 9, 9 name no file.
    Ask(proto::Write, Write(70000, 0, {1}));
    EXPECT_EQ(Reason(), proto::TooLarge);
    Ask(0x42, {});
    EXPECT_EQ(Reason(), proto::UnknownRequest);
    Ask(proto::Read, Bytes{9, 9, 0, 0, 0, 0, 1, 0});
    EXPECT_EQ(Reason(), proto::NoSuchFile);
    // None of these refusals touched the store.
    EXPECT_EQ(*phone.File(16, 4), emulator::BlankBackgrounds());
}

TEST_F(PhoneModel, WriteTakesEffectOnlyWithItsLastPiece) {
    Open();
    Ask(proto::Write, Write(6, 0, {1, 2, 3}));
    // The reply's first u32 is the number of bytes held so far: 3 after the first half of a
    // six-byte file. The store stays unchanged until the last piece arrives.
    EXPECT_EQ(proto::GetU32(last.payload, 0), 3u);
    EXPECT_FALSE(lastChanged);
    EXPECT_EQ(*phone.File(16, 4), emulator::BlankBackgrounds());
    // A gap is refused and leaves the pending content as it was.
    Ask(proto::Write, Write(6, 4, {5, 6}));
    EXPECT_EQ(Reason(), proto::OutOfOrder);
    // The total must also match the pending write's total: 7 against 6 is OutOfOrder even at the
    // right offset.
    Ask(proto::Write, Write(7, 3, {4, 5, 6}));
    EXPECT_EQ(Reason(), proto::OutOfOrder);
    Ask(proto::Write, Write(6, 3, {4, 5, 6}));
    // Offset 3 continues the 3 pending bytes and reaches the total of 6, so the whole content
    // replaces the file at once.
    EXPECT_TRUE(lastChanged);
    EXPECT_EQ(*phone.File(16, 4), (Bytes{1, 2, 3, 4, 5, 6}));
    // A piece that does not start a write and follows none is refused.
    Ask(proto::Write, Write(6, 3, {4, 5, 6}));
    EXPECT_EQ(Reason(), proto::OutOfOrder);
    // A zero-length file is one empty piece.
    Ask(proto::Write, Write(0, 0, {}));
    EXPECT_TRUE(lastChanged);
    EXPECT_TRUE(phone.File(16, 4)->empty());
}

TEST_F(PhoneModel, RepeatedRequestIsAnsweredAgainNotDoneAgain) {
    Open();
    bool changed = false;
    const gbp::Frame write{proto::Write, 40, Write(4, 0, {9, 9, 9, 9})};
    // Request number 40 with the same type and payload counts as a repeat. The second Handle
    // returns an equal reply but reports no change.
    const gbp::Frame first = phone.Handle(write, changed);
    EXPECT_TRUE(changed);
    const gbp::Frame again = phone.Handle(write, changed);
    EXPECT_FALSE(changed);
    EXPECT_EQ(again, first);
    // The same number with other content is a new request.
    const gbp::Frame other{proto::Write, 40, Write(2, 0, {7, 7})};
    phone.Handle(other, changed);
    EXPECT_TRUE(changed);
    EXPECT_EQ(*phone.File(16, 4), (Bytes{7, 7}));
}

TEST_F(PhoneModel, ReadPiecesAndErase) {
    // small is driven by hand because Ask only talks to phone. Its second constructor argument is
    // the read reply limit.
    emulator::PhoneModel small({}, 100);
    bool changed = false;
    small.Handle({proto::Open, 1, {'G', 'B', 'P', 1}}, changed);
    const gbp::Frame r = small.Handle({proto::Read, 2, Read(5500, 4096)}, changed);
    ASSERT_EQ(r.type, proto::Read | 0x80);
    // The reply payload is the file's total of 5565, the offset of 5500, then the bytes. 4096 were
    // asked for, but only 5565 - 5500 = 65 remain.
    EXPECT_EQ(proto::GetU32(r.payload, 0), 5565u);
    EXPECT_EQ(proto::GetU32(r.payload, 4), 5500u);
    EXPECT_EQ(r.payload.size(), 8u + 65u);  // to the end, within the 100-byte limit
    const gbp::Frame head = small.Handle({proto::Read, 3, Read(0, 4096)}, changed);
    // From offset 0 all 5565 bytes remain, so the 100-byte limit decides the size.
    EXPECT_EQ(head.payload.size(), 8u + 100u);

    Open();
    Ask(proto::Erase, {16, 4});
    EXPECT_TRUE(lastChanged);
    // Erase keeps the file's length and sets each byte to 0xFF.
    EXPECT_EQ(*phone.File(16, 4), Bytes(5565, 0xFF));

    // A model built with {true, true} refuses both erase and write with a payload naming the
    // request and its own reason. It leaves the blank image in place.
    emulator::PhoneModel refusing({true, true});
    refusing.Handle({proto::Open, 1, {'G', 'B', 'P', 1}}, changed);
    EXPECT_EQ(refusing.Handle({proto::Erase, 2, {16, 4}}, changed).payload,
              (Bytes{proto::Erase, proto::EraseRefused}));
    EXPECT_EQ(refusing.Handle({proto::Write, 3, Write(1, 0, {1})}, changed).payload,
              (Bytes{proto::Write, proto::WriteRefused}));
    EXPECT_EQ(*refusing.File(16, 4), emulator::BlankBackgrounds());
}

}  // namespace
