// libFuzzer target for the SAP service's answers as the client reads them.

#include "SoapAnswerCheck.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (!zelt::test::CheckSoapAnswer(data, size))
        std::abort();
    return 0;
}
