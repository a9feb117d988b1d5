// The phone's side of the protocol without any line: a store of NVM files and
// the answer to each decoded request. The emulator program puts it on a
// pseudo-terminal; tests drive it directly.
#pragma once

#include "gbp/protocol/Frame.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace emulator {

// The content 16-04 has when no file is loaded: what the program itself starts
// with, the start-up header and three blank slots. The phone takes the entry's
// layout from the program's own header: this emulator stands in for a phone
// in the program's tests, and one layout for both keeps them from drifting.
std::vector<std::uint8_t> BlankBackgrounds();

struct PhoneFaults {
    bool refuseErase = false;  // refuse every erase
    bool refuseWrite = false;  // refuse every write
};

class PhoneModel {
public:
    using Faults = PhoneFaults;

    explicit PhoneModel(Faults faults = Faults(), std::size_t maxChunk = 4096);

    void SetFile(std::uint8_t first, std::uint8_t second, std::vector<std::uint8_t> content);
    // Null when there is no such file.
    const std::vector<std::uint8_t>* File(std::uint8_t first, std::uint8_t second) const;

    // The reply to one request. `changed` is set when the store changed (an
    // erase, or the last piece of a write).
    gbp::Frame Handle(const gbp::Frame& request, bool& changed);

    bool inServiceMode() const { return service_; }

private:
    // The reply to a request that is not a repeat: one handler per request.
    gbp::Frame Answer(const gbp::Frame& request, bool& changed);
    gbp::Frame AnswerOpen(const gbp::Frame& request);
    gbp::Frame AnswerClose(const gbp::Frame& request);
    gbp::Frame AnswerErase(const gbp::Frame& request, bool& changed);
    gbp::Frame AnswerRead(const gbp::Frame& request) const;
    gbp::Frame AnswerWrite(const gbp::Frame& request, bool& changed);

    struct PendingWrite {
        std::uint16_t file = 0;
        std::uint32_t total = 0;
        std::uint32_t held = 0;
        std::vector<std::uint8_t> data;
    };

    Faults faults_;
    std::size_t maxChunk_;
    std::map<std::uint16_t, std::vector<std::uint8_t>> files_;
    bool service_ = false;
    std::optional<gbp::Frame> lastRequest_;
    gbp::Frame lastReply_;
    std::optional<PendingWrite> pending_;
};

}  // namespace emulator
