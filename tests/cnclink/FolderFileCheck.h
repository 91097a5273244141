#pragma once

#include <cstddef>
#include <cstdint>

namespace zelt::test {

// Reads bytes as the control's folder content file and as its cross-reference file and
// checks what must always hold: a wanted log file is one of the entries, and a short
// name found for a folder is a single field of the first line. False when that fails.
// The fuzzer and the corpus replay both run it.
bool CheckFolderFiles(const std::uint8_t *data, std::size_t size);

} // namespace zelt::test
