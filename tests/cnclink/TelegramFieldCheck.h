#pragma once

#include <cstddef>
#include <cstdint>

namespace zelt::test {

// Reads bytes as the data of each variable set and request the control sends (pallet
// positions, station data, pallet system status, log status, coded texts, order data,
// program uploads, DDE requests) and checks what must always hold: what was read reads
// the same after it is written back. False when that fails. The fuzzer and the corpus
// replay both run it.
bool CheckTelegramFields(const std::uint8_t *data, std::size_t size);

} // namespace zelt::test
