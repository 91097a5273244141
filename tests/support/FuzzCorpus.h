#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>

namespace zelt::test {

// The check a fuzz target runs on one input; false when the input broke a rule.
using FuzzCheck = bool (*)(const std::uint8_t *data, std::size_t size);

// Runs the check on every file of a seed corpus (a folder of the source tree, e.g.
// "tests/tools/fuzz-corpus-tooldata"), failing the test for each input it rejects and
// when the corpus is empty.
void ReplayFuzzCorpus(const QString &sourceFolder, FuzzCheck check);

} // namespace zelt::test
