/*
 * Turns the logged periods of MaskinTid and MaskinTilstand into the statistics of one machine, or
 * of all machines, over a range of days. ReadMachineData runs two grouped sums over the period and
 * keeps their rows in MachineData. ReadOee then adds the OEE figures to the same struct, so it
 * must run after ReadMachineData, which clears everything. The pie functions and filter lists
 * regroup those rows in memory without touching the database. The two StatsFilter choices narrow
 * only the Beskrivelse and Spesifikasjon pies.
 */
#include "MaskDataQ.h"

#include "Clock.h"
#include "Database.h"

#include <QDateTime>

#include <map>
#include <utility>

namespace zelt {

namespace {

// Indexed by the remainder of a mode number below 100; only slots 1, 2, 4 and 8 carry a suffix,
// and the other slots add nothing.
const QString ModusSuffixes[] = {QString(), QStringLiteral("-Auto"), QStringLiteral("-MDA"), QString(),
                                 QStringLiteral("-JOG"), QString(), QString(), QString(),
                                 QStringLiteral("-Teach in")};

// Takes the mode rounded down to hundreds; any value not listed, including 0 and the hundreds of
// negative modes, gives "Avslått".
QString MainModusName(int hundreds)
{
    switch (hundreds) {
    case 100: return QStringLiteral("Dnc ubemannet");
    case 200: return QStringLiteral("Dnc bemannet");
    case 300: return QStringLiteral("Manuell");
    case 400: return QStringLiteral("Spesialmodus");
    case 500: return QStringLiteral("Bit 6=1 i RPC grensesnitt");
    case 600: return QStringLiteral("Bit 7=1 i RPC grensesnitt");
    default: return QStringLiteral("Avslått");
    }
}

// The machine and period lines shared by the statistics queries.
QString PeriodCondition(const SqlDialect &dialect, const StatsPeriod &period)
{
    // Negative machines are clamped to 0, and the OR makes 0 match every MaskNo. Machine 3 keeps
    // only rows with MaskNo 3, while 0 or -2 takes all machines.
    const QString machine = QString::number(qMax(period.machine, 0));
    // Only Start is tested, so a period counts whole in the range where it began, even when it
    // ended after Until.
    const QString start = dialect.DateTimeOperand(QStringLiteral("Start"));
    return QStringLiteral(" Where ((MaskNo = ") + machine + QStringLiteral(") OR (") + machine
           + QStringLiteral(" = 0)) And (") + start + QStringLiteral(" >= ") + dialect.DateTime(period.From())
           + QStringLiteral(") And (") + start + QStringLiteral(" < ") + dialect.DateTime(period.Until()) + ')';
}

// Sums the hours of the rows that pass, per key, in key order.
template <class Key, class Row, class KeyOf, class LabelOf, class Passes>
Pie SumBy(const std::vector<Row> &rows, KeyOf keyOf, LabelOf labelOf, Passes passes)
{
    // std::map keeps one sorted entry per key, so rows sharing a key add up: two "Drift" rows of
    // 1.5 and 2.0 hours give one slice of 3.5. Slices come out in key order, not by size. Rows
    // that fail the test are dropped, and no passing rows give an empty pie.
    std::map<Key, double> sums;
    for (const Row &row : rows) {
        if (passes(row))
            sums[keyOf(row)] += row.hours;
    }
    Pie pie;
    pie.reserve(sums.size());
    for (const auto &[key, hours] : sums)
        pie.push_back({labelOf(key), hours});
    return pie;
}

bool Passes(const QString &choice, const QString &value)
{
    // VisAlle lets every value through; any other choice must match exactly.
    return choice == VisAlle || choice == value;
}

QStringList WithVisAlle(const Pie &pie)
{
    // VisAlle always comes first, so index 0 of a filter list means no filter; the labels follow
    // in the pie's key order.
    QStringList items{VisAlle};
    for (const PieSlice &slice : pie)
        items << slice.label;
    return items;
}

// Helpers for the unfiltered pies and for keys that are already their own labels.
const auto AllRows = [](const auto &) { return true; };
const auto SameText = [](const QString &text) { return text; };

} // namespace

QString ModusName(int modus)
{
    // Integer division splits 201 into hundreds 200 and remainder 1, giving "Dnc bemannet-Auto".
    // 203 hits an empty slot and gives "Dnc bemannet", and 250 lies past the table, so it adds no
    // suffix either. For -1, division truncates toward zero, so hundreds 0 and remainder -1 give
    // plain "Avslått".
    const int hundreds = modus / 100 * 100;
    const int remainder = modus % 100;
    const QString suffix = remainder >= 0 && remainder < int(std::size(ModusSuffixes)) ? ModusSuffixes[remainder]
                                                                                         : QString();
    return MainModusName(hundreds) + suffix;
}

QString StatusName(int status)
{
    switch (status) {
    case 0: return QStringLiteral("Nystartet");
    case 1: return QStringLiteral("Maskin ikke aktiv");
    case 2: return QStringLiteral("Maskin aktiv");
    case 3: return QStringLiteral("Maskin feil");
    case 4: return QStringLiteral("Maskinkomponenter utkoplet");
    default: return QStringLiteral("Avslått");
    }
}

QString ModusStatusName(int modus, int status)
{
    return ModusName(modus) + '/' + StatusName(status);
}

bool ReadOee(Connection &connection, const StatsPeriod &period, const OeeSettings &settings, MachineData &data,
             QString &errorText)
{
    // Passing the current time from AppClock lets days and shifts still running be counted up to
    // now.
    return ComputeOee(connection, settings, period.machine, period.fra, period.til, AppClock().Now(), data.oee, errorText);
}

QDateTime StatsPeriod::From() const
{
    return fra.startOfDay();
}

QDateTime StatsPeriod::Until() const
{
    // The exclusive bound is the start of the day after til, so fra equal to til covers exactly
    // that one day.
    return til.addDays(1).startOfDay();
}

QString OperatingSumsSql(const SqlDialect &dialect, const StatsPeriod &period)
{
    // Tid is summed in days and multiplied by 24 to give hours, so a Tid of 0.25 gives 6 hours.
    return QStringLiteral("Select DriftsStatus, Beskrivelse, Spesifikasjon, Round(Sum(Tid)*24,5) as SumTid "
                          "From MaskinTid")
           + PeriodCondition(dialect, period) + QStringLiteral(" Group By DriftsStatus, Beskrivelse, Spesifikasjon");
}

QString ControlStateSumsSql(const SqlDialect &dialect, const StatsPeriod &period)
{
    // Unlike the operating sums, these hours are not rounded in SQL.
    return QStringLiteral("Select Modus, Status, Sum(Tid)*24 as SumTid From MaskinTilstand")
           + PeriodCondition(dialect, period) + QStringLiteral(" Group By Modus, Status");
}

bool ReadMachineData(Connection &connection, const StatsPeriod &period, MachineData &data, QString &errorText)
{
    // Clearing first also empties data.oee, which is why ReadOee has to run after this.
    data = {};
    Query operating(connection, OperatingSumsSql(connection.Dialect(), period));
    if (!operating.Open()) {
        errorText = operating.LastError();
        return false;
    }
    for (; !operating.Eof(); operating.Next()) {
        data.operating.push_back({operating.FieldText(QStringLiteral("DriftsStatus")),
                                  operating.FieldText(QStringLiteral("Beskrivelse")),
                                  operating.FieldText(QStringLiteral("Spesifikasjon")),
                                  operating.FieldDouble(QStringLiteral("SumTid"))});
    }
    Query states(connection, ControlStateSumsSql(connection.Dialect(), period));
    if (!states.Open()) {
        errorText = states.LastError();
        // A failing second query also clears the rows of the first, so the caller never gets
        // operating hours without state hours.
        data = {};
        return false;
    }
    for (; !states.Eof(); states.Next()) {
        data.states.push_back({states.FieldInt(QStringLiteral("Modus")), states.FieldInt(QStringLiteral("Status")),
                               states.FieldDouble(QStringLiteral("SumTid"))});
    }
    return true;
}

Pie DriftsmodusPie(const MachineData &data)
{
    return SumBy<QString>(
        data.operating, [](const OperatingSum &row) { return row.driftsstatus; }, SameText, AllRows);
}

Pie BeskrivelsePie(const MachineData &data, const StatsFilter &filter)
{
    // Filtered by the chosen state only; the Beskrivelse choice does not narrow its own chart.
    return SumBy<QString>(
        data.operating, [](const OperatingSum &row) { return row.beskrivelse; }, SameText,
        [&](const OperatingSum &row) { return Passes(filter.driftsstatus, row.driftsstatus); });
}

Pie SpesifikasjonPie(const MachineData &data, const StatsFilter &filter)
{
    return SumBy<QString>(
        data.operating, [](const OperatingSum &row) { return row.spesifikasjon; }, SameText,
        [&](const OperatingSum &row) {
            // Both filters apply, so choosing a state and a description leaves only the
            // specifications under that pair.
            return Passes(filter.driftsstatus, row.driftsstatus) && Passes(filter.beskrivelse, row.beskrivelse);
        });
}

Pie MaskinmodusPie(const MachineData &data)
{
    return SumBy<int>(
        data.states, [](const ControlStateSum &row) { return row.modus; }, ModusName, AllRows);
}

Pie MaskinstatusPie(const MachineData &data)
{
    return SumBy<int>(
        data.states, [](const ControlStateSum &row) { return row.status; }, StatusName, AllRows);
}

Pie ModusStatusPie(const MachineData &data)
{
    using Key = std::pair<int, int>;
    // The pair key sorts by mode first and then by status, so each mode's statuses lie next to
    // each other.
    return SumBy<Key>(
        data.states, [](const ControlStateSum &row) { return Key(row.modus, row.status); },
        [](const Key &key) { return ModusStatusName(key.first, key.second); }, AllRows);
}

QStringList Filter1Items(const MachineData &data)
{
    return WithVisAlle(DriftsmodusPie(data));
}

QStringList Filter2Items(const MachineData &data, const StatsFilter &filter)
{
    // Built from the filtered Beskrivelse pie, so the second list holds only the descriptions of
    // the state chosen in the first filter.
    return WithVisAlle(BeskrivelsePie(data, filter));
}

} // namespace zelt
