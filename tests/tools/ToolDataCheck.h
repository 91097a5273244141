#pragma once

#include <cstddef>
#include <cstdint>

namespace zelt::test {

// Reads bytes as the control's tool data file (whole magazine and single tool) and as a
// program to count tool changes in, and checks what must always hold: keyed magazine
// slots are unique, a valid single tool has its numbers, and the change counts add up
// to the change lines. False when that fails. The fuzzer and the corpus replay run it.
bool CheckToolData(const std::uint8_t *data, std::size_t size);

} // namespace zelt::test
