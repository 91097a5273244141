// libFuzzer target for the control's folder content and cross-reference files.

#include "FolderFileCheck.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (!zelt::test::CheckFolderFiles(data, size))
        std::abort();
    return 0;
}
