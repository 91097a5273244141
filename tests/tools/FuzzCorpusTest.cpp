#include "FuzzCorpus.h"
#include "ToolDataCheck.h"

#include <gtest/gtest.h>

namespace zelt {
namespace {

// Every input the fuzzer ever found troublesome stays in its corpus and is replayed here.
TEST(FuzzCorpus, ToolDataReplays)
{
    test::ReplayFuzzCorpus(QStringLiteral("tests/tools/fuzz-corpus-tooldata"), test::CheckToolData);
}

} // namespace
} // namespace zelt
