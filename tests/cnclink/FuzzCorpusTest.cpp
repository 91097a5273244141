#include "FolderFileCheck.h"
#include "FuzzCorpus.h"
#include "ProgramSplitCheck.h"
#include "TelegramFieldCheck.h"

#include <gtest/gtest.h>

namespace zelt {
namespace {

// Every input a fuzzer ever found troublesome stays in its corpus and is replayed here.
TEST(FuzzCorpus, ProgramSplitReplays)
{
    test::ReplayFuzzCorpus(QStringLiteral("tests/cnclink/fuzz-corpus-ncprogram"), test::CheckProgramSplit);
}

TEST(FuzzCorpus, FolderFilesReplay)
{
    test::ReplayFuzzCorpus(QStringLiteral("tests/cnclink/fuzz-corpus-ncfolder"), test::CheckFolderFiles);
}

TEST(FuzzCorpus, TelegramFieldsReplay)
{
    test::ReplayFuzzCorpus(QStringLiteral("tests/cnclink/fuzz-corpus-telegram"), test::CheckTelegramFields);
}

} // namespace
} // namespace zelt
