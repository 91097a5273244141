#pragma once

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
class SqlDialect;
class TMailForm;

// The supervisor's operating modes, by their value.
enum SupervisorMode : int {
    ModeManual = 0,
    ModeAutomatic = 1,
    ModeManualToAutomatic = 2,
    ModeAutomaticToManual = 3,
};

// The texts of the four operating modes, indexed by mode.
const QStringList &SupervisorModeTexts();

// The statement that files one operating message (its first 75 characters).
QString OperatingMessageInsertSql(const SqlDialect &dialect, int machine, const QDateTime &time, bool error,
                                  const QString &text);

// The statement that stores a mode change and asks for fresh tool data.
QString StoreModeSql(int machine, int mode);

// The machine number the window holds until the main window sets the real one; no
// database row is changed while it holds this value.
inline constexpr int MachineNotSet = 1468;

// The machine status window: holds the supervisor's operating mode, collects the
// operating messages of the cell, and turns an error in automatic running into a stop
// (manual mode, alarm, stop-cause registration).
class TMaskinStatusForm : public QDialog
{
    Q_OBJECT

public:
    using StopCauseRegistration = std::function<void(int machine, const QString &message, const QDateTime &stopTime)>;

    explicit TMaskinStatusForm(QWidget *parent = nullptr);
    ~TMaskinStatusForm() override;

    int Mode() const;
    QString ModeText() const;
    int MachineNumber() const { return m_machine; }
    void SetMachineNumber(int machine) { m_machine = machine; }
    int SpindleStation() const { return m_spindleStation; }
    void SetSpindleStation(int station) { m_spindleStation = station; }
    bool NoQuestion() const { return m_noQuestion; }
    void SetNoQuestion(bool noQuestion) { m_noQuestion = noQuestion; }

    // What the main window hands over: the command of mode and message statements and
    // the pallet query.
    void SetCommand(Command *command) { m_command = command; }
    void SetPalletQuery(Query *query) { m_palletQuery = query; }

    // Where an error in automatic running goes: the alarm sender and the stop-cause
    // registration, handed over at start-up.
    void SetMailForm(TMailForm *mailForm) { m_mailForm = mailForm; }
    void SetStopCauseRegistration(StopCauseRegistration registration) { m_stopCause = std::move(registration); }

    bool IsAutomaticMode(bool includeChange) const;
    void FinishModeChange(bool toAutomatic);
    void SwitchToAutomatic();
    void SwitchToManual();
    void AddOperatingMessage(bool error, const QString &text);
    void StoreMode();

    // Sets the mode and runs the mode box change handler, as an operator choice does.
    void ChooseMode(int mode);

    QStringList OperatingMessages() const;

signals:
    // A line for the automation form's status log.
    void StatusLogLine(const QString &line);
    // The program of the pallet in the machine, for the file viewer.
    void FileViewRequested(const QString &title, const QString &text);
    // The test program transfer of the service windows.
    void TestProgramRequested();

private:
    void ModusChange();
    void VisFilClick();
    void TestFilClick();
    void SetModeSilently(int mode);
    void InsertOperatingMessage(bool error, const QString &text);
    Command *StatementCommand() const;

    QComboBox *m_modus = nullptr;
    QListWidget *m_messages = nullptr;
    QPushButton *m_visFil = nullptr;
    QPushButton *m_testFil = nullptr;
    int m_machine = MachineNotSet;
    int m_spindleStation = 10;
    Command *m_command = nullptr;
    Query *m_palletQuery = nullptr;
    bool m_noQuestion = false;
    TMailForm *m_mailForm = nullptr;
    StopCauseRegistration m_stopCause;
};

} // namespace zelt
