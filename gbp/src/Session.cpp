/*
 * Runs the phone protocol's exchanges over a Link for one session. Open, Close, Erase, Read and
 * Write build request payloads and pass them to Exchange, which adds a trace line when a trace is
 * set and leaves the work to Attempt. Attempt encodes a frame under the next sequence number and
 * sends it. It then feeds what it receives to a ReplyMatcher until a matching reply, a refusal or
 * the deadline, retrying up to the configured count. The fields are kept across calls: the
 * sequence counter, a drop flag that stays set for the session, and the chunk size, which Open
 * narrows to the phone's limit.
 */
#include "gbp/src/Session.h"

#include "gbp/include/GBP.h"
#include "gbp/protocol/Protocol.h"

#include <algorithm>
#include <cstring>

namespace gbp {

namespace {

// Reply payload beyond the data: total and offset of a Read reply.
constexpr std::size_t ReadReplyHeader = 8;
// Allowance for replies without data.
constexpr std::size_t SmallReply = 16;

// The body is the payload plus 4 bytes, and the encoding adds one byte per 254 plus 3: a payload
// of 4104 gives a body of 4108, then 4108 + 16 + 3 = 4127 bytes.
std::size_t WireSize(std::size_t payload) {
    const std::size_t body = payload + 4;
    return body + body / 254 + 3;
}

// A request in words: "Open", "Read 16-04 at 0, 4096 bytes".
std::string Request(std::uint8_t type, const std::vector<std::uint8_t>& payload) {
    // The file is shown as "first-second", with the second zero-padded below 10, e.g. 16 and 4
    // give " 16-04".
    const auto file = [&] {
        return payload.size() < 2 ? std::string()
                                  : " " + std::to_string(payload[0]) + "-" +
                                        (payload[1] < 10 ? "0" : "") + std::to_string(payload[1]);
    };
    switch (type) {
        case proto::Open:
            return "Open";
        case proto::Close:
            return "Close";
        case proto::Erase:
            return "Erase" + file();
        case proto::Read:
            // A Read payload holds file (2 bytes), offset (u32 at 2) and count (u16 at 6), 8 bytes
            // in all.
            if (payload.size() >= 8) {
                return "Read" + file() + " at " + std::to_string(proto::GetU32(payload, 2)) + ", " +
                       std::to_string(proto::GetU16(payload, 6)) + " bytes";
            }
            return "Read" + file();
        case proto::Write:
            // A Write payload holds file (2 bytes), total (u32 at 2) and offset (u32 at 6), then
            // the data from byte 10.
            if (payload.size() >= 10) {
                return "Write" + file() + " at " + std::to_string(proto::GetU32(payload, 6)) +
                       ", " + std::to_string(payload.size() - 10) + " of " +
                       std::to_string(proto::GetU32(payload, 2)) + " bytes";
            }
            return "Write" + file();
        default:
            return "request " + std::to_string(type);
    }
}

const char* ReasonText(std::uint8_t reason) {
    switch (reason) {
        case proto::NotInServiceMode:
            return "not in service mode";
        case proto::NoSuchFile:
            return "no such file";
        case proto::EraseRefused:
            return "erase refused";
        case proto::WriteRefused:
            return "write refused";
        case proto::Malformed:
            return "malformed request";
        case proto::UnknownRequest:
            return "unknown request";
        case proto::OutOfOrder:
            return "out of order";
        case proto::TooLarge:
            return "too large";
        default:
            return "unknown reason";
    }
}

std::string Tries(int n) {
    return std::to_string(n) + (n == 1 ? " attempt" : " attempts");
}

}  // namespace

// Ten bits on the wire per byte (8N1: start, 8 data, stop); 4127 bytes at 115200 baud take 4127 *
// 10000 / 115200 = 358.25 ms.
double WireMs(std::size_t bytes, int baud) {
    return static_cast<double>(bytes) * 10000.0 / static_cast<double>(baud);
}

ReplyMatcher::ReplyMatcher(std::uint8_t requestType, std::uint8_t seq)
    : type_(requestType), seq_(seq) {}

// Once the outcome is decided, the remaining bytes are left unread. Overflows and frames that do
// not decode count as damaged. Frames under another sequence number are dropped silently, as are
// frames of this sequence that are neither the success reply nor a refusal naming this request
// type in payload[0].
ReplyMatcher::Outcome ReplyMatcher::Feed(std::span<const std::uint8_t> bytes) {
    for (std::uint8_t byte : bytes) {
        if (outcome_ != Outcome::Pending) {
            break;
        }
        const FrameSplitter::Event event = splitter_.Push(byte);
        if (event == FrameSplitter::Event::Overflow) {
            ++damaged_;
            continue;
        }
        if (event != FrameSplitter::Event::Block) {
            continue;
        }
        auto frame = DecodeFrame(splitter_.Block());
        if (!frame) {
            ++damaged_;
            continue;
        }
        if (frame->seq != seq_) {
            continue;
        }
        if (frame->type == static_cast<std::uint8_t>(type_ | proto::ReplyFlag)) {
            reply_ = std::move(*frame);
            outcome_ = Outcome::Reply;
        } else if (frame->type == proto::Refused && !frame->payload.empty() &&
                   frame->payload[0] == type_) {
            reply_ = std::move(*frame);
            outcome_ = Outcome::Refused;
        }
    }
    return outcome_;
}

// The chunk is kept between MinChunk and the protocol's 4096, whatever the environment asked for.
Session::Session(Link& link, Timing timing, std::uint8_t firstSeq)
    : link_(link),
      timing_(timing),
      seq_(firstSeq),
      chunk_(std::clamp<std::size_t>(timing.chunk, MinChunk, proto::MaxChunk)) {}

// Without a trace, no request text is built and the attempt count is discarded.
std::int32_t Session::Exchange(std::uint8_t type, std::vector<std::uint8_t> payload,
                               std::size_t maxReplyPayload, Frame& reply) {
    if (!trace_) {
        Attempts ignored;
        return Attempt(type, std::move(payload), maxReplyPayload, reply, ignored);
    }
    // seq_ is read here before Attempt increments it, so the line shows the number the request
    // goes out under.
    std::string line = Request(type, payload) + " #" + std::to_string(seq_) + ": ";
    // Attempt returns a line error without sending when the line had already dropped, so the
    // earlier state is kept to tell that case from a new drop.
    const bool droppedBefore = dropped_;
    Attempts attempts;
    const std::int32_t result = Attempt(type, std::move(payload), maxReplyPayload, reply, attempts);
    if (droppedBefore) {
        line += "not sent, the line dropped earlier";
    } else if (result == GBP_OK) {
        line += "reply";
        if (attempts.made > 1) {
            line += " on attempt " + std::to_string(attempts.made);
        }
    } else if (result == GBP_REFUSED) {
        // A refusal's payload is the request type followed by the reason; a missing reason shows
        // as 0.
        const std::uint8_t reason = reply.payload.size() > 1 ? reply.payload[1] : 0;
        line += "refused by the phone, reason " + std::to_string(reason) + " (" +
                ReasonText(reason) + ")";
    } else if (dropped_) {
        line += "the line dropped (attempt " + std::to_string(attempts.made) + ")";
    } else if (result == GBP_LINE_ERROR) {
        line += std::to_string(attempts.damaged) + " damaged frames and no reply, " +
                Tries(attempts.made);
    } else {
        line += "no answer, " + Tries(attempts.made) + " of " + std::to_string(timing_.timeoutMs) +
                " ms beyond the time on the wire";
    }
    if (attempts.damaged > 0 && result != GBP_LINE_ERROR) {
        line += "; " + std::to_string(attempts.damaged) + " damaged frames skipped";
    }
    trace_(line);
    return result;
}

// Each retry resends the same bytes under the same sequence number. The matcher is kept across
// attempts, so a late reply to an earlier attempt still counts and a partly received frame carries
// over.
std::int32_t Session::Attempt(std::uint8_t type, std::vector<std::uint8_t> payload,
                              std::size_t maxReplyPayload, Frame& reply, Attempts& attempts) {
    if (dropped_) {
        return GBP_LINE_ERROR;
    }
    Frame request{type, seq_++, std::move(payload)};
    const std::vector<std::uint8_t> wire = EncodeFrame(request, true);
    // Both frames' time on the wire, with a quarter to spare, plus the
    // phone's allowed turnaround.
    const double wireMs = WireMs(wire.size() + WireSize(maxReplyPayload), timing_.baud) * 1.25;
    // For example, 43 bytes in all at 9600 baud give 44.8 ms, which becomes 56 ms with the
    // quarter; timeoutMs is then added.
    const auto perAttempt =
        std::chrono::microseconds(static_cast<long long>((wireMs + timing_.timeoutMs) * 1000.0));

    ReplyMatcher matcher(type, request.seq);
    std::vector<std::uint8_t> received;
    int damagedBefore = 0;
    std::int32_t failure = GBP_NO_ANSWER;
    // retries + 1 attempts in all, e.g. 3 retries make 4 attempts.
    for (int attempt = 0; attempt <= timing_.retries; ++attempt) {
        attempts.made = attempt + 1;
        const Clock::time_point deadline = Clock::now() + perAttempt;
        const Link::Status sent = link_.Send(wire, deadline);
        if (sent == Link::Status::Dropped) {
            dropped_ = true;
            return GBP_LINE_ERROR;
        }
        // A send that timed out skips receiving and goes straight to the next attempt.
        while (sent == Link::Status::Ok) {
            received.clear();
            const Link::Status got = link_.Receive(received, deadline);
            if (got == Link::Status::Dropped) {
                dropped_ = true;
                return GBP_LINE_ERROR;
            }
            if (got == Link::Status::Timeout) {
                break;
            }
            const ReplyMatcher::Outcome outcome = matcher.Feed(received);
            attempts.damaged = matcher.damaged();
            switch (outcome) {
                case ReplyMatcher::Outcome::Reply:
                    reply = matcher.reply();
                    return GBP_OK;
                case ReplyMatcher::Outcome::Refused:
                    reply = matcher.reply();
                    return GBP_REFUSED;
                case ReplyMatcher::Outcome::Pending:
                    break;
            }
        }
        // Damaged frames in this attempt make it a line error; silence, a
        // no-answer. The last attempt decides.
        failure = matcher.damaged() > damagedBefore ? GBP_LINE_ERROR : GBP_NO_ANSWER;
        damagedBefore = matcher.damaged();
    }
    return failure;
}

std::int32_t Session::Open() {
    std::vector<std::uint8_t> payload(std::begin(proto::Magic), std::end(proto::Magic));
    payload.push_back(proto::Version);
    Frame reply;
    const std::int32_t r = Exchange(proto::Open, std::move(payload), SmallReply, reply);
    if (r != GBP_OK) {
        return r;
    }
    // The Open reply is the version and a u16 maxChunk; a different version or a short reply ends
    // the session as a line error.
    if (reply.payload.size() < 3 || reply.payload[0] != proto::Version) {
        return GBP_LINE_ERROR;
    }
    const std::size_t phoneChunk = proto::GetU16(reply.payload, 1);
    if (phoneChunk < MinChunk) {
        return GBP_LINE_ERROR;
    }
    // The smaller of our chunk and the phone's becomes the chunk for every later Read and Write.
    chunk_ = std::min(chunk_, phoneChunk);
    return GBP_OK;
}

std::int32_t Session::Close() {
    Frame reply;
    return Exchange(proto::Close, {}, SmallReply, reply);
}

std::int32_t Session::Erase(std::uint8_t first, std::uint8_t second) {
    Frame reply;
    return Exchange(proto::Erase, {first, second}, SmallReply, reply);
}

// Reads chunk by chunk until the file's total, as the first reply states it, or the capacity is
// reached. An empty file (total 0) needs one exchange with a zero-length reply and returns GBP_OK.
std::int32_t Session::Read(std::uint8_t first, std::uint8_t second, std::uint8_t* data,
                           std::size_t capacity) {
    std::size_t offset = 0;
    bool totalKnown = false;
    std::uint32_t total = 0;
    for (;;) {
        // For example, with capacity 5565, chunk 4096 and a 6000-byte file, the counts asked for
        // are 4096 and then 1469, ending at offset 5565 with GBP_TRUNCATED. A 5000-byte file gives
        // 4096 and then 904, ending with GBP_OK.
        const std::size_t limit = totalKnown ? std::min<std::size_t>(total, capacity) : capacity;
        if (totalKnown && offset >= limit) {
            return total > capacity ? GBP_TRUNCATED : GBP_OK;
        }
        if (offset >= capacity) {
            // Only reached before the total is known, with capacity 0.
            return GBP_BAD_ARGUMENT;
        }
        const std::size_t count = std::min(chunk_, limit - offset);
        std::vector<std::uint8_t> payload{first, second};
        proto::PutU32(payload, static_cast<std::uint32_t>(offset));
        proto::PutU16(payload, static_cast<std::uint16_t>(count));
        Frame reply;
        const std::int32_t r =
            Exchange(proto::Read, std::move(payload), ReadReplyHeader + count, reply);
        if (r != GBP_OK) {
            return r;
        }
        // A reply that contradicts the request or an earlier reply is a
        // broken line or phone: nothing of it is stored.
        if (reply.payload.size() < ReadReplyHeader) {
            return GBP_LINE_ERROR;
        }
        const std::uint32_t replyTotal = proto::GetU32(reply.payload, 0);
        const std::uint32_t replyOffset = proto::GetU32(reply.payload, 4);
        const std::size_t length = reply.payload.size() - ReadReplyHeader;
        // If replyTotal is below offset, offset + length exceeds it, so the subtraction on the
        // next check cannot wrap.
        if (replyOffset != offset || length > count || (totalKnown && replyTotal != total) ||
            offset + length > replyTotal) {
            return GBP_LINE_ERROR;
        }
        // Every reply but the one at the file's end is as long as asked for,
        // which keeps the number of exchanges of one call bounded.
        if (length != std::min<std::size_t>(count, replyTotal - offset)) {
            return GBP_LINE_ERROR;
        }
        total = replyTotal;
        totalKnown = true;
        // Since length never exceeds limit - offset, which never exceeds capacity - offset, the
        // copy stays inside the caller's buffer.
        std::memcpy(data + offset, reply.payload.data() + ReadReplyHeader, length);
        offset += length;
    }
}

std::int32_t Session::Write(std::uint8_t first, std::uint8_t second, const std::uint8_t* data,
                            std::size_t length) {
    // Longer data is refused before anything is sent.
    if (length > proto::MaxFileLength) {
        return GBP_BAD_ARGUMENT;
    }
    std::size_t offset = 0;
    // The do-while sends one Write even for length 0: a request with total 0 and no data.
    do {
        const std::size_t count = std::min(chunk_, length - offset);
        std::vector<std::uint8_t> payload{first, second};
        payload.reserve(10 + count);
        proto::PutU32(payload, static_cast<std::uint32_t>(length));
        proto::PutU32(payload, static_cast<std::uint32_t>(offset));
        if (count > 0) {
            payload.insert(payload.end(), data + offset, data + offset + count);
        }
        Frame reply;
        const std::int32_t r = Exchange(proto::Write, std::move(payload), SmallReply, reply);
        if (r != GBP_OK) {
            return r;
        }
        // The phone's held count must equal the end of this chunk: for 5000 bytes with chunk 4096,
        // 4096 after the first request and 5000 after the second.
        if (reply.payload.size() < 4 || proto::GetU32(reply.payload, 0) != offset + count) {
            return GBP_LINE_ERROR;
        }
        offset += count;
    } while (offset < length);
    return GBP_OK;
}

}  // namespace gbp
