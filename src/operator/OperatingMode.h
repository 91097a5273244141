#pragma once
// OperatingMode: the supervisor's operating mode: its one owner, stored in Maskiner.Modus.
#include <QObject>
#include <QString>
#include <QStringList>

class QWidget;

namespace zelt {

class Command;

// The supervisor's operating modes, by their value.
enum SupervisorMode : int {
    ModeManual = 0,
    ModeAutomatic = 1,
    ModeManualToAutomatic = 2,
    ModeAutomaticToManual = 3,
};

// The texts of the four operating modes, indexed by mode.
const QStringList &SupervisorModeTexts();

// The statement that stores a mode change and asks for fresh tool data.
QString StoreModeSql(int machine, int mode);

// Asks whether automatic running may be chosen while the pallet in the machine is not
// ready for machining (the sequencer may drive it out). True on Yes.
bool ConfirmAutomaticWithPalletNotReady(QWidget *owner = nullptr);

// The machine number the mode holds until the start-up sets the real one; no database
// row is changed while it holds this value.
inline constexpr int MachineNotSet = 1468;

// The supervisor's operating mode: the one value that says whether the cell runs on its
// own. It stores every change in Maskiner.Modus and announces it; the machine status
// window and the control frame show it and ask it for changes.
class OperatingMode : public QObject
{
    Q_OBJECT

public:
    explicit OperatingMode(QObject *parent = nullptr);

    SupervisorMode Mode() const { return m_mode; }
    QString Text() const;
    // Automatic running: "Automatisk kjøring" or "Automatisk -> Manuell", and with the
    // change also "Manuell -> Automatisk".
    bool IsAutomaticMode(bool includeChange) const;

    int MachineNumber() const { return m_machine; }
    void SetMachineNumber(int machine) { m_machine = machine; }
    // The command the mode statements go through; without one, the database module's.
    void SetCommand(Command *command) { m_command = command; }

    // Whether a choice of automatic running may go on without asking about the pallet in
    // the machine (it is being machined unmanned).
    bool NoQuestion() const { return m_noQuestion; }
    void SetNoQuestion(bool noQuestion) { m_noQuestion = noQuestion; }

    // The operator's choice: stored even when the mode stays as it was.
    void Choose(SupervisorMode mode);
    // Ends a change in progress: "Manuell -> Automatisk" becomes automatic running,
    // "Automatisk -> Manuell" manual running.
    void FinishModeChange(bool toAutomatic);
    // From manual running only.
    void SwitchToAutomatic();
    // From any mode but manual.
    void SwitchToManual();

signals:
    // Every stored change, after it was stored.
    void ModeChanged(zelt::SupervisorMode mode);
    // A line for the automation form's status log.
    void StatusLogLine(const QString &line);

private:
    void Store(SupervisorMode mode);
    Command *StatementCommand() const;

    SupervisorMode m_mode = ModeManual;
    int m_machine = MachineNotSet;
    Command *m_command = nullptr;
    bool m_noQuestion = false;
};

} // namespace zelt
