#pragma once

#include <cstddef>
#include <cstdint>

namespace zelt::test {

// Reads bytes as a settings file and checks what must always hold: every key listed is
// found, and a value written is found again, also after the text is read anew.
// False when that fails. The fuzzer and the corpus replay both run it.
bool CheckIniFile(const std::uint8_t *data, std::size_t size);

} // namespace zelt::test
