#pragma once

#include "CncSimProcess.h"
#include "FakeClock.h"
#include "ScriptedOperator.h"
#include "TestDatabase.h"

#include <QStringList>

#include <functional>
#include <memory>
#include <ostream>

// Readable texts in failure messages.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace zelt {
class CellAutomation;
class MachineAutomation;
class MachineLink;
class OperatingMode;
class StatusWindowSupervision;
class TMaskinStatusForm;
class TTornellAutoForm;
}

namespace zelt::test {

// The automation engines (link, machine automation, cell automation) and their window on
// a fresh cell database of each engine, connected to a real cncsim over loopback, with a
// machine status window of its own as their supervision, time on a fake clock and the
// operator's answers scripted.
class AutomationTest : public CellDatabaseTest
{
protected:
    AutomationTest();
    ~AutomationTest() override;

    void SetUp() override;
    void TearDown() override;

    // The simulator's state file; the default is a cell with pallet 5 at the mounting
    // station, the pallet programs and a main program.
    virtual QByteArray SimState() const;
    // [Program] Hendelsesstyrt of the engines: the tests of the engines below the
    // sequencer drive its tick themselves and keep it from stepping on their telegrams.
    virtual bool EventDriven() const { return false; }

    // Replaces the engines and the window by new ones (which read the settings again) and
    // opens the link.
    void NewEngines();
    MachineLink &Link() { return *m_link; }
    MachineAutomation &Machine() { return *m_machine; }
    CellAutomation &Cell() { return *m_cell; }
    TTornellAutoForm &Form() { return *m_form; }
    TMaskinStatusForm &Status() { return *m_status; }
    OperatingMode &Mode() { return *m_mode; }

    // A control command of the simulator and its answer.
    QString Sim(const QString &command);
    bool WaitFor(const std::function<bool()> &done, int timeoutMs = 60000);

    // The log lines without their time of day.
    QStringList Texts() const;
    bool Logged(const QString &text) const { return Texts().contains(text); }
    qsizetype CountLogged(const QString &text) const { return Texts().count(text); }
    bool WaitLogged(const QString &text);
    // True when the texts appear in this order (other lines may come between them).
    ::testing::AssertionResult InOrder(const QStringList &expected) const;
    // The log lines added after the given count of lines.
    QStringList TextsFrom(qsizetype lines) const { return Texts().mid(lines); }
    qsizetype LineCount() const;

    // Waits until the simulator is at rest: no transport or cycle running.
    void SettleSimulator();
    int SelectInt(const QString &sql);

    FakeClock m_clock;
    ScriptedOperator m_operator;
    CncSimProcess m_sim;
    QStringList m_simAnswers;

private:
    std::unique_ptr<OperatingMode> m_mode;
    std::unique_ptr<TMaskinStatusForm> m_status;
    std::unique_ptr<StatusWindowSupervision> m_supervision;
    std::unique_ptr<MachineLink> m_link;
    std::unique_ptr<MachineAutomation> m_machine;
    std::unique_ptr<CellAutomation> m_cell;
    std::unique_ptr<TTornellAutoForm> m_form;
};

// A text argument that carries nothing, as the log shows it.
QString Nul();

} // namespace zelt::test
