#pragma once

#include <cstddef>
#include <cstdint>

namespace zelt::test {

// Feeds bytes a peer might send to the frame decoder, cut into reads of a size chosen by
// the first byte, and checks what it must always hold: frames come from the front of the
// stream unchanged, and nothing is lost while no error occurred. False when that fails.
// The fuzzer and the corpus replay of the unit tests both run it.
bool CheckFrameStream(const std::uint8_t *data, std::size_t size);

} // namespace zelt::test
