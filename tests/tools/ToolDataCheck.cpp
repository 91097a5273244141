/*
 * Holds the property checks shared by the fuzzer and the corpus replay. The input is decoded once
 * as CP1252 into program lines. Three checks then run over the same lines in turn, stopping at the
 * first that fails.
 */
#include "ToolDataCheck.h"

#include "Cp1252.h"
#include "ToolData.h"
#include "ToolScan.h"

#include <QByteArray>
#include <QSet>

namespace zelt::test {

namespace {

bool MagazineKeysUnique(const QStringList &lines)
{
    MagazineToolTable table;
    for (const QString &line : lines)
        table.Apply(ParseToolDataLine(line));
    QSet<int> keys;
    // Only the first KeyedSlots entries are checked. A key of 0 marks a free slot and may repeat;
    // a negative key fails, and so does a positive key seen twice.
    for (int i = 0; i < MagazineToolTable::KeyedSlots; ++i) {
        const int key = table.tools[std::size_t(i)].InterntTNo;
        if (key < 0 || (key > 0 && keys.contains(key)))
            return false;
        keys.insert(key);
    }
    return true;
}

bool SingleToolConsistent(const QStringList &lines)
{
    const SingleToolRecord record = ParseSingleToolLines(lines);
    // An invalid record passes; a valid one needs all three numbers to be positive.
    return !record.valid || (record.TNo > 0 && record.DuploNo > 0 && record.InterntTNo > 0);
}

bool ChangeCountsAddUp(const QStringList &lines)
{
    int changeLines = 0;
    for (const QString &line : lines)
        changeLines += IsToolChangeLine(line) ? 1 : 0;
    int counted = 0;
    for (const auto &[tool, count] : CountToolChanges(lines))
        counted += count;
    // Every change line must be counted exactly once across all tools.
    return counted == changeLines;
}

} // namespace

bool CheckToolData(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QStringList lines = ProgramLines(DecodeCp1252(bytes));
    return MagazineKeysUnique(lines) && SingleToolConsistent(lines) && ChangeCountsAddUp(lines);
}

} // namespace zelt::test
