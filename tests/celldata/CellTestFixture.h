#pragma once

#include "FakeClock.h"
#include "TestDatabase.h"

#include <QDateTime>
#include <QString>
#include <QVariant>

#include <memory>
#include <utility>
#include <vector>

namespace zelt::test {


using ColumnValues = std::vector<std::pair<QString, QVariant>>;

// A fresh cell database on each engine with a fixed "now" on the application clock, and
// helpers that write and read rows of it.
class CellStoreTest : public CellDatabaseTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    QDateTime Now() const;
    FakeClock &Clock() { return *m_clock; }

    // Appends a row to a table through a query with bound values.
    void AddRow(const QString &table, const ColumnValues &values);
    void AddPallet(int palett, const ColumnValues &values);

    // The first column of the first row of a select, null when there is none.
    QVariant Value(const QString &sql);
    int Count(const QString &sql);
    QDateTime DateValue(const QString &sql);

    // The database server's own time (GetDate()), which follows the application clock
    // on SQLite and the server's clock on PostgreSQL.
    QDateTime ServerNow();

private:
    std::unique_ptr<FakeClock> m_clock;
};

// Days as milliseconds, for comparing durations stored in days.
constexpr double MsPerDay = 86400000.0;

} // namespace zelt::test
