#pragma once
// SupvMask: the machine status window TMaskinStatusForm: the mode, the cell's messages and stops.
#include "OperatingMessageLog.h"
#include "OperatingMode.h"

#include <QDateTime>
#include <QDialog>
#include <QStringList>

#include <functional>

class QComboBox;
class QListWidget;
class QPushButton;

namespace zelt {

class Command;
class Query;
class TMailForm;

// The machine status window: shows the supervisor's operating mode and forwards the
// operator's choice of it, and shows the operating messages of the cell, which it keeps
// through its OperatingMessageLog (an error in automatic running stops it).
class TMaskinStatusForm : public QDialog
{
    Q_OBJECT

public:
    using StopCauseRegistration = OperatingMessageLog::StopCauseRegistration;

    explicit TMaskinStatusForm(OperatingMode &mode, QWidget *parent = nullptr);
    ~TMaskinStatusForm() override;

    // The machine the messages are filed for: the operating mode's.
    int MachineNumber() const { return m_mode.MachineNumber(); }
    int SpindleStation() const { return m_spindleStation; }
    void SetSpindleStation(int station) { m_spindleStation = station; }

    // What the main window hands over: the command of the message statements and the
    // pallet query.
    void SetCommand(Command *command) { m_operatingMessages.SetCommand(command); }
    void SetPalletQuery(Query *query) { m_palletQuery = query; }

    // Where an error in automatic running goes: the alarm sender and the stop-cause
    // registration, handed over at start-up.
    void SetMailForm(TMailForm *mailForm);
    void SetStopCauseRegistration(StopCauseRegistration registration)
    {
        m_operatingMessages.SetStopCauseRegistration(std::move(registration));
    }

    void AddOperatingMessage(bool error, const QString &text) { m_operatingMessages.Add(error, text); }
    // Automatic running ended because the system ends the supervisor (an end signal at
    // the time given): the operating message and the stop's record with the cause
    // SystemStopCause, asking nobody and alarming nobody. The mode is left to the caller.
    void RecordSystemStop(const QString &text, const QDateTime &at) { m_operatingMessages.RecordSystemStop(text, at); }
    // An alarm to the operators with this subject through the alarm sender; what became
    // of it goes to the status log.
    void SendAlarm(const QString &subject) { m_operatingMessages.SendAlarm(subject); }

    // Chooses a mode in the mode box, as the operator does.
    void ChooseMode(int mode);

    QStringList OperatingMessages() const;

signals:
    // A line for the automation form's status log: what became of an alarm, a stop record
    // that could not be written.
    void StatusLogLine(const QString &line);
    // The program of the pallet in the machine, for the file viewer.
    void FileViewRequested(const QString &title, const QString &text);
    // The test program transfer of the service windows.
    void TestProgramRequested();

private:
    void ShowMode(SupervisorMode mode);
    void VisFilClick();
    void TestFilClick();

    OperatingMode &m_mode;
    OperatingMessageLog m_operatingMessages;
    QComboBox *m_modus = nullptr;
    QListWidget *m_messages = nullptr;
    QPushButton *m_visFil = nullptr;
    QPushButton *m_testFil = nullptr;
    int m_spindleStation = 10;
    Query *m_palletQuery = nullptr;
};

} // namespace zelt
