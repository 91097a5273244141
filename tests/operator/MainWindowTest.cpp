// The main window through the supervisor's own start-up: the first start on an empty
// database, the cell picture, the buttons and the close sequence.
#include "CellTestbed.h"

#include "TestDatabase.h"

#include "CellPicture.h"
#include "CellSettings.h"
#include "CimbusOp.h"
#include "IniFile.h"
#include "MaskData.h"
#include "Oppstart.h"
#include "PalettB.h"
#include "PalettNr.h"
#include "QueryModel.h"
#include "TornellU.h"
#include "ZeltCtrl.h"
#include "ZeltMag.h"

#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

namespace zelt::test {
namespace {

class MainWindowTest : public ::testing::TestWithParam<SqlEngine>
{
protected:
    std::unique_ptr<CellTestbed> m_bed;

    CellTestbed &Bed(const CellTestbed::Options &options = {})
    {
        if (!m_bed)
            m_bed = std::make_unique<CellTestbed>(GetParam(), options);
        return *m_bed;
    }
    TTornellForm &Main() { return m_bed->Windows().Main(); }
};

TEST_P(MainWindowTest, FirstStartOnAnEmptyDatabaseCreatesTheCellRows)
{
    CellTestbed &bed = Bed();
    bed.Show();
    EXPECT_TRUE(bed.Op().WasShown(QStringLiteral("Oppstart"), QStringLiteral("Ingen kontakt med CNC-maskinen!")));
    EXPECT_TRUE(bed.Op().WasShown(QStringLiteral("Oppstart"), QStringLiteral("Kan ikke lese palettdata fra styringen!")));
    EXPECT_EQ(bed.Int("Select Count(*) From Buffer Where MaskNo = 7 And Aktiv = 1"), 4);
    EXPECT_EQ(bed.Text("Select Navn From Buffer Where Buffer = 1"), QStringLiteral("M7: Maskinspindel"));
    EXPECT_EQ(bed.Text("Select Navn From Buffer Where Buffer = 2"), QStringLiteral("M7: Monteringsstasjon"));
    EXPECT_EQ(bed.Text("Select Navn From Buffer Where Buffer = 3"), QStringLiteral("M7: Buffer"));
    EXPECT_EQ(bed.Text("Select Navn From Buffer Where Buffer = 4"), QStringLiteral("M7: Palettveksler"));
    EXPECT_EQ(bed.Int("Select Count(*) From Maskiner Where MaskNo = 7"), 1);
    EXPECT_EQ(bed.Int("Select Status From Maskiner Where MaskNo = 7"), 2);
    EXPECT_EQ(bed.Int("Select Count(*) From MaskinTid Where MaskNo = 7 And Beskrivelse = 'ZELT startet'"), 1);
    EXPECT_TRUE(Main().windowTitle().endsWith(QStringLiteral(" - M7"))) << Main().windowTitle().toStdString();
    for (int tag = 1; tag <= 4; ++tag) {
        EXPECT_EQ(Main().Picture()->Station(tag)->ShownState(), DisplayNoPallet);
        EXPECT_FALSE(Main().Picture()->PalletNumber(tag)->isVisible());
    }
}

// The machine number of the settings file reaches statements only as a number: a value
// that is none is reported and neither widens the pallet grid to other machines nor
// records a machine.
TEST_P(MainWindowTest, AMachineNumberThatIsNoNumberReachesNoStatement)
{
    CellTestbed &bed = Bed();
    bed.SetSetting("Program", "MaskNo", "7 Or 1=1");
    bed.Run("Insert Into Maskiner (MaskNo, WorkCenter, Modus, ToolsOK, SnartFerdig, Status) Values (5, 232501, 0, 0, 0, 2)");
    bed.Run("Insert Into Palett (Palett, BufferNaa, BufferTil, Fikstur, Individ, Status, MaskNo) Values (50, 51, 51, 3, 1, 1, 5)");
    bed.Show();
    EXPECT_TRUE(bed.Op().WasShown(bed.SettingsFile(), QStringLiteral("MaskNo er ikke angitt")));
    EXPECT_EQ(bed.Int("Select Count(*) From Maskiner"), 1);
    QueryTableModel &grid = bed.Windows().PalletGrid().Model();
    ASSERT_TRUE(grid.Reload());
    EXPECT_EQ(grid.rowCount(), 0) << "machine 5's pallet stays out of this cell's grid";
}

// The start-up places the pallets it finds without a machine number; they are this
// cell's all the same, while another cell's pallets stay out.
TEST_P(MainWindowTest, ThePalletGridShowsEveryPalletStandingInThisCell)
{
    CellTestbed &bed = Bed();
    bed.Run("Insert Into Palett (Palett, BufferNaa, BufferTil, Status) Values (1, 2, 2, 0)");
    bed.Run("Insert Into Palett (Palett, BufferNaa, BufferTil, Status) Values (2, 3, 3, 0)");
    bed.Run("Insert Into Palett (Palett, BufferNaa, BufferTil, Status, MaskNo) Values (50, 51, 51, 1, 5)");
    bed.Show();
    QueryTableModel &grid = bed.Windows().PalletGrid().Model();
    ASSERT_TRUE(grid.Reload());
    EXPECT_EQ(grid.rowCount(), 2);
}

TEST_P(MainWindowTest, MagazineAndMachineStateOpenTheirWindows)
{
    CellTestbed &bed = Bed();
    bed.Show();
    Main().MagazineDoubleClick();
    TToolMagForm &tools = bed.Windows().ToolNeeds();
    EXPECT_TRUE(tools.isVisible());
    EXPECT_EQ(tools.windowModality(), Qt::ApplicationModal);
    EXPECT_EQ(tools.windowTitle(), QStringLiteral("Verktøybehov for deler i kø - M7"));
    tools.close();

    Main().ControlFrame()->findChild<QPushButton *>(QStringLiteral("Maskintilstand"))->click();
    TMaskDataForm &statistics = bed.Windows().MachineData();
    EXPECT_TRUE(statistics.isVisible());
    EXPECT_EQ(statistics.windowTitle(), QStringLiteral("Maskin 7"));
    statistics.close();
}

// The cell settings are read at the start and again when the settings window saves;
// nothing reads the file behind the value's back meanwhile.
TEST_P(MainWindowTest, TheSettingsWindowsSaveReadsTheCellSettingsAgain)
{
    CellTestbed &bed = Bed();
    bed.Start();
    ASSERT_EQ(CurrentCellSettings().palletNumbers.palettMax, 99);
    IniFile file;
    ASSERT_TRUE(file.Load(bed.SettingsFile()));
    file.SetValue(QStringLiteral("Program"), QStringLiteral("PalettMax"), QStringLiteral("40"));
    ASSERT_TRUE(file.Save(bed.SettingsFile()));
    EXPECT_EQ(CurrentCellSettings().palletNumbers.palettMax, 99);
    auto *settings = Main().findChild<TOppsettForm *>();
    ASSERT_NE(settings, nullptr);
    settings->LagreClick();
    EXPECT_TRUE(bed.Op().WasShown(QStringLiteral("Lagre"), QStringLiteral("Restart programmet for å aktivere nye innstillinger!")));
    EXPECT_EQ(CurrentCellSettings().palletNumbers.palettMax, 40);
}

ZELT_INSTANTIATE_ENGINES(MainWindowTest);

} // namespace
} // namespace zelt::test
