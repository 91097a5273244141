#pragma once
// A year of one machine as its control reports it, for the benchmarks of the statistics,
// the workbook export and the status service's OEE answer: 500 000 state periods one after
// the other (one MaskinTilstand and one MaskinTid row per state change, about 40 % of the
// time machining), and a part in Produsert at the end of every second machining period,
// one every four minutes or so. The year ends where today starts.

#include "BenchDatabase.h"

#include <QDateTime>
#include <QSqlDatabase>

namespace zelt::bench {

constexpr int MachineYearPeriods = 500000;
constexpr int MachineYearMachine = 1;

// The planned stop of the year's shifts: its periods are the machine's service stops.
inline const QString MachineYearPlannedStop = QStringLiteral("Service");

namespace machine_year {

// The control's machine status while machining (MS 2) and the others it reports.
constexpr int Active = 2;
const int IdleStatuses[] = {0, 1, 3, 4, -1};
const int Modi[] = {100, 101, 102, 104, 201, 202, 301, 302};
const char *const IdleBeskrivelser[] = {"Venter på operatør", "Verktøyskift", "Manuell kjøring", "Service",
                                        "Annen venting", "Oppstart"};
const char *const Spesifikasjoner[] = {"OK", "Venter på palett", "Transport", "Verktøybrudd", "Kollisjon",
                                       "Mangler materiale", "Mangler program"};
const char *const Programs[][2] = {{"A123456B", "0020"}, {"A123456B", "0030"}, {"B654321", "0010"},
                                   {"C777001", "0010"}, {"C777001", "0020"}};

// A spread of durations that repeats rarely: machining 30-70 s, between them 10-140 s.
inline int PeriodSeconds(int row)
{
    const unsigned mixed = unsigned(row) * 2654435761u >> 7;
    return row % 2 == 0 ? 30 + int(mixed % 41) : 10 + int(mixed % 131);
}

} // namespace machine_year

// The year ends where today starts.
inline QDate MachineYearEnd()
{
    return QDate::currentDate();
}

inline QDateTime MachineYearFirstStart()
{
    qint64 seconds = 0;
    for (int row = 0; row < MachineYearPeriods; ++row)
        seconds += machine_year::PeriodSeconds(row);
    return MachineYearEnd().startOfDay().addSecs(-seconds);
}

inline QDate MachineYearStart()
{
    return MachineYearFirstStart().date();
}

// Fills the database with the year; false skips the benchmark with the error.
inline bool FillMachineYear(BenchDatabase &database, benchmark::State &state)
{
    using namespace machine_year;
    QSqlDatabase handle = database.Conn().Handle();
    handle.transaction();
    const SqlDialect &dialect = database.Conn().Dialect();
    BatchInsert tid(database, QStringLiteral("Insert Into MaskinTid (MaskNo, Start, Slutt, Tid, Driftsstatus, "
                                             "Beskrivelse, Spesifikasjon)"));
    BatchInsert tilstand(database, QStringLiteral("Insert Into MaskinTilstand (MaskNo, Modus, Status, Start, Slutt, Tid)"));
    BatchInsert produsert(database, QStringLiteral("Insert Into Produsert (MaskNo, MaskineringStart, MaskineringSlutt, "
                                                   "Maskineringstid, PlanlagtMaskineringstid, Material, Ordre, "
                                                   "Operasjon, SerieNr, Stopp)"));
    const QString machine = QString::number(MachineYearMachine);
    if (!database.Exec(state, QStringLiteral("Insert Into Maskiner (MaskNo, WorkCenter) Values (%1, 1)").arg(machine)))
        return false;
    QDateTime start = MachineYearFirstStart();
    for (int row = 0; row < MachineYearPeriods; ++row) {
        const int seconds = PeriodSeconds(row);
        const QDateTime end = start.addSecs(seconds);
        const bool active = row % 2 == 0;
        const QString period = dialect.DateTime(start) + QStringLiteral(", ") + dialect.DateTime(end)
                               + QStringLiteral(", ") + QString::number(seconds / 86400.0, 'g', 17);
        const QString beskrivelse = active ? QStringLiteral("Automatisk kjøring")
                                           : QString::fromUtf8(IdleBeskrivelser[row / 2 % 6]);
        const int status = active ? Active : IdleStatuses[row / 2 % 5];
        if (!tid.Add(state, machine + QStringLiteral(", ") + period + QStringLiteral(", ")
                                + SqlQuote(active ? QStringLiteral("I drift") : QStringLiteral("Stopp"))
                                + QStringLiteral(", ") + SqlQuote(beskrivelse) + QStringLiteral(", ")
                                + SqlQuote(QString::fromUtf8(Spesifikasjoner[row / 3 % 7])))
            || !tilstand.Add(state, machine + QStringLiteral(", ") + QString::number(Modi[row / 2 % 8])
                                        + QStringLiteral(", ") + QString::number(status) + QStringLiteral(", ") + period))
            return false;
        if (active && row % 4 == 0) {
            const auto &program = Programs[row / 4 % 5];
            const QString values =
                QStringList{machine, dialect.DateTime(start), dialect.DateTime(end),
                            QString::number(seconds / 86400.0, 'g', 17), QString::number(60 / 86400.0, 'g', 17),
                            SqlQuote(QString::fromLatin1(program[0])), SqlQuote(QString::number(1000000 + row / 400)),
                            SqlQuote(QString::fromLatin1(program[1])), SqlQuote(QStringLiteral("SN%1").arg(row)),
                            QString::number(row % 200 == 0 ? 1 : 0)}
                    .join(QStringLiteral(", "));
            if (!produsert.Add(state, values))
                return false;
        }
        start = end;
    }
    const bool ok = tid.Flush(state) && tilstand.Flush(state) && produsert.Flush(state);
    handle.commit();
    // PostgreSQL's autovacuum analyses a table after such a load; SQLite keeps no
    // statistics unless asked, and the cell never asks.
    return ok && (database.Engine() == BenchSqlite || database.Exec(state, QStringLiteral("Analyze")));
}

} // namespace zelt::bench
