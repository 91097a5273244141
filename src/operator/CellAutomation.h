#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>

namespace zelt {

class TZeltCtrlFrame;

// What the control reported for one station when asked.
struct StationReading
{
    bool ok = false;
    int pallet = 0;
    int fixture = 0;
    int individual = 0;
};

// The pallets the control last reported at the spindle, the mounting station and the
// buffer (0: empty), with the flags that those places are empty.
struct ReportedPallets
{
    int machine = 0;
    int mounting = 0;
    int buffer = 0;
    bool machineEmpty = false;
    bool mountingEmpty = false;
    bool bufferEmpty = false;
};

// The outcome of a pallet move ordered by the operator.
struct MoveOutcome
{
    bool ok = false;
    QString refusal;
};

// The three flags of the cell notification: pallets changed, machine status changed,
// and a third the window does not use.
using CellNotification = std::function<void(bool palletsChanged, bool machineStatusChanged, bool other)>;

// What the main window asks of the automation form: the machine state, the pallet
// positions and moves, the station reads and the tool data fetch. The window depends
// on this and nothing more, so that it starts over any form that offers it.
class CellAutomation
{
public:
    virtual ~CellAutomation() = default;

    // The communication window itself, which "Cimbus" shows.
    virtual void ShowWindow() = 0;
    // Hands over the control frame and runs the form's show handler.
    virtual void Start(TZeltCtrlFrame *frame) = 0;
    virtual void SetMachineStation(int station) = 0;
    virtual void SetCellNotification(CellNotification notification) = 0;
    // Where the form's status log lines go as they are written.
    virtual void SetLogSink(std::function<void(const QString &)> sink) = 0;
    // Where the cell warning list goes whenever it is rebuilt: its lines and whether it
    // is shown.
    virtual void SetWarningSink(std::function<void(const QStringList &, bool)> sink) = 0;

    virtual bool PalletsSynchronized() const = 0;
    virtual void SetPalletsSynchronized(bool synchronized) = 0;
    virtual int MachineStatusValue() const = 0;
    virtual int MachineState() const = 0;
    virtual int BalluffLevel() const = 0;
    virtual QDateTime LastTelegramTime() const = 0;
    virtual void AddLogLine(const QString &text) = 0;
    virtual void ShowHeadingAlarm(bool on, const QString &text) = 0;
    virtual void ReportOperatingMessage(bool stop, const QString &text) = 0;

    // Station index 1 to 4 (4 the changer); waits at most five seconds.
    virtual StationReading ReadStationData(int index) = 0;
    virtual void OppdaterPaletterClick() = 0;
    virtual void StartTransport(int pallet, int fromStation, int toStation) = 0;
    virtual bool TransportInProgress() const = 0;
    virtual MoveOutcome ManualPalletMove(int pallet, int fromStation, int toStation) = 0;
    virtual ReportedPallets Reported() const = 0;
    virtual bool IsMachiningWithFreeSystem() const = 0;

    virtual bool RequestToolData() = 0;
    // Job state of the tool data request (JobInactive .. JobDone).
    virtual int ToolDataState() const = 0;
    virtual void SetToolDataState(int state) = 0;
    virtual QString ToolDataFile() const = 0;
    virtual bool JobTimedOut(int seconds) const = 0;
};

} // namespace zelt
