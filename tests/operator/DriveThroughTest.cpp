// One pallet driven through the simulated cell as the operator sees it: registered at
// the mounting station through SAP, carried into the machine, machined, put out
// finished and moved back to the mounting station by hand; at each step the cell
// picture shows the state the pallet is in, and the pallet never vanishes from it.
// Real cncsim and sapsim; the sequencer's ticks on the fake clock.
#include "CellTestbed.h"
#include "SapTestSupport.h"

#include "CellPicture.h"
#include "CellAutomation.h"
#include "CellEngine.h"
#include "MachineAutomation.h"
#include "Clock.h"
#include "OperatingMode.h"
#include "Oppstart.h"
#include "PalettNr.h"
#include "Sequencer.h"
#include "SupvMask.h"
#include "TestDatabase.h"
#include "TornellU.h"
#include "ZeltCtrl.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>

#include <gtest/gtest.h>

namespace zelt::test {
namespace {

// Pallet 1 stands at the mounting station with the fixture of order 1000003 side 1
// (barcode 00032346) on its chip, as in the cell of scripts/run.
const QString Cell = QStringLiteral(
    "machine M5266\n"
    "mode 101\n"
    "transport-ms 200\n"
    "cycle-ms 1500\n"
    "folder \\MPF.DIR\n"
    "file \\WKS.DIR\\PALETT.WPD\\PALETTINN.MPF = ; pallet in\\nM30\\n\n"
    "file \\WKS.DIR\\PALETT.WPD\\PALETTUT.MPF = ; pallet out\\nM30\\n\n"
    "pallet 1 at mounting fixture 31 individual 1\n");

class DriveThroughTest : public ::testing::TestWithParam<SqlEngine>
{
protected:
    void SetUp() override
    {
        CellTestbed::Options options;
        options.simState = Cell;
        m_bed = std::make_unique<CellTestbed>(GetParam(), options);
        qputenv("BRYA_ROOT", QFile::encodeName(m_bed->Folder()));
        SapSim &sap = SapSim::Instance();
        ASSERT_GT(sap.Port(), 0) << "sapsim did not start";
        sap.SetFaults(QString());
        m_bed->SetSetting(QStringLiteral("SAP"), QStringLiteral("Host"), QStringLiteral("127.0.0.1:%1").arg(sap.Port()));
        m_bed->SetSetting(QStringLiteral("Program"), QStringLiteral("SoapConnectTimeout"), QStringLiteral("3000"));
        m_bed->SetSetting(QStringLiteral("Program"), QStringLiteral("SoapTimeout"), QStringLiteral("5000"));
        // The test ticks the sequencer itself and looks at the picture at each step.
        m_bed->SetSetting(QStringLiteral("Program"), QStringLiteral("Hendelsesstyrt"), QStringLiteral("0"));
        m_bed->SetSetting(QStringLiteral("Program"), QStringLiteral("ProgramBibliotek"),
                          m_bed->Folder() + QStringLiteral("/library/M"));
        m_bed->AddCellRows();
        // The operator has read the pallet's marks at the mounting station: the pallet,
        // its DockLock and support, and the fixture F31+1.
        m_bed->Run(QStringLiteral("Insert Into Palett (Palett, BufferNaa, BufferTil, Fikstur, Individ, Status, MaskNo, "
                                  "PalettID, DockLock, Support) Values (1, 2, 2, 31, 1, 0, 7, 101, 101, 101)"));
        m_bed->Show();
        ASSERT_TRUE(Auto().Machine().PalletsSynchronized());
        m_bed->Op().Clear();
    }

    void TearDown() override
    {
        m_bed.reset();
        qunsetenv("BRYA_ROOT");
    }

    TTornellForm &Main() { return m_bed->Windows().Main(); }
    CellAutomation &Auto() { return m_bed->Windows().Engine().Cell(); }
    CellPicture &Picture() { return *Main().Picture(); }

    // The station the picture shows pallet 1 at (0 when at none) and its state there.
    std::pair<int, int> Shown()
    {
        Main().RedrawCell();
        for (int tag = 1; tag <= 4; ++tag) {
            if (Picture().PalletNumber(tag)->isVisible() && Picture().PalletNumber(tag)->text() == QStringLiteral("1"))
                return {tag, Picture().Station(tag)->ShownState()};
        }
        return {0, 0};
    }

    // Ticks the sequencer until it reaches the step; the pallet must stay in the picture
    // all the way.
    bool TickUntil(int step)
    {
        for (int tick = 0; tick < 80; ++tick) {
            Auto().SteppTimerTimer();
            AppClock().WaitFor([] { return false; }, 2500, 100);
            EXPECT_NE(Shown().first, 0) << "pallet 1 vanished from the picture at step " << Auto().Step();
            if (Auto().Step() == step)
                return true;
        }
        return false;
    }

    void Transfer(const QString &barcode)
    {
        TZeltCtrlFrame *frame = Main().ControlFrame();
        auto *choices = frame->findChild<QComboBox *>(QStringLiteral("ValgBoks"));
        ASSERT_NE(choices, nullptr);
        const int index = choices->findText(QStringLiteral("Del på monteringsstasjon klar for maskinering"));
        ASSERT_GE(index, 0);
        choices->setCurrentIndex(index);
        frame->findChild<QLineEdit *>(QStringLiteral("Strekkode"))->setText(barcode);
        QTest::mouseClick(frame->findChild<QPushButton *>(QStringLiteral("Overfor")), Qt::LeftButton);
    }

    std::unique_ptr<CellTestbed> m_bed;
};

TEST_P(DriveThroughTest, ThePictureFollowsAPalletThroughTheCell)
{
    using Place = std::pair<int, int>;
    EXPECT_EQ(Shown(), Place(2, DisplayFixtureOnly));

    Transfer(QStringLiteral("00032346"));
    EXPECT_EQ(m_bed->Text(QStringLiteral("Select Ordre From Palett Where Palett = 1")), QStringLiteral("1000003"))
        << (m_bed->Op().Count() ? m_bed->Op().Last().text.toStdString() : std::string());
    EXPECT_EQ(Shown(), Place(2, DisplayPartReady)) << "ready";

    m_bed->Windows().StatusWindow().ChooseMode(ModeAutomatic);
    ASSERT_TRUE(m_bed->Windows().Mode().IsAutomaticMode(false));
    ASSERT_TRUE(TickUntil(StepProgramFolder));
    EXPECT_EQ(Shown(), Place(1, DisplayPartReady)) << "in the machine";

    ASSERT_TRUE(TickUntil(StepMachining));
    EXPECT_EQ(Shown(), Place(1, DisplayMachiningStarted)) << "machining";
    EXPECT_TRUE(Picture().MachineOrder().start->isVisible()) << "the start and estimated stop show";
    EXPECT_EQ(Picture().MachineOrder().ordre->toolTip(), QStringLiteral("1000003"));
    EXPECT_EQ(m_bed->Int(QStringLiteral("Select Fikstur From Palett Where Palett = 1")), 31) << "the fixture rides along";

    ASSERT_TRUE(TickUntil(StepIdle));
    EXPECT_EQ(Shown(), Place(3, DisplayPartFinished)) << "finished";

    // The operator takes the finished pallet back to the mounting station by a drag.
    m_bed->Windows().StatusWindow().ChooseMode(ModeManual);
    ASSERT_TRUE(Main().StationMouseDown(3, false));
    Main().StationDrop(3, 2);
    ASSERT_TRUE(AppClock().WaitFor([this] { return m_bed->Int(QStringLiteral("Select BufferNaa From Palett Where Palett = 1")) == 2; },
                                   60000, 100));
    EXPECT_EQ(Shown(), Place(2, DisplayPartFinished)) << "back at the mounting station";
    EXPECT_TRUE(Main().statusBar()->currentMessage().startsWith(QStringLiteral("Flyttet palett 1 fra Buffer til Monteringsstasjon")))
        << Main().statusBar()->currentMessage().toStdString();
}

ZELT_INSTANTIATE_ENGINES(DriveThroughTest);

} // namespace
} // namespace zelt::test
