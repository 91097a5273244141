// The tool needs window's magazine read through the automation form's tool data request,
// against a real cncsim, on each database engine.

#include "AutomationFixture.h"

#include "CellSchema.h"
#include "CellAutomation.h"
#include "CimbusU4.h"
#include "MachineAutomation.h"
#include "MachineLink.h"
#include "DBUtil.h"
#include "SupvMask.h"
#include "Telegram.h"
#include "ToolDataLink.h"
#include "ZeltMag.h"

#include <QPushButton>

namespace zelt {
namespace {

using Job = MachineLink::Job;
// The machine passed to SetMachine and the MaskNo every MaskinTools query filters on, so rows
// belonging to any other machine never count.
constexpr int MachineNumber = 5266;

class ToolMagReadTest : public test::AutomationTest
{
protected:
    // Points the Tools settings at this engine's test database and creates the Tools schema there.
    // It returns early after a fatal failure in the base SetUp, so no schema work runs on a broken
    // fixture.
    void SetUp() override
    {
        AutomationTest::SetUp();
        if (HasFatalFailure())
            return;
        SetSetting("Tools", "Kilde", "CONNECTIONBUILDER");
        SetSetting("Tools", "DataBase", test::TestConnectionString(Engine(), Folder()));
        QString error;
        ASSERT_TRUE(CreateSchema(Db().InternBase, SchemaKind::Tools, &error)) << error.toStdString();
    }

    // Two usable tools, one disabled at the control ($TC_TP8 bit value 4) and one with
    // no life left.
    QByteArray SimState() const override
    {
        return AutomationTest::SimState()
               + "tool 1 101 duplo 1 count 50 time 120 state 2\n"
                 "tool 2 102 duplo 1 count 7 time 0 state 2\n"
                 "tool 3 103 duplo 1 count 9 time 30 state 6\n"
                 "tool 4 104 duplo 1 count 0 time 0 state 2\n";
    }

    // Adds up Vekslinger over every duplo row of one tool number on this machine. The test expects
    // 0 for a tool that has no row left.
    int Stock(int tno)
    {
        return SelectInt(QStringLiteral("Select Sum(Vekslinger) From MaskinTools Where MaskNo = %1 And TNo = %2")
                             .arg(MachineNumber)
                             .arg(tno));
    }
};

TEST_P(ToolMagReadTest, LesMagasinRebuildsTheInventoryFromTheControl)
{
    // Tool 999 is one the simulated control never reports, so the read must remove this stale row.
    Run(QStringLiteral("Insert Into MaskinTools (MaskNo, TNo, DuploNo, Vekslinger, Tid) Values (%1, 999, 1, 4, 0)")
            .arg(MachineNumber));
    AutoFormToolData toolData(Machine());
    TToolMagForm window;
    window.SetDatabase(&Db());
    window.SetToolDataSource(&toolData);
    window.SetMachine(MachineNumber, MachineNumber, 1);
    window.show();
    // Clicks the button by its object name, so the read starts through the same signal an
    // operator's click would send.
    window.findChild<QPushButton *>(QStringLiteral("LesMagasin"))->click();

    EXPECT_EQ(m_operator.Count(), 0) << m_operator.Last().caption.toStdString() << ": "
                                     << m_operator.Last().text.toStdString();
    EXPECT_TRUE(Logged("Verktøydata lastes fra styringen"));
    // Of the five rows in play, only tools 101 and 102 remain. The control's disabled tool, the
    // tool with no life and the stale row 999 are all gone.
    EXPECT_EQ(SelectInt(QStringLiteral("Select Count(*) From MaskinTools Where MaskNo = %1").arg(MachineNumber)), 2);
    EXPECT_EQ(Stock(101), 50);
    EXPECT_EQ(Stock(102), 7);
    EXPECT_EQ(Stock(999), 0);
    // Once the read is done, the link's tool data job is inactive again and the form no longer
    // reports a read in progress.
    EXPECT_EQ(Link().JobState(Job::ToolData), JobInactive);
    EXPECT_FALSE(window.MagazineReadRunning());
}

TEST_P(ToolMagReadTest, AControlThatStaysSilentEndsTheReadAfterItsTimeOut)
{
    // The sim stops answering T_DATA_M, so the read can end only through its time-out.
    Sim(QStringLiteral("silence T_DATA_M"));
    AutoFormToolData toolData(Machine());
    TToolMagForm window;
    window.SetDatabase(&Db());
    window.SetToolDataSource(&toolData);
    window.SetMachine(MachineNumber, MachineNumber, 1);
    window.show();
    const QDateTime start = m_clock.Now();
    window.LesMagasinClick();
    // LesMagasinClick is expected to return only after the read has ended, so the fixture clock
    // must have moved on by at least the form's time-out.
    EXPECT_GE(start.msecsTo(m_clock.Now()), TToolMagForm::MagazineReadTimeoutMs);
    EXPECT_TRUE(m_operator.WasShown("Lese magasin", "Kan ikke lese magasin, status = 1"));
    EXPECT_EQ(Link().JobState(Job::ToolData), JobInactive);
}

// Runs every test of this fixture once per database engine.
ZELT_INSTANTIATE_ENGINES(ToolMagReadTest);

} // namespace
} // namespace zelt
