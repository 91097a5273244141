#pragma once
// ToolNeeds: the tool needs of the coming programs, as three lists.
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <vector>

class QDateTime;
class QTime;

namespace zelt {

class Connection;
class Query;

// One row of the three tool lists of the tool needs window: a tool, a count of tool
// changes and the tool's description from the tool library.
struct ToolCount
{
    int TNo = 0;
    int Antall = 0;
    QString Beskrivelse;
};

// The descriptions of the tools of one machine in the tool library.
class ToolDescriptions
{
public:
    // "Select TNo, Description From NomTotData Where MaskNo = <library machine>".
    static QString Sql(int libraryMaskNo);

    // Reads every description of the open or openable query; false with the error text.
    bool Load(Query &query, QString &errorText);

    // The tool's description, or "Verktøy ikke definert" when the library lacks the tool.
    QString Of(int tno) const;

private:
    QHash<int, QString> m_texts;
};

// The pallet numbers as the comma-separated list of an "In (...)" condition.
QString PalletListText(const QList<int> &pallets);

// The three tool lists, each in tool number order.
// The tools whose needs exceed the stock: needed changes minus remaining changes over
// all rows of the tool, only where that is above 0.
QString ShortfallSql(int maskNo);

// The tools with remaining changes (need-deduction rows counted against the stock).
QString StockSql(int maskNo);

// The changes the listed pallets' programs need on this machine, per tool.
QString NeedsSql(const QList<int> &pallets, int maskNo);

// Puts the tool needs of the listed pallets into the machine's MaskinTools rows: the
// needs of the last calculation are cleared, then every needed tool gets one need-holder
// row (DuploNo 0, no changes, no time) carrying its needed changes and time. Keeping
// the need on a row of its own means that identical magazine or need-deduction rows of a
// tool never all receive it. One transaction: false with the error text leaves the
// previous needs in place.
bool CalculateToolNeeds(Connection &connection, int maskNo, const QList<int> &pallets, QString &errorText);

// Reads one of the three tool lists, describing each tool from the library.
bool ReadToolCounts(Connection &connection, const QString &sql, const ToolDescriptions &descriptions,
                    std::vector<ToolCount> &rows, QString &errorText);

// The printout of the missing tools as plain fixed-width lines: a heading with the
// machine and the time, an empty line, the column heading, a rule and one line a tool.
QStringList ShortfallPrintLines(int maskNo, const QDateTime &printed, const std::vector<ToolCount> &rows);

// The day shift of the automatic pallet priority: from 06:00 up to 15:00.
bool IsDayShift(const QTime &time);

} // namespace zelt
