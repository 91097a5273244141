/*
 * Reads and writes table Palett, which holds the pallets and the stations they stand at, through
 * queries the caller opens with OpenPalletQuery. The readers locate a row by pallet number or by
 * BufferNaa. PlacePallet moves a pallet onto a station or clears a station; when the status
 * changes to machining or finished, it stamps times and the counter readings last given to
 * SetMachineTimes. Durations are stored as fractions of a day. RenumberPallet moves a pallet, with
 * its operation and alternative-machine rows, to a new number through the database module.
 */
#include "PalettDB.h"

#include "Clock.h"
#include "Common.h"
#include "DBUtil.h"
#include "Util.h"

namespace zelt {

namespace {

// The latest machine, spindle and axis counter readings. A machine time of 0 or less counts as no
// reading, and the start and end stamps then leave the counter columns alone.
MachineTimes machineTimes;

const QString PalettColumn = QStringLiteral("Palett");
const QString BufferNaaColumn = QStringLiteral("BufferNaa");

// Durations in the table are fractions of a day: 0.5 is twelve hours.
constexpr double MsPerDay = 86400000.0;

QDateTime AddDays(const QDateTime &start, double days)
{
    // Rounded to whole milliseconds: AddDays(t, 0.25) is t plus 21600000 ms, six hours.
    return start.addMSecs(qRound64(days * MsPerDay));
}

double DaysBetween(const QDateTime &later, const QDateTime &earlier)
{
    // Positive when later really is later: a gap of 90 minutes gives 0.0625.
    return earlier.msecsTo(later) / MsPerDay;
}

// Machining starts: the start, the estimated end, the waiting time since the part was
// laid in and the counter readings at start.
void ApplyMachiningStart(Query &row, const QDateTime &now)
{
    // Maskineringstid holds the planned time in days; 0.125 gives an estimated end three hours
    // from now.
    const double planned = row.FieldDouble(QStringLiteral("Maskineringstid"));
    row.SetField(QStringLiteral("MaskineringStart"), now);
    row.SetField(QStringLiteral("MaskineringSlutt"), AddDays(now, planned));
    // Without a laying-in time the waiting time is unknown; a difference to the date
    // origin would record a wait of a century.
    const QDateTime laidIn = row.FieldDateTime(QStringLiteral("Innlagt"));
    if (laidIn.isValid())
        row.SetField(QStringLiteral("Liggetid"), DaysBetween(now, laidIn));
    row.SetField(QStringLiteral("Stopp"), 0);
    // The planned time is kept in its own column because ApplyMachiningEnd later overwrites
    // Maskineringstid with the actual time.
    row.SetField(QStringLiteral("PlanlagtMaskineringstid"), row.Field(QStringLiteral("Maskineringstid")));
    const MachineTimes counters = machineTimes;
    // The counters are stored as the readings at start; the end subtracts them.
    if (counters.machineTime > 0) {
        row.SetField(QStringLiteral("Maskintid"), counters.machineTime);
        row.SetField(QStringLiteral("Spindeltid"), counters.spindleTime);
        row.SetField(QStringLiteral("Aksetid"), counters.axisTime);
    }
}

// Machining ends: the actual machining time replaces the planned one, waiting counts
// again from now, and the counters become the running time used by this pallet.
void ApplyMachiningEnd(Query &row, const QDateTime &now)
{
    // Without a valid start, the planned Maskineringstid stays in place.
    const QDateTime started = row.FieldDateTime(QStringLiteral("MaskineringStart"));
    row.SetField(QStringLiteral("MaskineringSlutt"), now);
    if (started.isValid())
        row.SetField(QStringLiteral("Maskineringstid"), DaysBetween(now, started));
    // Innlagt restarts now, so the next machining start measures the wait from this end.
    row.SetField(QStringLiteral("Innlagt"), now);
    const MachineTimes counters = machineTimes;
    if (counters.machineTime > 0) {
        // Example: a machine time of 1250.5 now against 1200.0 stored at start leaves 50.5 as this
        // pallet's use.
        row.SetField(QStringLiteral("Maskintid"), counters.machineTime - row.FieldDouble(QStringLiteral("Maskintid")));
        row.SetField(QStringLiteral("Spindeltid"), counters.spindleTime - row.FieldDouble(QStringLiteral("Spindeltid")));
        row.SetField(QStringLiteral("Aksetid"), counters.axisTime - row.FieldDouble(QStringLiteral("Aksetid")));
    }
}

bool OpenIfClosed(Query &query)
{
    // An open query keeps its current rows, so several reads can share one open.
    return query.IsOpen() || query.Open();
}

bool Reopen(Query &query)
{
    // Closing first makes Open fetch the rows again, so a write or a locate works on current data.
    query.Close();
    return query.Open();
}

} // namespace

MachineTimes CurrentMachineTimes()
{
    return machineTimes;
}

void SetMachineTimes(double machineTime, double spindleTime, double axisTime)
{
    machineTimes = MachineTimes{machineTime, spindleTime, axisTime};
}

std::unique_ptr<Query> OpenPalletQuery(bool allRows, Connection &connection)
{
    // With allRows false, only pallets that stand at a station (BufferNaa > 0) are selected.
    auto query = NewQuery(connection, allRows ? QStringLiteral("Select * From Palett Order By Palett")
                                              : QStringLiteral("Select * From Palett Where BufferNaa > 0 Order By Palett"));
    // In test mode the query is opened and closed once, so a failing select shows its error in a
    // message box at once.
    if (IsTestMode() && connection.IsOpen()) {
        if (!query->Open())
            ShowMessageBox(QStringLiteral("PalettDB, åpne PalettQuery"), query->LastError());
        query->Close();
    }
    return query;
}

bool PlacePallet(Query &query, int station, int pallet, int status, int individual, int fixture, const QDateTime &at)
{
    if (!Reopen(query))
        return false;
    // A query over the stations does not hold a pallet that lies in storage; its row is
    // then edited through a query of its own instead of being appended a second time.
    std::unique_ptr<Query> ownRow;
    Query *row = &query;
    // A pallet number below 1 clears the station: the row standing there gets BufferNaa 0, and an
    // empty station is not an error.
    if (pallet < 1) {
        if (!query.Locate(BufferNaaColumn, station)) {
            query.Close();
            return true;
        }
        query.Edit();
        query.SetField(BufferNaaColumn, 0);
    } else {
        // The pallet's row is edited where the station query holds it; otherwise a query of its
        // own decides between editing an existing row and appending a new one.
        if (query.Locate(PalettColumn, pallet)) {
            query.Edit();
        } else {
            ownRow = NewQuery(query.Conn(), QStringLiteral("Select * From Palett Where Palett = ") + QString::number(pallet));
            if (!ownRow->Open()) {
                query.Close();
                return false;
            }
            if (ownRow->Eof()) {
                // No row exists anywhere, so a new one is appended to the station query with the
                // pallet number; the station columns follow below.
                query.Append();
                query.SetField(PalettColumn, pallet);
            } else {
                row = ownRow.get();
                row->Edit();
            }
        }
        // BufferNaa and BufferTil both become the station, so the pallet stands there with no move
        // pending.
        row->SetField(BufferNaaColumn, station);
        row->SetField(QStringLiteral("BufferTil"), station);
    }
    // A negative fixture, individual or status leaves that column unchanged.
    if (fixture >= 0)
        row->SetField(QStringLiteral("Fikstur"), fixture);
    if (individual >= 0)
        row->SetField(QStringLiteral("Individ"), individual);
    if (status >= 0) {
        row->SetField(QStringLiteral("Status"), status);
        // An invalid time means now by the application's clock.
        const QDateTime now = at.isValid() ? at : AppClock().Now();
        if (status == PalletMachining)
            ApplyMachiningStart(*row, now);
        else if (status == PalletFinished)
            ApplyMachiningEnd(*row, now);
    }
    const bool posted = row->Post();
    // The station query is closed even when the post went through the pallet's own query.
    query.Close();
    return posted;
}

bool ReadStation(Query &query, bool closeAfter, int station, StationContent &content)
{
    content = StationContent{};
    if (!OpenIfClosed(query))
        return false;
    if (query.Locate(BufferNaaColumn, station)) {
        content.found = true;
        content.bufferTil = query.FieldInt(QStringLiteral("BufferTil"));
        content.palett = query.FieldInt(PalettColumn);
        content.fikstur = query.FieldInt(QStringLiteral("Fikstur"));
        content.individ = query.FieldInt(QStringLiteral("Individ"));
        content.status = query.FieldInt(QStringLiteral("Status"));
    }
    if (closeAfter)
        query.Close();
    return true;
}

bool ReadStationDetails(Query &query, bool closeAfter, int station, StationDetails &details)
{
    details = StationDetails{};
    // Defaults for a station with no row: start now, end one hour later.
    details.maskineringStart = AppClock().Now();
    details.maskineringSlutt = details.maskineringStart.addSecs(3600);
    StationContent content;
    // The row must be read before a requested close empties the query.
    if (!ReadStation(query, false, station, content))
        return false;
    // The StationContent part is copied in as read; the fields below need the query still on the
    // located row.
    static_cast<StationContent &>(details) = content;
    if (content.found) {
        details.maskNo = query.FieldInt(QStringLiteral("MaskNo"));
        details.ordre = query.FieldText(QStringLiteral("Ordre"));
        details.operasjon = query.FieldText(QStringLiteral("Operasjon"));
        details.material = query.FieldText(QStringLiteral("Material"));
        // With a row found, the stored times replace the defaults.
        details.maskineringStart = query.FieldDateTime(QStringLiteral("MaskineringStart"));
        details.maskineringSlutt = query.FieldDateTime(QStringLiteral("MaskineringSlutt"));
    }
    if (closeAfter)
        query.Close();
    return true;
}

PalletPlace ReadPallet(Query &query, int pallet)
{
    PalletPlace place;
    // A failed open returns found false with every field zero.
    if (!Reopen(query))
        return place;
    if (query.Locate(PalettColumn, pallet)) {
        place.found = true;
        place.bufferNaa = query.FieldInt(BufferNaaColumn);
        place.bufferTil = query.FieldInt(QStringLiteral("BufferTil"));
        place.fikstur = query.FieldInt(QStringLiteral("Fikstur"));
        place.individ = query.FieldInt(QStringLiteral("Individ"));
        place.status = query.FieldInt(QStringLiteral("Status"));
    }
    query.Close();
    return place;
}

PalletProgram ReadPalletProgram(Query &query, int pallet)
{
    PalletProgram program;
    if (!Reopen(query))
        return program;
    if (query.Locate(PalettColumn, pallet)) {
        program.found = true;
        program.filNavn = query.FieldText(QStringLiteral("FilNavn"));
        program.fil = query.FieldText(QStringLiteral("Fil"));
        program.serieNr = query.FieldText(QStringLiteral("SerieNr"));
    }
    query.Close();
    return program;
}

int NextStorageNumber(Query &allRows)
{
    // Storage numbers run from 100 to 255, and the first number with no row is returned. Example:
    // 100 to 102 taken gives 103; all taken, or a failed open, gives 0.
    constexpr int FirstStorageNumber = 100;
    constexpr int StorageNumberLimit = 256;
    if (!Reopen(allRows))
        return 0;
    int number = FirstStorageNumber;
    while (number < StorageNumberLimit && allRows.Locate(PalettColumn, number))
        ++number;
    allRows.Close();
    return number < StorageNumberLimit ? number : 0;
}

bool RenumberPallet(int newNumber, int oldNumber, int station)
{
    TDBModule *db = DBModule();
    // Without the database module, nothing is changed.
    if (!db)
        return false;
    const QString n = QString::number(newNumber);
    const QString o = QString::number(oldNumber);
    const QString s = QString::number(station);
    // The deletes clear whatever stood at the new number; the moves follow only while
    // each step succeeds, so a failed move never runs on half-moved rows.
    const bool alternativesCleared = db->Execute(QStringLiteral("Delete From AlternativeMaskiner Where Palett = ") + n);
    const bool operationsCleared = db->Execute(QStringLiteral("Delete From PalettOperasjoner Where Palett = ") + n);
    // The old row takes the new number, with the station as both BufferNaa and BufferTil; its
    // operation rows and alternative-machine rows then follow it.
    const bool moved = db->Execute(QStringLiteral("Delete From Palett Where Palett = ") + n)
                       && db->Execute(QStringLiteral("Update Palett Set Palett = ") + n + QStringLiteral(", BufferNaa = ") + s
                                      + QStringLiteral(", BufferTil = ") + s + QStringLiteral(" Where Palett = ") + o)
                       && db->Execute(QStringLiteral("Update PalettOperasjoner Set Palett = ") + n
                                      + QStringLiteral(" Where Palett = ") + o)
                       && db->Execute(QStringLiteral("Update AlternativeMaskiner Set Palett = ") + n
                                      + QStringLiteral(" Where Palett = ") + o);
    // True only when both clearing deletes and every move succeeded; a failed clearing delete does
    // not stop the moves.
    return alternativesCleared && operationsCleared && moved;
}

} // namespace zelt
