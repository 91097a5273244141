/*
 * Fills a CellStatus from the cell database for one machine with five queries in a fixed order:
 * the machine row, its stations, the pallets on those stations, the active warnings and the last
 * stop. Read chains them with &&, so the first failing query stops the rest and leaves its error
 * text. The order is needed because ReadPallets looks up pallets by the station numbers that
 * ReadStations collected. Anything not found keeps its default.
 */
#include "CellStatusReader.h"

#include "CellStatus.h"
#include "Database.h"
#include "PalettDB.h"
#include "PalettNr.h"

#include <QStringList>

namespace zelt {

namespace {

// Only the first four Buffer rows become stations; their tags 1 to 4 follow that position.
constexpr int CellStations = 4;
constexpr int SpindleTag = 1;

// On failure the query's own error text is handed up to the caller of Read.
bool OpenQuery(Query &query, QString &errorText)
{
    if (query.Open())
        return true;
    errorText = query.LastError();
    return false;
}

// "M7: Maskinspindel" shows as "Maskinspindel".
QString StationCaption(const QString &navn)
{
    // Everything up to and including the first ": " is dropped; a name without one is kept whole.
    const int colon = navn.indexOf(QStringLiteral(": "));
    return colon >= 0 ? navn.mid(colon + 2) : navn;
}

} // namespace

bool CellStatusReader::Read(CellStatus &status, QString &errorText)
{
    status.machine = m_machine;
    // A name the caller set beforehand is kept; otherwise machine 7, for example, is named "M7".
    if (status.name.isEmpty())
        status.name = QStringLiteral("M%1").arg(m_machine);
    return ReadMachine(status, errorText) && ReadStations(status, errorText) && ReadPallets(status, errorText)
        && ReadWarnings(status, errorText) && ReadLastStop(status, errorText);
}

bool CellStatusReader::ReadMachine(CellStatus &status, QString &errorText)
{
    Query query(m_connection, QStringLiteral("Select WorkCenter, Modus, Status From Maskiner Where MaskNo = %1").arg(m_machine));
    if (!OpenQuery(query, errorText))
        return false;
    // A machine without a row is not an error: work center, mode and state keep their defaults.
    if (query.Eof())
        return true;
    status.workCenter = query.FieldInt(QStringLiteral("WorkCenter"));
    status.mode = query.FieldInt(QStringLiteral("Modus"));
    // A null Status reads as 2, the same as the struct's default.
    status.machineState = query.IsNull(QStringLiteral("Status")) ? 2 : query.FieldInt(QStringLiteral("Status"));
    return true;
}

bool CellStatusReader::ReadStations(CellStatus &status, QString &errorText)
{
    Query query(m_connection, QStringLiteral("Select Buffer, Aktiv, Navn From Buffer Where MaskNo = %1 Order By Buffer").arg(m_machine));
    if (!OpenQuery(query, errorText))
        return false;
    // Cleared so a reused status keeps no stations from an earlier read.
    status.stations.clear();
    // The tag is the row's position in Buffer order; rows past the fourth are never read.
    for (; !query.Eof() && int(status.stations.size()) < CellStations; query.Next()) {
        StationStatus station;
        station.tag = int(status.stations.size()) + 1;
        station.station = query.FieldInt(QStringLiteral("Buffer"));
        station.name = StationCaption(query.FieldText(QStringLiteral("Navn")));
        station.active = query.FieldInt(QStringLiteral("Aktiv")) == 1;
        // Each station starts with the picture state of an empty station; ReadPallets replaces it
        // where it finds a pallet.
        station.displayState = PalletDisplayState(station.active, false, 0, 0);
        status.stations.push_back(station);
    }
    return true;
}

bool CellStatusReader::ReadPallets(CellStatus &status, QString &errorText)
{
    // With no stations there is nothing to look up, and an empty In list would make no valid
    // query.
    if (status.stations.empty())
        return true;
    // Stations 11 to 14, for example, give the list "11, 12, 13, 14".
    QStringList numbers;
    for (const StationStatus &station : status.stations)
        numbers << QString::number(station.station);
    Query query(m_connection, QStringLiteral("Select Palett, BufferNaa, Fikstur, Status, Stopp, Ordre, Operasjon, Material, "
                                             "SerieNr, FilNavn, MaskineringStart From Palett Where BufferNaa In (%1) "
                                             "Order By Palett")
                                  .arg(numbers.join(QStringLiteral(", "))));
    if (!OpenQuery(query, errorText))
        return false;
    for (; !query.Eof(); query.Next()) {
        const int at = query.FieldInt(QStringLiteral("BufferNaa"));
        for (StationStatus &station : status.stations) {
            // Rows come by pallet number, so a station holding two pallets in the table shows the
            // lower one; a station that already has a pallet is skipped.
            if (station.station != at || station.pallet != 0)
                continue;
            station.pallet = query.FieldInt(QStringLiteral("Palett"));
            station.fixture = query.FieldInt(QStringLiteral("Fikstur"));
            station.palletStatus = query.FieldInt(QStringLiteral("Status"));
            station.aborted = query.FieldInt(QStringLiteral("Stopp")) == 1;
            station.order = query.FieldText(QStringLiteral("Ordre"));
            station.operation = query.FieldText(QStringLiteral("Operasjon"));
            station.material = query.FieldText(QStringLiteral("Material"));
            station.serial = query.FieldText(QStringLiteral("SerieNr"));
            station.displayState = PalletDisplayState(station.active, true, station.fixture, station.palletStatus);
            // The program and its start time come only from the spindle station's pallet while it
            // is being machined; otherwise they stay empty.
            if (station.tag == SpindleTag && station.palletStatus == PalletMachining) {
                status.program = query.FieldText(QStringLiteral("FilNavn"));
                status.programSince = query.FieldDateTime(QStringLiteral("MaskineringStart"));
            }
        }
    }
    return true;
}

bool CellStatusReader::ReadWarnings(CellStatus &status, QString &errorText)
{
    Query query(m_connection, QStringLiteral("Select Melding From AktiveMeldinger Where MaskNo = %1 Order By Dato").arg(m_machine));
    if (!OpenQuery(query, errorText))
        return false;
    // Cleared before the oldest-first list is read, so warnings never repeat across reads.
    status.warnings.clear();
    for (; !query.Eof(); query.Next())
        status.warnings << query.FieldText(QStringLiteral("Melding"));
    return true;
}

bool CellStatusReader::ReadLastStop(CellStatus &status, QString &errorText)
{
    // The connection's dialect writes the one-row limit, so only the newest message with Feil = 1
    // comes back.
    Query query(m_connection, m_connection.Dialect().SelectTop(
                                  1, QStringLiteral("Dato, Melding"),
                                  QStringLiteral("From DriftsMelding Where MaskNo = %1 And Feil = 1 Order By Dato Desc").arg(m_machine)));
    if (!OpenQuery(query, errorText))
        return false;
    // With no such message the stop time stays invalid and the cause empty.
    if (!query.Eof()) {
        status.lastStopTime = query.FieldDateTime(QStringLiteral("Dato"));
        status.lastStopCause = query.FieldText(QStringLiteral("Melding"));
    }
    return true;
}

} // namespace zelt
