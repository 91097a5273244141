/*
 * Turns engine-neutral requests into SQL text for the connected engine. Each SqlDialect method
 * switches on m_engine and returns a fragment or a whole statement that callers splice into their
 * own SQL. SqlQuote and SqlDateTime work without an engine. DateTimeText reuses SqlDateTime on SQL
 * Server and a year-first text elsewhere. BindValue turns date-time parameters into that same
 * year-first text on SQLite, so bound values and literals there share one form.
 */
#include "SqlDialect.h"

#include <QDateTime>

namespace zelt {

namespace {
// Shared by DateTimeText and BindValue, so that a literal and a bound value on SQLite read alike,
// e.g. 2026-12-12 21:05:00.
const QString IsoDateTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");
}

QString SqlQuote(const QString &text)
{
    QString quoted = text;
    // Doubling each quote keeps the whole text one literal: it's becomes 'it''s'.
    quoted.replace('\'', QStringLiteral("''"));
    return '\'' + quoted + '\'';
}

QString SqlDateTime(const QDateTime &value)
{
    return value.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
}

QString SqlDialect::DateTime(const QDateTime &value) const
{
    return '\'' + DateTimeText(value) + '\'';
}

QString SqlDialect::DateTimeText(const QDateTime &value) const
{
    return m_engine == SqlEngine::SqlServer ? SqlDateTime(value) : value.toString(IsoDateTimeFormat);
}

QString SqlDialect::Now() const
{
    // SQLite gets GetDate() registered on every connection, PostgreSQL from the schema script.
    return QStringLiteral("GetDate()");
}

QString SqlDialect::DaysBetween(const QString &later, const QString &earlier) const
{
    switch (m_engine) {
    // On SQL Server the plain subtraction of two date-times is already the day difference.
    case SqlEngine::SqlServer: return later + QStringLiteral(" - ") + earlier;
    case SqlEngine::PostgreSql:
        // The interval's epoch seconds divided by 86400 give days as a float: a 36-hour interval
        // yields 129600 / 86400.0 = 1.5.
        return QStringLiteral("(Extract(Epoch From (%1 - %2)) / 86400.0)").arg(later, earlier);
    // The julianday values are fractional day numbers, so their difference is days with the time
    // of day kept.
    case SqlEngine::Sqlite: return QStringLiteral("(julianday(%1) - julianday(%2))").arg(later, earlier);
    }
    // Reached only for a value outside the enum, and callers then get empty text.
    return {};
}

QString SqlDialect::AscendingNullsFirst(const QString &column) const
{
    return m_engine == SqlEngine::PostgreSql ? column + QStringLiteral(" Nulls First") : column;
}

QString SqlDialect::DateFormatStatement() const
{
    switch (m_engine) {
    case SqlEngine::SqlServer: return QStringLiteral("Set DateFormat dmy");
    case SqlEngine::PostgreSql: return QStringLiteral("Set DateStyle = 'ISO, DMY'");
    case SqlEngine::Sqlite: return {};
    }
    return {};
}

QString SqlDialect::SelectTop(int count, const QString &selectList, const QString &fromAndRest) const
{
    if (m_engine == SqlEngine::SqlServer)
        return QStringLiteral("Select Top %1 %2 %3").arg(count).arg(selectList, fromAndRest);
    return QStringLiteral("Select %1 %2 Limit %3").arg(selectList, fromAndRest).arg(count);
}

QString SqlDialect::SavepointStatement(const QString &name) const
{
    return (m_engine == SqlEngine::SqlServer ? QStringLiteral("Save Transaction ") : QStringLiteral("Savepoint ")) + name;
}

QString SqlDialect::RollbackToSavepointStatement(const QString &name) const
{
    return (m_engine == SqlEngine::SqlServer ? QStringLiteral("Rollback Transaction ")
                                             : QStringLiteral("Rollback To Savepoint "))
        + name;
}

QString SqlDialect::ReleaseSavepointStatement(const QString &name) const
{
    // SQL Server gets an empty string because it has nothing to release, and callers skip an empty
    // statement.
    return m_engine == SqlEngine::SqlServer ? QString() : QStringLiteral("Release Savepoint ") + name;
}

QString SqlDialect::DateTimeOperand(const QString &column) const
{
    // Only SQLite gets the unary plus; other engines compare the column as it is.
    return m_engine == SqlEngine::Sqlite ? '+' + column : column;
}

QString SqlDialect::WallClockSeconds(const QString &column) const
{
    switch (m_engine) {
    // DateDiff_Big gives the seconds since 1970-01-01 as a 64-bit value, so late dates do not
    // overflow an int.
    case SqlEngine::SqlServer: return QStringLiteral("DateDiff_Big(second, '19700101', %1)").arg(column);
    // A timestamp without time zone counts its epoch as if it were UTC: the wall clock.
    case SqlEngine::PostgreSql: return QStringLiteral("Cast(Extract(Epoch From %1) As BigInt)").arg(column);
    case SqlEngine::Sqlite: return QStringLiteral("Cast(strftime('%s', %1) As Integer)").arg(column);
    }
    return {};
}

QString SqlDialect::IndexNamesSql() const
{
    switch (m_engine) {
    case SqlEngine::SqlServer: return QStringLiteral("Select name From sys.indexes Where name Is Not Null");
    case SqlEngine::PostgreSql: return QStringLiteral("Select indexname From pg_indexes Where schemaname = current_schema()");
    case SqlEngine::Sqlite: return QStringLiteral("Select name From sqlite_master Where type = 'index'");
    }
    return {};
}

QVariant SqlDialect::BindValue(const QVariant &value) const
{
    // Only QDateTime values on SQLite are changed; every other value, and every value on the other
    // engines, is bound as given.
    if (m_engine == SqlEngine::Sqlite && value.typeId() == QMetaType::QDateTime)
        return value.toDateTime().toString(IsoDateTimeFormat);
    return value;
}

} // namespace zelt
