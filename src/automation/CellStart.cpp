/*
 * Carries out the window-free start-up of the cell. Prepare voids pending moves and reports
 * missing settings. Open gives the operating mode its machine number and command, records the
 * start and opens the link. SynchronisePallets compares the spindle, mounting station and buffer
 * in the database with the control and, when the operator agrees, writes the control's values into
 * the database. The three Compared entries carry each station's tag, caption, database content and
 * control reading through Differences and TakeControlValues. Prepare is static and needs no
 * engine; the other steps use the engine given at construction.
 */
#include "CellStart.h"

#include "BufferDB.h"
#include "CellAutomation.h"
#include "CellEngine.h"
#include "Clock.h"
#include "Common.h"
#include "DBUtil.h"
#include "MachineAutomation.h"
#include "MachineLink.h"
#include "MaskTid.h"
#include "Operator.h"
#include "OperatingMode.h"
#include "PalettDB.h"
#include "SapModul.h"
#include "Telegram.h"
#include "Util.h"

#include <memory>

namespace zelt {

namespace {

const QString Oppstart = QStringLiteral("Oppstart");
const QString PalletsNotSynchronized = QStringLiteral("Palettene er ikke synkronisert");

// One of the three places the start-up compares.
struct Compared
{
    int tag;
    const char *name;
    StationContent database;
    StationReading control;
};

// Builds one line per mismatch, each beginning with a newline so the text can be appended straight
// to the question. Without the chip check the control's fixture and individual are replaced by the
// database's, so only pallet numbers can differ. Fixture is compared before individual, and only
// one of them is reported: DB 5/2/9 against control 5/3/8 (pallet/fixture/individual) gives only
// the "fikstur" line.
QString Differences(const Compared (&stations)[3], bool checkChips)
{
    QString differences;
    for (const Compared &station : stations) {
        const QString name = QString::fromLatin1(station.name);
        // Only the mounting station and the buffer can reach this branch: an unreadable spindle
        // ends ReconcilePallets before Differences is called.
        if (!station.control.ok) {
            differences += QLatin1Char('\n') + name + QStringLiteral(": Kunne ikke lese data fra maskin");
            continue;
        }
        StationReading compared = station.control;
        if (!checkChips) {
            compared.fixture = station.database.fikstur;
            compared.individual = station.database.individ;
        }
        auto line = [&](const QString &what, int db, int control) {
            differences += QStringLiteral("\n%1, %2: DB=%3, Maskin=%4").arg(name, what).arg(db).arg(control);
        };
        if (compared.pallet != station.database.palett)
            line(QStringLiteral("palett"), station.database.palett, compared.pallet);
        if (compared.fixture != station.database.fikstur)
            line(QStringLiteral("fikstur"), station.database.fikstur, compared.fixture);
        else if (compared.individual != station.database.individ)
            line(QStringLiteral("individ"), station.database.individ, compared.individual);
    }
    return differences;
}

// A station the control did not answer for keeps what the database holds. Where the
// pallet changes, the old occupant goes to storage first, so that no station ends up
// with two pallets; fixture and individual are taken over only from a chip that was
// read and checked.
void TakeControlValues(TDBModule &db, const Compared (&stations)[3], const CellSettings &cell, bool checkChips)
{
    auto allRows = OpenPalletQuery(true, db.InternBase);
    for (const Compared &station : stations) {
        if (!station.control.ok)
            continue;
        const int number = cell.Station(station.tag);
        // Example: database pallet 4 and control pallet 7. The station is first cleared, then 7 is
        // placed. With control 0 it is only cleared. With both equal nothing is cleared and the
        // pallet is placed again, with the chip values only when they are taken.
        if (station.control.pallet != station.database.palett)
            PlacePallet(*allRows, number, 0, -1, -1, -1);
        if (station.control.pallet < 1)
            continue;
        const bool takeChip = checkChips && ChipRead(station.control.fixture, station.control.individual);
        PlacePallet(*allRows, number, station.control.pallet, -1, takeChip ? station.control.individual : -1,
                    takeChip ? station.control.fixture : -1);
    }
}

} // namespace

// Sets BufferTil to BufferNaa for every pallet below number 100 at the four stations above the
// offset. For example, offset 20 covers stations 21 to 24.
QString CancelPendingMovesSql(int stationOffset)
{
    return QStringLiteral("Update Palett Set BufferTil = BufferNaa Where BufferNaa > %1 And BufferNaa <= %2 And Palett < 100")
        .arg(stationOffset)
        .arg(stationOffset + 4);
}

QStringList MissingCellSettings(const CellSettings &cell)
{
    // Holds one, both or neither message; the list is empty when both settings are present.
    QStringList missing;
    if (cell.workCenter.isEmpty())
        missing << QStringLiteral("WorkCenter er ikke angitt");
    if (cell.machineNumber < 1)
        missing << QStringLiteral("MaskNo er ikke angitt");
    return missing;
}

void CheckCellSettings(const CellSettings &cell)
{
    for (const QString &message : MissingCellSettings(cell))
        ShowMessageBox(SettingsFilePath(), message);
}

bool ReadShownStation(Query &stations, Query &pallets, int station, StationContent &content)
{
    // Content is reset first, so a missing or switched-off station returns true with empty
    // content, which callers treat as no pallet. False comes only from a failed read of Buffer or
    // of the pallet.
    content = StationContent{};
    BufferState buffer;
    if (!ReadBuffer(stations, true, station, buffer))
        return false;
    if (!buffer.found || !buffer.active)
        return true;
    return ReadStation(pallets, true, station, content);
}

void CellStart::Prepare(TDBModule &database, Command &command, const CellSettings &cell)
{
    // While the database cannot be reached the moves stay pending; the settings check still runs.
    if (database.DatabaseAvailable())
        ExecuteCommand(command, CancelPendingMovesSql(cell.stationOffset));
    CheckCellSettings(cell);
}

void CellStart::Open(Command &command)
{
    m_engine.Mode().SetMachineNumber(m_cell.machineNumber);
    m_engine.Mode().SetCommand(&command);
    LogSupervisorStarted(m_engine.Database().InternBase, m_cell.machineNumber);
    m_engine.Link().Open();
}

PalletReconciliation CellStart::SynchronisePallets()
{
    MachineLink &link = m_engine.Link();
    // "Not heard from today" means the last telegram came before midnight of the clock's current
    // date.
    if (!IsTestMode() && link.LastTelegramTime() < QDateTime(AppClock().Now().date(), QTime(0, 0)))
        ShowMessageBox(Oppstart, QStringLiteral("Ingen kontakt med CNC-maskinen!"));
    PalletReconciliation reconciliation = PalletReconciliation::NotCompared;
    // Test mode skips both the contact message and the comparison, so it returns NotCompared.
    if (IsTestMode())
        m_engine.Cell().UpdateMachinePallets();
    else
        reconciliation = ReconcilePallets();
    // The link learns station tag 1 whatever the reconciliation gave, including ControlUnreadable
    // and Declined.
    link.SetMachineStation(m_cell.Station(1));
    m_engine.SapModule().ReadSapSettings();
    return reconciliation;
}

PalletReconciliation CellStart::ReconcilePallets()
{
    CellAutomation &automation = m_engine.Cell();
    MachineAutomation &machine = automation.Machine();
    auto stationRows = OpenBufferQuery(m_engine.Database().InternBase, false);
    auto palletRows = OpenPalletQuery(false, m_engine.Database().InternBase);
    Compared stations[] = {{1, "Maskinspindel", {}, {}}, {2, "Monteringsstasjon", {}, {}}, {3, "Buffer", {}, {}}};
    // The database side of all three is read before the control is asked. The result is ignored: a
    // failed read leaves the content empty, which then compares as no pallet.
    for (Compared &station : stations)
        ReadShownStation(*stationRows, *palletRows, m_cell.Station(station.tag), station.database);
    // Only the spindle's reading can stop the start-up; unreadable mounting or buffer readings
    // only add a line to the question.
    stations[0].control = automation.ReadStationData(1);
    if (!stations[0].control.ok) {
        ShowMessageBox(Oppstart, QStringLiteral("Kan ikke lese palettdata fra styringen!"));
        return PalletReconciliation::ControlUnreadable;
    }
    stations[1].control = automation.ReadStationData(2);
    stations[2].control = automation.ReadStationData(3);
    // With a BalluffCheck below 2, fixture and individual are neither compared nor taken over.
    const bool checkChips = machine.BalluffCheck() >= 2;
    const QString differences = Differences(stations, checkChips);
    if (differences.isEmpty()) {
        machine.SetPalletsSynchronized(true);
        return PalletReconciliation::InLine;
    }
    const int answer = AskOperator(QStringLiteral("DB/Maskin uoverenstemmelse"),
                                   QStringLiteral("Følgende palettavvik eksisterer mellom database og maskin:") + differences +
                                       QStringLiteral("\nSette databasen til maskinens verdier?"),
                                   MbYesNo | MbIconQuestion);
    // Any answer other than Yes keeps the database, leaves the pallets unsynchronised and raises
    // the heading alarm.
    if (answer != IdYes) {
        machine.ShowHeadingAlarm(true, PalletsNotSynchronized);
        return PalletReconciliation::Declined;
    }
    TakeControlValues(m_engine.Database(), stations, m_cell, checkChips);
    machine.SetPalletsSynchronized(true);
    return PalletReconciliation::TakenFromControl;
}

} // namespace zelt
