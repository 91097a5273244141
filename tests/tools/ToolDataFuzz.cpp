// libFuzzer target for the control's tool data files and the tool scan of programs.

#include "ToolDataCheck.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (!zelt::test::CheckToolData(data, size))
        std::abort();
    return 0;
}
