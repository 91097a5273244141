#pragma once

#include <cstddef>
#include <cstdint>

namespace zelt::test {

// Reads bytes as the SAP service's raw HTTP answer to one operation (the first byte
// chooses which of the seven) the way the client reads it, and checks what must always
// hold: an answer that is read, written again as the service writes it and read once
// more, is written the same; the document names taken from it are plain file names; and
// an answer that is refused has a fault text to show.
// False when that fails. The fuzzer and the corpus replay both run it.
bool CheckSoapAnswer(const std::uint8_t *data, std::size_t size);

} // namespace zelt::test
