#include "FuzzCorpus.h"
#include "IniFileCheck.h"

#include <gtest/gtest.h>

namespace zelt {
namespace {

// Every input the fuzzer ever found troublesome stays in its corpus and is replayed here.
TEST(FuzzCorpus, IniFileReplays)
{
    test::ReplayFuzzCorpus(QStringLiteral("tests/foundation/fuzz-corpus-inifile"), test::CheckIniFile);
}

} // namespace
} // namespace zelt
