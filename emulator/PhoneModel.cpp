/*
 * Answers decoded requests against an in-memory store of NVM files, each named by two bytes packed
 * into one key. Handle replays the last reply for a repeated request and otherwise calls Answer,
 * which sends each type to its handler. Open turns service mode on and Close turns it off; Erase,
 * Read and Write work only in service mode. A write is assembled piece by piece in pending_ and
 * replaces the file only once complete, and both Open and Close discard a half-done one.
 */
#include "emulator/PhoneModel.h"

#include "gbp/protocol/Protocol.h"
#include "section/EntryLayout.h"

#include <algorithm>

namespace emulator {

namespace proto = gbp::proto;

namespace {

std::uint16_t Key(std::uint8_t first, std::uint8_t second) {
    // E.g. 16 and 4 give 0x1004.
    return static_cast<std::uint16_t>((first << 8) | second);
}

gbp::Frame Ok(const gbp::Frame& request, std::vector<std::uint8_t> payload = {}) {
    // The reply carries the request's type with ReplyFlag set and the request's sequence number.
    return {static_cast<std::uint8_t>(request.type | proto::ReplyFlag), request.seq,
            std::move(payload)};
}

gbp::Frame Refuse(const gbp::Frame& request, proto::Reason reason) {
    // Its payload names the refused request's type and then the reason.
    return {proto::Refused, request.seq, {request.type, reason}};
}

}  // namespace

std::vector<std::uint8_t> BlankBackgrounds() {
    std::vector<std::uint8_t> content(SectionSize, BlankByte);
    std::copy(StartupHeader.begin(), StartupHeader.end(), content.begin());
    return content;
}

// A chunk size of 0 becomes 1, and one above the protocol's limit becomes that limit.
PhoneModel::PhoneModel(Faults faults, std::size_t maxChunk)
    : faults_(faults), maxChunk_(std::clamp<std::size_t>(maxChunk, 1, proto::MaxChunk)) {
    // So 16-04 exists before any SetFile call.
    files_[Key(16, 4)] = BlankBackgrounds();
}

void PhoneModel::SetFile(std::uint8_t first, std::uint8_t second,
                         std::vector<std::uint8_t> content) {
    files_[Key(first, second)] = std::move(content);
}

const std::vector<std::uint8_t>* PhoneModel::File(std::uint8_t first, std::uint8_t second) const {
    const auto it = files_.find(Key(first, second));
    return it == files_.end() ? nullptr : &it->second;
}

// Open is never taken as a repeat, so a second Open still resets the mode and any pending write.
// The whole frame, sequence number included, must match. Refusals are cached too, and `changed`
// stays false, so a replayed write is not saved again.
gbp::Frame PhoneModel::Handle(const gbp::Frame& request, bool& changed) {
    changed = false;
    // A repeated request (same number, same content) is one whose reply was
    // lost: answer it again without doing it twice.
    if (request.type != proto::Open && lastRequest_ && *lastRequest_ == request) {
        return lastReply_;
    }
    gbp::Frame reply = Answer(request, changed);
    lastRequest_ = request;
    lastReply_ = reply;
    return reply;
}

// Open, Close and unknown requests are answered in any mode; the file
// requests only in service mode, and only with the file's two numbers.
gbp::Frame PhoneModel::Answer(const gbp::Frame& request, bool& changed) {
    switch (request.type) {
        case proto::Open:
            return AnswerOpen(request);
        case proto::Close:
            return AnswerClose(request);
        case proto::Erase:
        case proto::Read:
        case proto::Write:
            break;
        default:
            return Refuse(request, proto::UnknownRequest);
    }
    // Mode is checked before length, so outside service mode even a malformed file request gets
    // NotInServiceMode.
    if (!service_) {
        return Refuse(request, proto::NotInServiceMode);
    }
    // Every file request begins with the file's two numbers, which the handlers read as p[0] and
    // p[1].
    if (request.payload.size() < 2) {
        return Refuse(request, proto::Malformed);
    }
    switch (request.type) {
        case proto::Erase:
            return AnswerErase(request, changed);
        case proto::Read:
            return AnswerRead(request);
        default:
            return AnswerWrite(request, changed);
    }
}

// Open: 'G' 'B' 'P' version; the reply gives the version and the chunk size.
gbp::Frame PhoneModel::AnswerOpen(const gbp::Frame& request) {
    const std::vector<std::uint8_t>& p = request.payload;
    // Exactly four bytes: the three magic bytes and the version.
    if (p.size() != 4 || !std::equal(p.begin(), p.begin() + 3, std::begin(proto::Magic)) ||
        p[3] != proto::Version) {
        return Refuse(request, proto::Malformed);
    }
    service_ = true;
    // A write half done before this Open must start again at offset 0.
    pending_.reset();
    std::vector<std::uint8_t> payload{proto::Version};
    proto::PutU16(payload, static_cast<std::uint16_t>(maxChunk_));
    return Ok(request, std::move(payload));
}

gbp::Frame PhoneModel::AnswerClose(const gbp::Frame& request) {
    service_ = false;
    pending_.reset();
    return Ok(request);
}

// Erase: first second; every byte of the file becomes 0xFF.
gbp::Frame PhoneModel::AnswerErase(const gbp::Frame& request, bool& changed) {
    const std::vector<std::uint8_t>& p = request.payload;
    if (p.size() != 2) {
        return Refuse(request, proto::Malformed);
    }
    // The format is checked first, so a malformed erase is refused as Malformed even when erases
    // are refused.
    if (faults_.refuseErase) {
        return Refuse(request, proto::EraseRefused);
    }
    const auto file = files_.find(Key(p[0], p[1]));
    if (file == files_.end()) {
        return Refuse(request, proto::NoSuchFile);
    }
    // The file keeps its length.
    std::fill(file->second.begin(), file->second.end(), 0xFF);
    changed = true;
    return Ok(request);
}

// Read: first second offset count; the reply carries the file's length, the
// offset and at most count (and the chunk size) bytes from there.
gbp::Frame PhoneModel::AnswerRead(const gbp::Frame& request) const {
    const std::vector<std::uint8_t>& p = request.payload;
    if (p.size() != 8) {
        return Refuse(request, proto::Malformed);
    }
    const auto file = files_.find(Key(p[0], p[1]));
    if (file == files_.end()) {
        return Refuse(request, proto::NoSuchFile);
    }
    const std::vector<std::uint8_t>& content = file->second;
    // Payload layout: two file numbers, then a u32 offset at 2 and a u16 count at 6.
    const std::uint32_t offset = proto::GetU32(p, 2);
    const std::size_t count = std::min<std::size_t>(proto::GetU16(p, 6), maxChunk_);
    // An offset equal to the length is taken and reads nothing, which still tells the peer the
    // length.
    if (offset > content.size()) {
        return Refuse(request, proto::Malformed);
    }
    // E.g. length 100, offset 90, count 4096: 10 bytes.
    const std::size_t n = std::min(count, content.size() - offset);
    std::vector<std::uint8_t> payload;
    payload.reserve(8 + n);
    proto::PutU32(payload, static_cast<std::uint32_t>(content.size()));
    proto::PutU32(payload, offset);
    payload.insert(payload.end(), content.begin() + offset, content.begin() + offset + n);
    return Ok(request, std::move(payload));
}

// Write: first second total offset data. Pieces come in order; the new
// content replaces the file once the last byte is in.
gbp::Frame PhoneModel::AnswerWrite(const gbp::Frame& request, bool& changed) {
    const std::vector<std::uint8_t>& p = request.payload;
    if (p.size() < 10) {
        return Refuse(request, proto::Malformed);
    }
    if (faults_.refuseWrite) {
        return Refuse(request, proto::WriteRefused);
    }
    const std::uint16_t key = Key(p[0], p[1]);
    const std::uint32_t total = proto::GetU32(p, 2);
    const std::uint32_t offset = proto::GetU32(p, 6);
    // Data follows ten header bytes: two file numbers, a u32 total and a u32 offset.
    const std::size_t n = p.size() - 10;
    if (total > proto::MaxFileLength) {
        return Refuse(request, proto::TooLarge);
    }
    // offset is checked against total before total - offset is taken, so the subtraction cannot
    // wrap; total 10, offset 8 and 3 data bytes is refused.
    if (n > maxChunk_ || offset > total || n > total - offset) {
        return Refuse(request, proto::Malformed);
    }
    // Offset 0 always starts a new write over a buffer of 0xFF and discards any pending one. A
    // later piece must match the file and total and start no later than held: with 100 bytes held,
    // offset 100 or 40 is taken, but 101 is OutOfOrder.
    if (offset == 0) {
        pending_ = PendingWrite{key, total, 0, std::vector<std::uint8_t>(total, 0xFF)};
    } else if (!pending_ || pending_->file != key || pending_->total != total ||
               offset > pending_->held) {
        return Refuse(request, proto::OutOfOrder);
    }
    std::copy(p.begin() + 10, p.end(), pending_->data.begin() + offset);
    // max keeps held from shrinking when an earlier piece is sent again.
    pending_->held = std::max(pending_->held, static_cast<std::uint32_t>(offset + n));
    std::vector<std::uint8_t> payload;
    // The reply tells the peer how much of the file is held so far.
    proto::PutU32(payload, pending_->held);
    // A write with total 0 completes at once, leaving the file empty; files_[key] also creates a
    // file that did not exist.
    if (pending_->held == pending_->total) {
        files_[key] = std::move(pending_->data);
        pending_.reset();
        changed = true;
    }
    return Ok(request, std::move(payload));
}

}  // namespace emulator
