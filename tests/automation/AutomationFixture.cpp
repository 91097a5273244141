/*
 * Sets up and tears down the automation fixture: a cell database, a cncsim process started from a
 * state text, the settings the engines read, and the chain of link, machine automation, cell
 * automation and window, with a status window serving as the supervision. SetUp writes the
 * settings before NewEngines because the engines read them when they are built. TearDown destroys
 * dependents before the objects they refer to, and stops the simulator last. Sim sends a control
 * command and takes the next answer collected from the SimAnswer signal, while WaitFor and the log
 * helpers poll on the application clock.
 */
#include "AutomationFixture.h"

#include "CIMBUS_TLB.h"
#include "CellAutomation.h"
#include "CimbusU4.h"
#include "Common.h"
#include "DBUtil.h"
#include "MachineAutomation.h"
#include "MachineLink.h"
#include "LogTexts.h"
#include "PalettNr.h"
#include "StatusWindowSupervision.h"
#include "SupvMask.h"
#include "TempKat.h"
#include "Telegram.h"
#include "Util.h"

#include <QDir>

#include <array>

namespace zelt::test {

QString Nul()
{
    return EncodeControlNames(NulText());
}

AutomationTest::AutomationTest() = default;
AutomationTest::~AutomationTest() = default;

// Each file entry writes its content's line breaks as a literal \n, so the whole file stays on one
// line of the state.
QByteArray AutomationTest::SimState() const
{
    return QByteArrayLiteral("machine M5266\n"
                             "mode 101\n"
                             "cycle-ms 300\n"
                             "transport-ms 200\n"
                             "folder \\MPF.DIR\n"
                             "file \\WKS.DIR\\PALETT.WPD\\PALETTINN.MPF = M30\\n\n"
                             "file \\WKS.DIR\\PALETT.WPD\\PALETTUT.MPF = M30\\n\n"
                             "file \\MPF.DIR\\MAIN.MPF = G0 X0\\nM30\\n\n"
                             "pallet 5 at mounting fixture 12 individual 3\n");
}

void AutomationTest::SetUp()
{
    CellDatabaseTest::SetUp();
    if (HasFatalFailure())
        return;
    // The temp folder has to exist before the TempKatalog setting and SetTempFolder point at it.
    const QString temp = Folder() + QStringLiteral("/temp/");
    ASSERT_TRUE(QDir().mkpath(temp));
    QString error;
    // The port is known only once the simulator has started, so the settings that carry
    // MachinePort come after this call.
    ASSERT_TRUE(m_sim.Start(QStringLiteral(CNCSIM_PATH), Folder(), SimState(), error)) << error.toStdString();
    const QList<std::array<QString, 3>> values = {
        {"Program", "MaskNo", "5266"},
        {"Program", "WorkCenter", "4712"},
        {"Program", "Hendelsesstyrt", EventDriven() ? "1" : "0"},
        {"Cimbus", "HostID", "ZELT1"},
        {"Cimbus", "MachineID", "M5266"},
        {"Cimbus", "MachineIP", "127.0.0.1"},
        {"Cimbus", "MachinePort", QString::number(m_sim.Port())},
        {"Cimbus", "CimbusKatalog", "\\MPF.DIR\\"},
        {"Cimbus", "TempKatalog", temp},
        {"Logging", "SisteDato", DateTimeText(m_clock.Now())},
    };
    for (const auto &value : values)
        SetSetting(value[0], value[1], value[2]);
    SetTestMode(false);
    SetTempFolder(temp);
    // Default pallet number settings here and in TearDown keep one test's changes from reaching
    // the next.
    SetPalletNumberSettings(PalletNumberSettings());
    // Short real slices keep waits on the fake clock quick.
    m_clock.SetRealSliceMs(10);
    m_mode = std::make_unique<OperatingMode>();
    m_status = std::make_unique<TMaskinStatusForm>(*m_mode);
    m_supervision = std::make_unique<StatusWindowSupervision>(*m_status);
    NewEngines();
    // The tests need a connected CNC, so SetUp fails here rather than letting them start
    // unconnected.
    ASSERT_TRUE(m_link->CNC()->Connected());
    SettleSimulator();
}

void AutomationTest::TearDown()
{
    // Each engine holds a reference to the one it was built on, so the dependents go first: the
    // form, cell, machine, link, then the supervision, status and mode.
    m_form.reset();
    m_cell.reset();
    m_machine.reset();
    m_link.reset();
    m_supervision.reset();
    m_status.reset();
    m_mode.reset();
    // The simulator stops only after the link that talks to it is gone.
    m_sim.Stop();
    SetPalletNumberSettings(PalletNumberSettings());
    CellDatabaseTest::TearDown();
}

void AutomationTest::NewEngines()
{
    // The old chain is destroyed, dependents first, before the new one is built on the shared mode
    // and supervision.
    m_form.reset();
    m_cell.reset();
    m_machine.reset();
    m_link.reset();
    m_link = std::make_unique<MachineLink>();
    m_machine = std::make_unique<MachineAutomation>(*m_link);
    m_cell = std::make_unique<CellAutomation>(*m_machine);
    m_form = std::make_unique<TTornellAutoForm>(*m_cell);
    m_machine->SetOperatingMode(m_mode.get());
    m_cell->SetOperatingMode(m_mode.get());
    m_machine->SetSupervision(m_supervision.get());
    // Answers are appended in arrival order, which is what Sim reads.
    QObject::connect(m_link->CNC(), &TMachine::SimAnswer, [this](const QString &text) { m_simAnswers.append(text); });
    // The opening waits for the link on the application clock: longer real slices give a
    // busy machine time to connect before the synchronisation is sent.
    m_clock.SetRealSliceMs(100);
    m_link->Open();
    m_clock.SetRealSliceMs(10);
}

QString AutomationTest::Sim(const QString &command)
{
    // The size before sending marks where the answer will land; with 2 answers already held, Sim
    // returns entry 2.
    const qsizetype before = m_simAnswers.size();
    EXPECT_EQ(m_link->CNC()->SendSimCommand(command), 0);
    EXPECT_TRUE(WaitFor([&] { return m_simAnswers.size() > before; })) << command.toStdString();
    return m_simAnswers.value(before);
}

bool AutomationTest::WaitFor(const std::function<bool()> &done, int timeoutMs)
{
    return AppClock().WaitFor(done, timeoutMs, 100);
}

QStringList AutomationTest::Texts() const
{
    return LogTexts(m_link->LogLines());
}

qsizetype AutomationTest::LineCount() const
{
    return m_link->LogLines().size();
}

bool AutomationTest::WaitLogged(const QString &text)
{
    return WaitFor([&] { return Logged(text); });
}

::testing::AssertionResult AutomationTest::InOrder(const QStringList &expected) const
{
    return test::InOrder(Texts(), expected);
}

int AutomationTest::SelectInt(const QString &sql)
{
    return Db().SelectInt(sql);
}

void AutomationTest::SettleSimulator()
{
    // The greeting's machine status, PSTATUS and PALPOS have arrived once the positions
    // are logged.
    WaitFor([&] { return !Texts().filter(QStringLiteral("Palettposisjoner mottatt fra maskin: ")).isEmpty(); });
}

} // namespace zelt::test
