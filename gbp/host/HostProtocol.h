// What libGBP.so (gbp/src/posix/HostedLibrary.cpp) and the library host
// (velmoran-gbp-host.exe, gbp/host/main.cpp) say to each other over the
// host's standard input and output: one request, then one answer, in turn.
// Standard library only, so both sides and the tests share it.
//
// Every message is a frame: its body's length (4 bytes, little endian), then
// the body. A request's body: the function (1 byte, Function), its two byte
// arguments, its 32-bit argument (little endian, two's complement), then the
// data (WriteNVMFile: the bytes to write; ReadNVMFile: the caller's buffer as
// it is, ReadCapacity bytes, so what the library does not write stays as the
// caller had it). An answer's body: its kind (1 byte, AnswerKind), the result
// (4 bytes), then the data (ReadNVMFile: the buffer after the call,
// ReadCapacity bytes; Failed: the reason in words).
//
// The host answers Ready (or Failed, and ends) once it has loaded the
// library, before it reads any request. Ready's result is the version of
// this protocol the host speaks (ProtocolVersion), so that libGBP.so refuses
// a host from another build instead of misreading it.
#pragma once

#include "gbp/include/GBPExports.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace gbp_host {

// The bytes ReadNVMFile's buffer holds on both sides: the length of NVM file
// 16-04, which is all the library's callers read.
inline constexpr std::size_t ReadCapacity = 5565;

// The largest body either side takes: a request with the most bytes
// WriteNVMFile takes (65535), with room to spare. A length above it is a
// broken stream, never a message.
inline constexpr std::uint32_t MaxBody = 70000;

// The version of what is said here; raised with every change to it. Hosts
// made before it was told said 0.
inline constexpr std::int32_t ProtocolVersion = 2;

// The five functions, numbered in GBP.h's order from 1 (gbp_exports::Names).
enum class Function : std::uint8_t {
    InitGBPMode = 1,
    EndGBPMode = 2,
    ClearNVMFile = 3,
    ReadNVMFile = 4,
    WriteNVMFile = 5,
    First = InitGBPMode,
    Last = WriteNVMFile,
};
static_assert(static_cast<std::size_t>(Function::Last) - static_cast<std::size_t>(Function::First) +
                      1 ==
                  gbp_exports::Names.size(),
              "one function for each of the five exports");

// The name the library exports the function under.
inline const char* FunctionName(Function function) {
    return gbp_exports::Names[static_cast<std::size_t>(function) -
                              static_cast<std::size_t>(Function::First)];
}

enum class AnswerKind : std::uint8_t {
    Ready = 1,     // the library is loaded and has the five functions; the
                   // result is ProtocolVersion
    Failed = 2,    // it could not be loaded; the data says why
    Returned = 3,  // a call returned; the result and, for a read, the buffer
    First = Ready,
    Last = Returned,
};

struct Request {
    Function function = Function::EndGBPMode;
    std::uint8_t first = 0;  // InitGBPMode: the port
    std::uint8_t second = 0;
    std::int32_t number = 0;  // ReadNVMFile: fourth; WriteNVMFile: length
    std::vector<std::uint8_t> data;
};

struct Answer {
    AnswerKind kind = AnswerKind::Returned;
    std::int32_t result = 0;
    std::vector<std::uint8_t> data;
};

namespace detail {

inline void PutWord(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) {
        out.push_back(static_cast<std::uint8_t>(value >> shift));
    }
}

inline std::uint32_t Word(const std::uint8_t* bytes) {
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

inline std::vector<std::uint8_t> Framed(const std::vector<std::uint8_t>& body) {
    std::vector<std::uint8_t> out;
    out.reserve(body.size() + 4);
    PutWord(out, static_cast<std::uint32_t>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

}  // namespace detail

// The frame of a request or an answer, length first.
inline std::vector<std::uint8_t> Encode(const Request& request) {
    std::vector<std::uint8_t> body{static_cast<std::uint8_t>(request.function), request.first,
                                   request.second};
    detail::PutWord(body, static_cast<std::uint32_t>(request.number));
    body.insert(body.end(), request.data.begin(), request.data.end());
    return detail::Framed(body);
}

inline std::vector<std::uint8_t> Encode(const Answer& answer) {
    std::vector<std::uint8_t> body{static_cast<std::uint8_t>(answer.kind)};
    detail::PutWord(body, static_cast<std::uint32_t>(answer.result));
    body.insert(body.end(), answer.data.begin(), answer.data.end());
    return detail::Framed(body);
}

// The body's length announced by a frame's first 4 bytes; none when it is
// above MaxBody.
inline std::optional<std::uint32_t> BodyLength(const std::uint8_t (&head)[4]) {
    const std::uint32_t length = detail::Word(head);
    if (length > MaxBody) {
        return std::nullopt;
    }
    return length;
}

// A request or an answer from its body; none when the body is not one (too
// short, an unknown function or kind, or data a function does not take).
inline std::optional<Request> DecodeRequest(const std::vector<std::uint8_t>& body) {
    if (body.size() < 7 || body[0] < static_cast<std::uint8_t>(Function::First) ||
        body[0] > static_cast<std::uint8_t>(Function::Last)) {
        return std::nullopt;
    }
    Request request;
    request.function = static_cast<Function>(body[0]);
    request.first = body[1];
    request.second = body[2];
    request.number = static_cast<std::int32_t>(detail::Word(body.data() + 3));
    request.data.assign(body.begin() + 7, body.end());
    const std::size_t size = request.data.size();
    switch (request.function) {
        case Function::ReadNVMFile:
            if (size != ReadCapacity) {
                return std::nullopt;
            }
            break;
        case Function::WriteNVMFile:
            if (request.number < 0 || size != static_cast<std::size_t>(request.number)) {
                return std::nullopt;
            }
            break;
        default:
            if (size != 0) {
                return std::nullopt;
            }
            break;
    }
    return request;
}

// What reading a request from the stream found.
enum class ReadOutcome {
    Request,  // one request
    Closed,   // the stream ended before a frame began: the other side is done
    Broken,   // a frame cut short, too long, or not a request
};

// Reads one request's frame through `readAll(data, size)`, which fills all
// `size` bytes or says false when the stream ended.
template <typename ReadAll>
ReadOutcome ReadRequest(ReadAll readAll, Request& request) {
    std::uint8_t head[4] = {};
    if (!readAll(head, sizeof head)) {
        return ReadOutcome::Closed;
    }
    const std::optional<std::uint32_t> length = BodyLength(head);
    if (!length) {
        return ReadOutcome::Broken;
    }
    std::vector<std::uint8_t> body(*length);
    if (!readAll(body.data(), body.size())) {
        return ReadOutcome::Broken;
    }
    std::optional<Request> decoded = DecodeRequest(body);
    if (!decoded) {
        return ReadOutcome::Broken;
    }
    request = std::move(*decoded);
    return ReadOutcome::Request;
}

inline std::optional<Answer> DecodeAnswer(const std::vector<std::uint8_t>& body) {
    if (body.size() < 5 || body[0] < static_cast<std::uint8_t>(AnswerKind::First) ||
        body[0] > static_cast<std::uint8_t>(AnswerKind::Last)) {
        return std::nullopt;
    }
    Answer answer;
    answer.kind = static_cast<AnswerKind>(body[0]);
    answer.result = static_cast<std::int32_t>(detail::Word(body.data() + 1));
    answer.data.assign(body.begin() + 5, body.end());
    return answer;
}

}  // namespace gbp_host
