// libFuzzer target for the CNC link frame decoder: whatever a peer sends, in whatever
// pieces, the decoder must neither crash nor read outside its input, and every frame it
// accepts must encode back to the bytes it came from.

#include "FrameStreamCheck.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (!zelt::test::CheckFrameStream(data, size))
        std::abort();
    return 0;
}
