/*
 * Implements the cell store fixture. Each test starts with a fake clock, test mode off, machine
 * times at zero and the cell settings freshly read, and TearDown puts all of these back. AddRow
 * writes rows through a query opened on an empty select, and Value, Count and DateValue read the
 * first column of the first row of any select.
 */
#include "CellTestFixture.h"

#include "CellSettings.h"
#include "DBUtil.h"
#include "FakeClock.h"
#include "PalettNr.h"
#include "PalettDB.h"
#include "Util.h"

namespace zelt::test {

void CellStoreTest::SetUp()
{
    CellDatabaseTest::SetUp();
    // The fake clock is created before anything reads Now, so times written by the code under test
    // can be compared exactly.
    m_clock = std::make_unique<FakeClock>(QDateTime(QDate(2026, 3, 2), QTime(10, 0)));
    SetTestMode(false);
    SetMachineTimes(0, 0, 0);
    ReadCellSettings();
}

void CellStoreTest::TearDown()
{
    // The clock goes first and the settings in force are cleared only after the base TearDown, so
    // that the database teardown still runs with the settings the test used.
    m_clock.reset();
    SetTestMode(false);
    SetMachineTimes(0, 0, 0);
    CellDatabaseTest::TearDown();
    SetCellSettings(CellSettings{});
}

QDateTime CellStoreTest::Now() const
{
    return m_clock->Now();
}

void CellStoreTest::AddRow(const QString &table, const ColumnValues &values)
{
    // "Where 1 = 0" opens the table's columns with no rows, which is enough for Append and
    // SetField to build one new row.
    Query query(Db().InternBase, QStringLiteral("Select * From ") + table + QStringLiteral(" Where 1 = 0"));
    ASSERT_TRUE(query.Open()) << query.LastError().toStdString();
    query.Append();
    for (const auto &[column, value] : values) {
        // A misspelled column fails the test and names the column, rather than being skipped
        // silently.
        ASSERT_TRUE(query.HasField(column)) << column.toStdString();
        query.SetField(column, value);
    }
    ASSERT_TRUE(query.Post()) << query.LastError().toStdString();
}

void CellStoreTest::AddPallet(int palett, const ColumnValues &values)
{
    // The Palett key goes first and the caller's columns follow, so every pallet row always has
    // its number.
    ColumnValues all{{QStringLiteral("Palett"), palett}};
    all.insert(all.end(), values.begin(), values.end());
    AddRow(QStringLiteral("Palett"), all);
}

QVariant CellStoreTest::Value(const QString &sql)
{
    Query query(Db().InternBase, sql);
    EXPECT_TRUE(query.Open()) << sql.toStdString() << ": " << query.LastError().toStdString();
    // An empty result gives a null QVariant, which Count turns into 0.
    return query.Eof() ? QVariant() : query.FieldAt(0);
}

int CellStoreTest::Count(const QString &sql)
{
    return Value(sql).toInt();
}

QDateTime CellStoreTest::DateValue(const QString &sql)
{
    return ToDateTime(Value(sql));
}

QDateTime CellStoreTest::ServerNow()
{
    return DateValue(QStringLiteral("Select GetDate()"));
}

} // namespace zelt::test
