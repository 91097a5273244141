/*
 * Stores the tool needs of coming pallets in MaskinTools and reads three per-tool lists from it.
 * CalculateToolNeeds replaces the earlier needs in one transaction. The Sql builders give the
 * shortfall, stock and needs queries. ReadToolCounts runs one of these queries and names each tool
 * through a ToolDescriptions map loaded beforehand. ShortfallPrintLines lays the shortfall out as
 * fixed-width lines.
 */
#include "ToolNeeds.h"

#include "Common.h"
#include "Database.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlError>

namespace zelt {

namespace {

const int FirstDayHour = 6;
// Only the hour is compared, and both bounds are inclusive, so 14:59 counts as day and 15:00 does
// not.
const int LastDayHour = 14;

QString Machine(int maskNo)
{
    return QString::number(maskNo);
}

// Runs the statements in one transaction; false with the first failure's error text
// after rolling back.
bool RunInTransaction(Connection &connection, const QStringList &statements, QString &errorText)
{
    // Begin, every statement and commit all run on the same handle. Any failure rolls back, so
    // none of the statements stays applied.
    QSqlDatabase handle = connection.Handle();
    if (!handle.transaction()) {
        errorText = handle.lastError().text();
        return false;
    }
    for (const QString &statement : statements) {
        if (!connection.Exec(statement)) {
            errorText = connection.LastError();
            handle.rollback();
            return false;
        }
    }
    if (handle.commit())
        return true;
    errorText = handle.lastError().text();
    handle.rollback();
    return false;
}

} // namespace

QString ToolDescriptions::Sql(int libraryMaskNo)
{
    return QStringLiteral("Select TNo, Description From NomTotData Where MaskNo = ") + Machine(libraryMaskNo);
}

bool ToolDescriptions::Load(Query &query, QString &errorText)
{
    m_texts.clear();
    if (!query.IsOpen() && !query.Open()) {
        errorText = query.LastError();
        return false;
    }
    // Rows are scanned from the first one, whatever position an earlier use left.
    for (query.First(); !query.Eof(); query.Next()) {
        const int tno = query.FieldInt(QStringLiteral("TNo"));
        // The first row of a tool number is the one the library shows for it.
        if (!m_texts.contains(tno))
            m_texts.insert(tno, query.FieldText(QStringLiteral("Description")));
    }
    return true;
}

QString ToolDescriptions::Of(int tno) const
{
    const auto found = m_texts.constFind(tno);
    return found == m_texts.constEnd() ? QStringLiteral("Verktøy ikke definert") : found.value();
}

QString PalletListText(const QList<int> &pallets)
{
    QStringList numbers;
    for (int pallet : pallets)
        numbers << QString::number(pallet);
    return numbers.join(',');
}

QString ShortfallSql(int maskNo)
{
    // The sums cover every row of the tool. E.g. a need-holder row needing 30 and a magazine row
    // with 12 changes give 18, which is listed. A need of 12 against 40 in stock gives -28, which
    // is left out.
    return QStringLiteral("Select TNo, Sum(BehovVekslinger-Vekslinger) as Antall From MaskinTools Where MaskNo = ")
           + Machine(maskNo) + QStringLiteral(" Group By TNo Having Sum(BehovVekslinger-Vekslinger) > 0 Order By TNo");
}

QString StockSql(int maskNo)
{
    return QStringLiteral("Select TNo, Sum(Vekslinger) as Antall From MaskinTools Where MaskNo = ") + Machine(maskNo)
           + QStringLiteral(" Group By TNo Having Sum(Vekslinger) > 0 Order By TNo");
}

QString NeedsSql(const QList<int> &pallets, int maskNo)
{
    // The changes of the pallets' program rows are summed per tool, with no filter on the sum.
    return QStringLiteral("Select TNo, Sum(Vekslinger) as Antall From PalettTools Where Palett IN (")
           + PalletListText(pallets) + QStringLiteral(") And MaskNo = ") + Machine(maskNo)
           + QStringLiteral(" Group By TNo Order By TNo");
}

bool CalculateToolNeeds(Connection &connection, int maskNo, const QList<int> &pallets, QString &errorText)
{
    // An empty list would produce an "IN ()" condition, so it is refused before the transaction
    // starts.
    if (pallets.isEmpty()) {
        errorText = QStringLiteral("No pallets to calculate the tool needs for");
        return false;
    }
    const QString machine = Machine(maskNo);
    // The update also zeroes the needs on stock rows, which the delete does not remove. The insert
    // then adds one row per tool of the listed pallets with its summed changes and time.
    return RunInTransaction(
        connection,
        {QStringLiteral("Update MaskinTools Set BehovVekslinger = 0, BehovTid = 0 Where MaskNo = ") + machine,
         // Need-holder rows hold no stock, only the needs just cleared.
         QStringLiteral("Delete From MaskinTools Where MaskNo = ") + machine
             + QStringLiteral(" And DuploNo = 0 And Vekslinger = 0 And Tid = 0"),
         QStringLiteral("Insert Into MaskinTools (MaskNo, TNo, DuploNo, Vekslinger, Tid, BehovVekslinger, BehovTid) "
                        "Select MaskNo, TNo, 0, 0, 0, Sum(Vekslinger), Sum(Tid) From PalettTools Where Palett IN (")
             + PalletListText(pallets) + QStringLiteral(") And MaskNo = ") + machine
             + QStringLiteral(" Group By MaskNo, TNo")},
        errorText);
}

bool ReadToolCounts(Connection &connection, const QString &sql, const ToolDescriptions &descriptions,
                    std::vector<ToolCount> &rows, QString &errorText)
{
    rows.clear();
    Query query(connection, sql);
    if (!query.Open()) {
        errorText = query.LastError();
        return false;
    }
    // RecordCount only sizes the reservation; the loop still reads until Eof.
    rows.reserve(size_t(query.RecordCount()));
    for (; !query.Eof(); query.Next()) {
        ToolCount row;
        row.TNo = query.FieldInt(QStringLiteral("TNo"));
        row.Antall = query.FieldInt(QStringLiteral("Antall"));
        row.Beskrivelse = descriptions.Of(row.TNo);
        rows.push_back(row);
    }
    return true;
}

QStringList ShortfallPrintLines(int maskNo, const QDateTime &printed, const std::vector<ToolCount> &rows)
{
    // The tool number is right-aligned to end at column 16 and the count at column 28, and the
    // description starts at column 34. These match the heading's "TNo", "Antall" and
    // "Beskrivelse". Wider numbers push the rest of the line right.
    const QString indent(8, ' ');
    QStringList lines{indent + QStringLiteral("M") + Machine(maskNo) + QStringLiteral(", manglende verktøy - ")
                          + DateTimeText(printed),
                      QString(), QStringLiteral("             TNo      Antall     Beskrivelse"),
                      indent + QString(61, '-')};
    for (const ToolCount &row : rows) {
        lines << indent + QString::number(row.TNo).rightJustified(8) + QString::number(row.Antall).rightJustified(12)
                     + QString(5, ' ') + row.Beskrivelse;
    }
    return lines;
}

bool IsDayShift(const QTime &time)
{
    return time.hour() >= FirstDayHour && time.hour() <= LastDayHour;
}

} // namespace zelt
