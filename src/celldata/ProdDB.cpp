#include "ProdDB.h"

#include "DBUtil.h"
#include "PalettDB.h"

namespace zelt {

namespace {

const QString ProducedColumns = QStringLiteral(
    "MaskNo, MaskineringSlutt, MaskineringStart, Maskineringstid, PlanlagtMaskineringstid, Liggetid, Material, "
    "Ordre, Operasjon, SerieNr, Stopp, Maskintid, Spindeltid, Aksetid");

QString Number(int value)
{
    return QString::number(value);
}

bool Run(const QString &sql)
{
    TDBModule *db = DBModule();
    return db && db->Execute(sql);
}

// Starting the machining clock, with or without the status change to 2.
QString MachiningClockStatement(const SqlDialect &d, const QString &statusAssignment, int pallet)
{
    return QStringLiteral("Update Palett Set ") + statusAssignment + QStringLiteral("MaskineringStart = ") + d.Now()
           + QStringLiteral(", Liggetid = ") + d.DaysBetween(d.Now(), QStringLiteral("Innlagt"))
           + QStringLiteral(" Where Palett = ") + Number(pallet) + QStringLiteral(" And Status = ") + Number(PalletReady);
}

} // namespace

bool MarkStopped(int pallet)
{
    return Run(QStringLiteral("Update Palett Set Stopp = 1 Where Palett = ") + Number(pallet));
}

bool LogProduced(int pallet)
{
    const QString p = Number(pallet);
    // The start is moved onto the end only once the run is in the log, so that a failed
    // insert leaves the row able to be logged again rather than losing its start time.
    return Run(QStringLiteral("Insert Into Produsert (") + ProducedColumns + QStringLiteral(") Select ") + ProducedColumns
               + QStringLiteral(" From Palett Where Palett = ") + p + QStringLiteral(" And MaskNo > 0 And Ordre is not null"))
           && Run(QStringLiteral("Update Palett Set MaskineringStart = MaskineringSlutt Where Palett = ") + p);
}

QString StartMachiningStatement(const SqlDialect &dialect, int pallet)
{
    return MachiningClockStatement(dialect, QStringLiteral("Status = ") + Number(PalletMachining) + QStringLiteral(", "),
                                   pallet);
}

QString RestartMachiningClockStatement(const SqlDialect &dialect, int pallet)
{
    return MachiningClockStatement(dialect, QString(), pallet);
}

QString FinishMachiningStatement(const SqlDialect &d, int pallet, const QDateTime &at)
{
    const QString end = at.isValid() ? d.DateTime(at) : d.Now();
    return QStringLiteral("Update Palett Set Status = ") + Number(PalletFinished) + QStringLiteral(", MaskineringSlutt = ")
           + end + QStringLiteral(", Maskineringstid = ") + d.DaysBetween(end, QStringLiteral("MaskineringStart"))
           + QStringLiteral(" Where Palett = ") + Number(pallet) + QStringLiteral(" And Status = ")
           + Number(PalletMachining);
}

bool RestartMachiningClock(int pallet)
{
    TDBModule *db = DBModule();
    return db && db->Execute(RestartMachiningClockStatement(db->Dialect(), pallet));
}

bool StartMachining(int pallet)
{
    TDBModule *db = DBModule();
    return db && db->Execute(StartMachiningStatement(db->Dialect(), pallet));
}

bool FinishMachining(int pallet, const QDateTime &at)
{
    TDBModule *db = DBModule();
    if (!db)
        return false;
    // Logging a run whose end was not written would record the planned time as actual;
    // an end written without its row in Produsert (the server lost between the two)
    // would never be logged, the pallet being no longer in machining.
    return db->InternBase.InTransaction([&] {
        // A status that could not be read is no pallet out of machining.
        if (db->SelectInt(QStringLiteral("Select Status From Palett Where Palett = ") + Number(pallet)) != PalletMachining)
            return db->NesteQuery.LastError().isEmpty();
        return db->Execute(FinishMachiningStatement(db->Dialect(), pallet, at)) && LogProduced(pallet);
    });
}

} // namespace zelt
