// The mounting station window: scripted operator runs through its frame, its fixture
// pages and its buttons, on both engines, against sapsim.

#include "SapCellFixture.h"

#include "DBUtil.h"
#include "KelHent.h"
#include "Routing.h"
#include "SAP.h"
#include "Util.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>

namespace zelt::test {
namespace {

// Pallet 3 with fixture 32/1 stands at the mounting station (2); a set-aside fixture
// 31/2 waits in storage as record 150.
class SapFormTest : public CellSapTest
{
protected:
    void SetUp() override
    {
        CellSapTest::SetUp();
        if (HasFatalFailure())
            return;
        // Pallet 3 stands at mounting station 2 with fixture 32/1 and no part.
        Run(QStringLiteral("Insert Into Palett (Palett, BufferNaa, BufferTil, Fikstur, Individ, Status) "
                           "Values (3, 2, 2, 32, 1, 0)"));
        // Record 150, at no station, holds the set-aside fixture 31/2.
        Run(QStringLiteral("Insert Into Palett (Palett, BufferNaa, BufferTil, Fikstur, Individ, Status) "
                           "Values (150, 0, 0, 31, 2, 0)"));
        // The form reads pallets through this query, which holds only those at a station
        // (BufferNaa above 0).
        m_pallets = std::make_unique<Query>(Db().InternBase,
                                            QStringLiteral("Select * From Palett Where BufferNaa > 0 Order By Palett"));
        m_form = std::make_unique<TSAPForm>();
        m_form->SetModules(&Db(), &m_sap, &Routing());
        m_form->SetStations(2, 2);
        m_form->SetPalletTable(m_pallets.get());
    }

    void TearDown() override
    {
        // The form goes first, because it was handed the query and the modules.
        m_form.reset();
        m_pallets.reset();
        CellSapTest::TearDown();
    }

    template <class Widget>
    Widget *Control(const char *name)
    {
        // Looks the widget up by object name; a missing one fails the test, but null is still
        // returned.
        auto *widget = m_form->findChild<Widget *>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }

    void Click(const char *button) { QTest::mouseClick(Control<QPushButton>(button), Qt::LeftButton); }

    QString Pallet(int pallet)
    {
        // value(0) yields an empty string when the pallet has no row.
        return Rows(QStringLiteral("Select Fikstur, Individ, Status, Ordre, Operasjon, MaskNo From Palett Where Palett = %1")
                        .arg(pallet)).value(0);
    }

    QStringList ComboItems()
    {
        QStringList items;
        auto *combo = Control<QComboBox>("FiksturCombo");
        for (int i = 0; i < combo->count(); ++i)
            items << combo->itemText(i);
        return items;
    }

    std::unique_ptr<Query> m_pallets;
    std::unique_ptr<TSAPForm> m_form;
};

TEST_P(SapFormTest, WindowShowsItsPagesAndChoices)
{
    m_form->Open();
    EXPECT_EQ(m_form->windowTitle(), QStringLiteral("Monteringsstasjon - demontering, montering og SAP kommunikasjon"));
    auto *pages = Control<QTabWidget>("FiksturPageControl");
    EXPECT_EQ(pages->tabText(0), QStringLiteral("Bytt fikstur"));
    EXPECT_EQ(pages->tabText(1), QStringLiteral("Fiksturregister"));
    // The first entry stands for no fixture mounted, and the known fixtures follow; pallet 3's
    // 32/1 is the selected one.
    EXPECT_EQ(ComboItems(), (QStringList{"Fikstur ikke montert", "31/2", "32/1"}));
    EXPECT_EQ(Control<QComboBox>("FiksturCombo")->currentText(), QStringLiteral("32/1"));
    const QStringList choices = m_form->DocumentFrame()->BarcodeChoiceLabels();
    ASSERT_GE(choices.size(), 2);
    EXPECT_EQ(choices.at(0), QStringLiteral("Del på monteringsstasjon klar for maskinering"));
    EXPECT_EQ(choices.at(1), QStringLiteral("Last ned program direkte til styringen"));
    // The placement group stays hidden for machine 7, the settings' machine.
    EXPECT_FALSE(Control<QGroupBox>("Plassering")->isVisibleTo(m_form.get())) << "machine 7 shows no placement";
}

TEST_P(SapFormTest, MissingWorkCenterIsShownAtCreation)
{
    // With no work centre set, merely constructing a form must tell the operator, with the
    // settings file as the caption.
    SetSetting(QStringLiteral("Program"), QStringLiteral("WorkCenter"), QString());
    m_operator.Clear();
    TSAPForm form;
    EXPECT_TRUE(m_operator.WasShown(SettingsFilePath(), QStringLiteral("WorkCenter er ikke angitt")));
}

// The road at the station: a barcode transfer refused for the wrong fixture,
// the fixture changed in the drop-down, the transfer accepted.
TEST_P(SapFormTest, BarcodeTransferAfterAFixtureChange)
{
    // Record 120 holds a part on fixture 31/0 with barcode 32346, which the scanned "00032346"
    // finds despite its leading zeros.
    StorePart(120, 31, 0);
    m_form->Open();
    // Pallet 3 carries 32/1, so the transfer is refused and the pallet gets no part.
    m_form->DocumentFrame()->TransferBarcodeFrom(0, QStringLiteral("00032346"));
    EXPECT_TRUE(m_operator.WasShown(QStringLiteral("Feil fikstur")));
    EXPECT_EQ(Pallet(3), QStringLiteral("32|1|0|||"));

    auto *combo = Control<QComboBox>("FiksturCombo");
    combo->setCurrentIndex(combo->findText(QStringLiteral("31/2")));
    // In Qt, setCurrentIndex does not emit activated, so the signal is emitted by hand, as a
    // user's choice would emit it.
    emit combo->activated(combo->currentIndex());
    EXPECT_EQ(Pallet(3), QStringLiteral("31|2|0|||"));
    // The stored part counts as a stored fixture; the one taken off went to storage.
    EXPECT_EQ(ComboItems(), (QStringList{"Fikstur ikke montert", "31/0", "31/2", "32/1"}));
    EXPECT_EQ(combo->currentText(), QStringLiteral("31/2"));

    m_operator.Clear();
    m_form->DocumentFrame()->TransferBarcodeFrom(0, QStringLiteral("00032346"));
    // Now the part lands on pallet 3 with status 1, its order, its operation and machine 7. Its
    // storage record is removed, and SAP gets a confirmation with variance code M001.
    EXPECT_EQ(Pallet(3), QStringLiteral("31|2|1|1000003|0020|7"));
    EXPECT_EQ(RecordRows(120), 0);
    EXPECT_EQ(Sim().LastRecord(QStringLiteral("ConfirmOperation")).value(QStringLiteral("i_VarianceCode")),
              QStringLiteral("M001"));
    EXPECT_TRUE(m_operator.WasShown(QStringLiteral("Monteringsstasjon")));
}

TEST_P(SapFormTest, LibrarySwitchEndsWithAFailedTransfer)
{
    // The form is built after machine 5101 is set and read, and every download request fails.
    SetSetting(QStringLiteral("Program"), QStringLiteral("MaskNo"), QStringLiteral("5101"));
    m_sap.ReadSapSettings();
    TSAPForm form;
    form.SetModules(&Db(), &m_sap, &Routing());
    form.SetStations(2, 2);
    Sim().SetFaults(QStringLiteral("RequestOrderOperation=E:Ukjent"));
    form.DocumentFrame()->TransferBarcodeFrom(0, QStringLiteral("00032346"));
    EXPECT_TRUE(m_operator.WasShown(QStringLiteral("SAP feilmelding"), QStringLiteral("Ukjent")));
    // After the failed transfer the settings still name 5101, and the module's folder is empty
    // again.
    EXPECT_EQ(m_sap.Settings().MachineNumber, QStringLiteral("5101"));
    EXPECT_EQ(m_sap.Folder(), QString());
}

TEST_P(SapFormTest, FixtureRegisterKeepsStorageNumbers)
{
    m_form->Open();
    Control<QTabWidget>("FiksturPageControl")->setCurrentIndex(1);
    auto *grid = Control<QTableWidget>("FiksturGrid");
    // The register lists record 150 and pallet 3, with stored fixture 31 first.
    ASSERT_EQ(grid->rowCount(), 2);
    EXPECT_EQ(grid->item(0, 0)->text(), QStringLiteral("31"));
    EXPECT_EQ(Control<QLabel>("PalettNr")->text(), QStringLiteral("150"));

    Control<QLineEdit>("Data1")->setText(QStringLiteral("Spennjern"));
    // setText alone does not emit textEdited, so the edit is signalled by hand.
    emit Control<QLineEdit>("Data1")->textEdited(QStringLiteral("Spennjern"));
    // Neste saves the edit to record 150 and moves on to pallet 3.
    Click("Neste");
    EXPECT_EQ(Db().SelectText(QStringLiteral("Select Data1 From Palett Where Palett = 150")), QStringLiteral("Spennjern"));
    EXPECT_EQ(Control<QLabel>("PalettNr")->text(), QStringLiteral("3"));

    Click("Ny");
    ASSERT_EQ(grid->rowCount(), 3);
    grid->item(2, 0)->setText(QStringLiteral("44"));
    grid->item(2, 1)->setText(QStringLiteral("5"));
    // The new fixture 44/5 is stored as record 100, the lowest free storage number, at no station.
    Click("Lagre");
    EXPECT_EQ(Rows(QStringLiteral("Select Palett, BufferNaa, BufferTil From Palett Where Fikstur = 44 And Individ = 5")),
              QStringList{"100|0|0"});

    Control<QTabWidget>("FiksturPageControl")->setCurrentIndex(0);
    EXPECT_EQ(ComboItems(), (QStringList{"Fikstur ikke montert", "31/2", "32/1", "44/5"}));
}

TEST_P(SapFormTest, PartRemovedAndProgramFromFile)
{
    // Pallet 3 now carries a part with order and operation.
    Run(QStringLiteral("Update Palett Set Status = 3, Ordre = '1000001', Operasjon = '0020' Where Palett = 3"));
    m_form->Open();
    // Removing the part clears order and operation and sets status back to 0.
    Click("DelDemontert");
    EXPECT_EQ(Pallet(3), QStringLiteral("32|1|0|||"));

    const QString file = Folder() + QStringLiteral("/fil/777777_0010.MPF");
    WriteFile(file, "N10 T2 M6\nN20 M30\n");
    // The queued text answers the file question; FilNavn keeps the name without folder or
    // extension, and status becomes 1.
    m_operator.QueueText(file);
    Click("Fil");
    EXPECT_EQ(Rows(QStringLiteral("Select FilNavn, Status From Palett Where Palett = 3")), QStringList{"777777_0010|1"});

    // With BufferTil 1 the pallet no longer counts as standing at station 2, so Fil shows only the
    // message and asks for no file.
    Run(QStringLiteral("Update Palett Set BufferTil = 1 Where Palett = 3"));
    m_operator.Clear();
    Click("Fil");
    ASSERT_EQ(m_operator.Count(), 1) << "no file is asked for without a pallet";
    EXPECT_EQ(m_operator.Last().text, QStringLiteral("Ingen palett på monteringsstasjonen!"));
}

TEST_P(SapFormTest, AlarmTestButton)
{
    m_form->Open();
    Click("Alarmtest");
    // The message shows SAP's reply after a carriage return.
    EXPECT_TRUE(m_operator.WasShown(QStringLiteral("Alarmtest"), QStringLiteral("Testalarmen er sendt til SAP.\rSvar fra SAP: SUCCESS")));
}

ZELT_INSTANTIATE_ENGINES(SapFormTest);

} // namespace
} // namespace zelt::test
