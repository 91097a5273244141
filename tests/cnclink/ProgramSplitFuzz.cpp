// libFuzzer target for splitting NC program files and scanning them for tool changes.

#include "ProgramSplitCheck.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (!zelt::test::CheckProgramSplit(data, size))
        std::abort();
    return 0;
}
