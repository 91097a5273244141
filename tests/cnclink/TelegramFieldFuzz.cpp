// libFuzzer target for the fields of the variable sets and requests the control sends.

#include "TelegramFieldCheck.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (!zelt::test::CheckTelegramFields(data, size))
        std::abort();
    return 0;
}
