#pragma once
// PalettDB: pallet rows and the machine's counters in the cell database.
#include <QDateTime>
#include <QString>

#include <memory>

namespace zelt {

class Connection;
class Query;

// The Status of a pallet row: what the pallet's part has come to.
enum PalletStatus : int {
    PalletBlocked = -1,  // any negative value: the pallet may not be used
    PalletNoPart = 0,
    PalletReady = 1,     // ready for machining
    PalletMachining = 2,
    PalletFinished = 3,
    PalletAborted = 4,
};

// The machine, spindle and axis running-time counters (days) as the control last
// reported them; all 0 until the first report.
struct MachineTimes
{
    double machineTime = 0.0;
    double spindleTime = 0.0;
    double axisTime = 0.0;
};

MachineTimes CurrentMachineTimes();
void SetMachineTimes(double machineTime, double spindleTime, double axisTime);

// What a station holds, from the pallet row whose BufferNaa is the station.
struct StationContent
{
    bool found = false;
    int bufferTil = 0;
    int palett = 0;
    int fikstur = 0;
    int individ = 0;
    int status = 0;
};

// A station's content with the order data shown for it.
struct StationDetails : StationContent
{
    int maskNo = 0;
    QString ordre;
    QString operasjon;
    QString material;
    QDateTime maskineringStart;
    QDateTime maskineringSlutt;
};

// Where a pallet is and what it carries.
struct PalletPlace
{
    bool found = false;
    int bufferNaa = 0;
    int bufferTil = 0;
    int fikstur = 0;
    int individ = 0;
    int status = 0;
};

// The NC program stored on a pallet.
struct PalletProgram
{
    bool found = false;
    QString filNavn;
    QString fil;
    QString serieNr;
};

// A query over the pallet rows: every row, or only those standing in a station. The
// caller owns it; it is returned closed.
std::unique_ptr<Query> OpenPalletQuery(bool allRows, Connection &connection);

// Puts pallet P at station S (P below 1 sends whatever stands at S to storage) and
// applies the status transitions of machining start (2) and end (3). A negative
// status, individual or fixture leaves that value as it is. The transitions take the
// time given, else now: a record written late tells when the cell did it.
bool PlacePallet(Query &query, int station, int pallet, int status, int individual, int fixture,
                 const QDateTime &at = QDateTime());

// The pallet at a station; false when the query failed. The query is opened when it is
// not open and closed afterwards only when asked.
bool ReadStation(Query &query, bool closeAfter, int station, StationContent &content);
bool ReadStationDetails(Query &query, bool closeAfter, int station, StationDetails &details);

// One pallet's place and program; the query is reopened and closed afterwards.
PalletPlace ReadPallet(Query &query, int pallet);
PalletProgram ReadPalletProgram(Query &query, int pallet);

// The lowest free storage number from 100 upward, 0 when none is left below 256 or the
// query failed. The query must cover every row of Palett.
int NextStorageNumber(Query &allRows);

// Moves the stored part or fixture with the old number, and its routing, onto the
// physical pallet number at the station, replacing the row that held that number.
bool RenumberPallet(int newNumber, int oldNumber, int station);

} // namespace zelt
