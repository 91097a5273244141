#pragma once
// HeadlessCell: the supervisor without windows: the engine root with its supervision, its log on standard output, the start-up and automatic running.
#include "AlarmSender.h"
#include "CellStart.h"
#include "OperatingMode.h"
#include "Supervision.h"

#include <QObject>

#include <memory>

namespace zelt {

class CellEngine;
class Command;
class OperatingMessageLog;
class UnattendedOperator;

// The supervisor without a window: the engine root on a QCoreApplication and the
// supervision the machine status window and the control frame give the windowed one:
// the operating messages kept (an error in automatic running stops it, alarms the
// operators and asks for the stop's cause through the operator seam), the periods of the
// machine state log following the mode. The communication log goes to its file and to
// standard output, with the operating messages and the important messages. Every prompt
// is answered by the operator seam in force: the unattended operator.
class HeadlessCell : public QObject, public Supervision
{
    Q_OBJECT

public:
    // Creates the engine root (which connects the cell database); the answers of the
    // unattended operator go to the communication log.
    explicit HeadlessCell(UnattendedOperator *unattended = nullptr);
    ~HeadlessCell() override;

    CellEngine &Engine() const { return *m_engine; }
    const QStringList &OperatingMessages() const;

    // The start-up of the main window's create and show handlers without the window: the
    // pending moves voided, the settings checked, the cell opened and its pallets lined up
    // with the control; with automatic set, automatic running once they agree.
    void Start(bool automatic);
    // The system ends the supervisor (an end signal, by its name, at its time).
    void EndBySystem(const QString &signalName, const QDateTime &at);

    void AddOperatingMessage(bool error, const QString &text) override;
    void StartRunningPeriod(const QString &detail) override;
    void SendAlarm(const QString &text) override;
    void RecordSystemStop(const QString &text, const QDateTime &at) override;

private:
    void ChooseAutomatic();
    // A mode the engine set starts a period of the machine state log, as the control
    // frame records it in the windowed supervisor.
    void FollowMode(SupervisorMode mode);
    void Print(const QString &line) const;

    std::unique_ptr<CellEngine> m_engine;
    CellSettings m_cell;
    std::unique_ptr<Command> m_command;
    std::unique_ptr<OperatingMessageLog> m_messages;
    AlarmSettings m_alarmSettings;
    // The mode the last period was recorded for; none is recorded once the system ends
    // the supervisor, whose end closes the periods at its time.
    SupervisorMode m_recordedMode = ModeManual;
    bool m_followsMode = true;
    // The unattended operator prints its prompts itself.
    bool m_relayingPrompt = false;
};

} // namespace zelt
