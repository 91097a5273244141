// libFuzzer target for the CNC link frame decoder: whatever a peer sends, in whatever
// pieces, the decoder must neither crash nor read outside its input, and every frame it
// accepts must encode back to the bytes it came from.

#include "LinkFrame.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    // The first byte chooses how the rest is cut into network reads.
    const std::size_t piece = std::size_t(data[0] % 64) + 1;
    const std::string_view input(reinterpret_cast<const char *>(data + 1), size - 1);

    zelt::FrameDecoder decoder;
    zelt::FrameFields fields;
    std::string accepted;
    bool failed = false;
    for (std::size_t at = 0; at < input.size() && !failed; at += piece) {
        decoder.Feed(input.substr(at, piece));
        for (;;) {
            const zelt::FrameDecoder::Result result = decoder.Next(fields);
            if (result == zelt::FrameDecoder::Result::Frame) {
                accepted += zelt::EncodeFrame(fields);
                continue;
            }
            failed = result == zelt::FrameDecoder::Result::Error;
            break;
        }
    }
    // Frames are taken from the front of the stream, unchanged.
    if (input.substr(0, accepted.size()) != accepted)
        std::abort();
    if (!failed && accepted.size() + decoder.BufferedBytes() != input.size())
        std::abort();
    return 0;
}
