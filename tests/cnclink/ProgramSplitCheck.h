#pragma once

#include <cstddef>
#include <cstdint>

namespace zelt::test {

// Splits bytes as an NC program file (the first byte chooses the tool calculation flag)
// and checks what must always hold: every program named is a safe name of a file in the
// target folder, and nothing is written outside it. The tool scan then reads each
// program. False when that fails. The fuzzer and the corpus replay both run it.
bool CheckProgramSplit(const std::uint8_t *data, std::size_t size);

} // namespace zelt::test
