#pragma once

#include "CellAutomation.h"

namespace zelt {

class TMaskinForm;

// The cell as the main window sees it, over the machine communication window alone:
// the log, the window and the time of the last telegram are real; the pallet system
// answers nothing, so the window shows the database's cell and offers no moves.
class MaskinFormCell : public CellAutomation
{
public:
    explicit MaskinFormCell(TMaskinForm &form) : m_form(form) {}

    void ShowWindow() override;
    void Start(TZeltCtrlFrame *frame) override;
    void SetMachineStation(int station) override;
    void SetCellNotification(CellNotification) override {}
    void SetLogSink(std::function<void(const QString &)>) override {}
    void SetWarningSink(std::function<void(const QStringList &, bool)>) override {}

    bool PalletsSynchronized() const override { return m_synchronized; }
    void SetPalletsSynchronized(bool synchronized) override { m_synchronized = synchronized; }
    int MachineStatusValue() const override { return 2; }
    int MachineState() const override { return 0; }
    int BalluffLevel() const override { return 0; }
    QDateTime LastTelegramTime() const override;
    void AddLogLine(const QString &text) override;
    void ShowHeadingAlarm(bool, const QString &text) override;
    void ReportOperatingMessage(bool stop, const QString &text) override;

    StationReading ReadStationData(int) override { return {}; }
    void OppdaterPaletterClick() override {}
    void StartTransport(int, int, int) override {}
    bool TransportInProgress() const override { return false; }
    MoveOutcome ManualPalletMove(int, int, int) override;
    ReportedPallets Reported() const override { return {}; }
    bool IsMachiningWithFreeSystem() const override { return false; }

    bool RequestToolData() override { return false; }
    int ToolDataState() const override { return 0; }
    void SetToolDataState(int) override {}
    QString ToolDataFile() const override { return {}; }
    bool JobTimedOut(int) const override { return false; }

private:
    TMaskinForm &m_form;
    bool m_synchronized = false;
};

} // namespace zelt
