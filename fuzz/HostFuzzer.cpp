// What libGBP.so and the library host say to each other over arbitrary bytes
// (gbp/host/HostProtocol.h), read as each side reads its pipe: a length, then
// that many bytes of body, taken as a request and as an answer. Checked
// properties:
//   - a length above MaxBody is refused, so neither side allocates more;
//   - a body taken as a request or an answer encodes back to the same frame;
//   - a request taken has the data its function needs: ReadNVMFile exactly
//     the buffer's 5565 bytes, WriteNVMFile its length, the others none.
#include "fuzz/FuzzCheck.h"
#include "gbp/host/HostProtocol.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::size_t at = 0;
    while (size - at >= 4) {
        const std::uint8_t head[4] = {data[at], data[at + 1], data[at + 2], data[at + 3]};
        at += 4;
        const std::optional<std::uint32_t> length = gbp_host::BodyLength(head);
        if (!length) {
            FUZZ_CHECK(gbp_host::detail::Word(head) > gbp_host::MaxBody, "a length was refused");
            return 0;
        }
        const std::size_t take = std::min<std::size_t>(*length, size - at);
        const std::vector<std::uint8_t> body(data + at, data + at + take);
        at += take;
        std::vector<std::uint8_t> frame(head, head + 4);
        frame[0] = static_cast<std::uint8_t>(take);
        frame[1] = static_cast<std::uint8_t>(take >> 8);
        frame[2] = static_cast<std::uint8_t>(take >> 16);
        frame[3] = 0;
        frame.insert(frame.end(), body.begin(), body.end());
        if (const std::optional<gbp_host::Request> request = gbp_host::DecodeRequest(body)) {
            FUZZ_CHECK(gbp_host::Encode(*request) == frame, "a request does not encode back");
            const std::size_t bytes = request->data.size();
            switch (request->function) {
                case gbp_host::Function::ReadNVMFile:
                    FUZZ_CHECK(bytes == gbp_host::ReadCapacity, "a read with %zu bytes", bytes);
                    break;
                case gbp_host::Function::WriteNVMFile:
                    FUZZ_CHECK(
                        request->number >= 0 && bytes == static_cast<std::size_t>(request->number),
                        "a write of %d carrying %zu bytes", request->number, bytes);
                    break;
                default:
                    FUZZ_CHECK(bytes == 0, "a call without data carrying %zu bytes", bytes);
                    break;
            }
        }
        if (const std::optional<gbp_host::Answer> answer = gbp_host::DecodeAnswer(body)) {
            FUZZ_CHECK(gbp_host::Encode(*answer) == frame, "an answer does not encode back");
        }
    }
    return 0;
}
