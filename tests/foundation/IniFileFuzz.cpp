// libFuzzer target for the settings file reader.

#include "IniFileCheck.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (!zelt::test::CheckIniFile(data, size))
        std::abort();
    return 0;
}
