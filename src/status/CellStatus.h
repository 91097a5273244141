#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

class QJsonObject;
class QJsonValue;

namespace zelt {

// One station of the cell as the status page draws it.
struct StationStatus
{
    int tag = 0;              // 1 spindle, 2 mounting station, 3 buffer, 4 pallet changer
    int station = 0;          // station number of the cell database
    QString name;             // "Maskinspindel", ...
    bool active = true;
    int pallet = 0;           // 0: no pallet
    int fixture = 0;
    int palletStatus = 0;     // Status of Palett: 1 ready, 2 machining, 3 finished, -1 blocked
    bool aborted = false;     // Stopp of Palett: the machining was interrupted
    int displayState = 0;     // the picture state of the cell window (1 to 9)
    QString order;
    QString operation;
    QString material;
    QString serial;
};

// Everything the status service shows of one cell at one moment. Filled by a source (the
// supervisor's engine, or the database alone for the plant view); the service only reads
// it. Facts only the running engine knows stay empty when read from the database.
struct CellStatus
{
    int machine = 0;
    QString name;
    int workCenter = 0;
    int mode = 0;                    // supervisor mode: 0 manual ... 3 automatic to manual
    int machineState = 2;            // 0 running, 1 fault or blocked, 2 operator needed, -1 supervisor stopped
    std::optional<int> step;         // sequencer step
    QString waitingFor;              // what the sequencer waits for
    QStringList warnings;
    std::vector<StationStatus> stations;
    QString program;                 // NC program of the pallet in the machine
    QDateTime programSince;
    QDateTime lastStopTime;
    QString lastStopCause;
    std::optional<bool> linkConnected;
    QDateTime updated;
    QString problem;                 // why the status may be incomplete (a failed read)
};

// The texts of the mode and of the machine state picture (Maskiner Status).
QString ModeText(int mode);
QString MachinePictureText(int machineState);

// The JSON of /api/cell (and of a plant tile).
QJsonObject ToJson(const CellStatus &status);
QJsonObject ToJson(const StationStatus &station);

// A date-time as the API writes it ("2026-03-02T10:15:00", local time); null when invalid.
QJsonValue JsonTime(const QDateTime &time);

} // namespace zelt
