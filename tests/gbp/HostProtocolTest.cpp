// What libGBP.so and the library host say to each other (gbp/host/HostProtocol.h):
// each message comes back as it was sent, and a body that is no message of
// its kind is refused rather than taken for one.
#include "gbp/host/HostProtocol.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using gbp_host::Answer;
using gbp_host::AnswerKind;
using gbp_host::Function;
using gbp_host::Request;

// The body of a frame, its length checked against the head.
std::vector<std::uint8_t> Body(const std::vector<std::uint8_t>& frame) {
    // Reads the four-byte head and takes the body length BodyLength gives for it. It checks that
    // exactly that many bytes follow the head and returns them. value_or(0) keeps the size
    // comparison defined when the head is refused.
    EXPECT_GE(frame.size(), 4U);
    std::uint8_t head[4] = {frame[0], frame[1], frame[2], frame[3]};
    const std::optional<std::uint32_t> length = gbp_host::BodyLength(head);
    EXPECT_TRUE(length.has_value());
    EXPECT_EQ(frame.size(), 4 + length.value_or(0));
    return {frame.begin() + 4, frame.end()};
}

TEST(HostProtocol, EveryRequestComesBackAsSent) {
    // Covers each function, a negative number, a read carrying a full ReadCapacity buffer and a
    // write with large argument values and 65535 data bytes.
    const std::vector<Request> cases = {
        {Function::InitGBPMode, 4, 0, 0, {}},
        {Function::EndGBPMode, 0, 0, 0, {}},
        {Function::ClearNVMFile, 16, 4, 0, {}},
        {Function::ReadNVMFile, 16, 4, -7, std::vector<std::uint8_t>(gbp_host::ReadCapacity, 0x5A)},
        {Function::WriteNVMFile, 16, 4, 0, {}},
        {Function::WriteNVMFile, 255, 254, 65535, std::vector<std::uint8_t>(65535, 0xC3)},
    };
    for (const Request& sent : cases) {
        SCOPED_TRACE("function " + std::to_string(static_cast<int>(sent.function)) + ", number " +
                     std::to_string(sent.number));
        const std::optional<Request> got = gbp_host::DecodeRequest(Body(gbp_host::Encode(sent)));
        ASSERT_TRUE(got.has_value());
        EXPECT_EQ(got->function, sent.function);
        EXPECT_EQ(got->first, sent.first);
        EXPECT_EQ(got->second, sent.second);
        EXPECT_EQ(got->number, sent.number);
        EXPECT_EQ(got->data, sent.data);
    }
}

TEST(HostProtocol, EveryAnswerComesBackAsSent) {
    // Includes a Failed answer carrying text bytes and Returned answers with and without data.
    const std::vector<Answer> cases = {
        {AnswerKind::Ready, 0, {}},
        {AnswerKind::Failed, 0, {'n', 'o'}},
        {AnswerKind::Returned, -6, std::vector<std::uint8_t>(gbp_host::ReadCapacity, 0xEE)},
        {AnswerKind::Returned, 1, {}},
    };
    for (const Answer& sent : cases) {
        const std::optional<Answer> got = gbp_host::DecodeAnswer(Body(gbp_host::Encode(sent)));
        ASSERT_TRUE(got.has_value());
        EXPECT_EQ(got->kind, sent.kind);
        EXPECT_EQ(got->result, sent.result);
        EXPECT_EQ(got->data, sent.data);
    }
}

TEST(HostProtocol, BodiesThatAreNoMessageAreRefused) {
    // Appends dataBytes zero bytes to the given request head.
    const auto with = [](std::vector<std::uint8_t> head, std::size_t dataBytes) {
        head.resize(head.size() + dataBytes, 0);
        return head;
    };
    // In these request bodies byte 0 is the function, bytes 1 and 2 the two small arguments and
    // bytes 3 to 6 the number, least significant byte first. So {5, 16, 4, 3, 0, 0, 0} is a write
    // of 3, and four 0xFF bytes read as a negative length. Functions 0 and 6 are refused.
    const std::vector<std::pair<std::string, std::vector<std::uint8_t>>> requests = {
        {"empty", {}},
        {"too short", {1, 4, 0, 0, 0, 0}},
        {"function 0", {0, 4, 0, 0, 0, 0, 0}},
        {"function 6", {6, 4, 0, 0, 0, 0, 0}},
        {"data with InitGBPMode", with({1, 4, 0, 0, 0, 0, 0}, 1)},
        {"a read buffer one byte short", with({4, 16, 4, 0, 0, 0, 0}, gbp_host::ReadCapacity - 1)},
        {"a write of 3 bytes carrying 2", with({5, 16, 4, 3, 0, 0, 0}, 2)},
        {"a write of a negative length", {5, 16, 4, 0xFF, 0xFF, 0xFF, 0xFF}},
    };
    for (const auto& [what, body] : requests) {
        EXPECT_FALSE(gbp_host::DecodeRequest(body).has_value()) << what;
    }
    // Answer bodies are one kind byte and a four-byte result; they are refused when shorter or
    // when the kind is 0 or 4.
    EXPECT_FALSE(gbp_host::DecodeAnswer({3, 1, 0, 0}).has_value()) << "too short";
    EXPECT_FALSE(gbp_host::DecodeAnswer({0, 1, 0, 0, 0}).has_value()) << "kind 0";
    EXPECT_FALSE(gbp_host::DecodeAnswer({4, 1, 0, 0, 0}).has_value()) << "kind 4";
    const std::uint8_t tooLong[4] = {0x71, 0x11, 0x01, 0x00};  // 70001
    // Head lengths are read least significant byte first; one byte over the limit is refused and
    // the limit itself accepted.
    EXPECT_FALSE(gbp_host::BodyLength(tooLong).has_value());
    const std::uint8_t longest[4] = {0x70, 0x11, 0x01, 0x00};  // 70000
    EXPECT_EQ(gbp_host::BodyLength(longest), 70000U);
}

}  // namespace
