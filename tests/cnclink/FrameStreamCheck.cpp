/*
 * Runs the frame decoder over fuzz input, re-encodes every frame it accepts and compares the
 * result with the input.
 */
#include "FrameStreamCheck.h"

#include "LinkFrame.h"

#include <string>
#include <string_view>

namespace zelt::test {

bool CheckFrameStream(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return true;
    // The piece size is 1 to 64, taken from the first byte: byte 130 gives 130 % 64 + 1 = 3. The
    // rest of the input is fed in pieces of that size.
    const std::size_t piece = std::size_t(data[0] % 64) + 1;
    const std::string_view input(reinterpret_cast<const char *>(data + 1), size - 1);

    FrameDecoder decoder;
    FrameView fields;
    std::string accepted;
    bool failed = false;
    for (std::size_t at = 0; at < input.size() && !failed; at += piece) {
        decoder.Feed(input.substr(at, piece));
        for (;;) {
            const FrameDecoder::Result result = decoder.Next(fields);
            if (result == FrameDecoder::Result::Frame) {
                // Each accepted frame is encoded again. Joined together, these must equal the
                // front of the input.
                accepted += EncodeFrame(FrameFields(fields.begin(), fields.end()));
                continue;
            }
            failed = result == FrameDecoder::Result::Error;
            break;
        }
    }
    // Unless an error stopped decoding, every byte is either in an accepted frame or still
    // buffered waiting for more.
    if (input.substr(0, accepted.size()) != accepted)
        return false;
    return failed || accepted.size() + decoder.BufferedBytes() == input.size();
}

} // namespace zelt::test
