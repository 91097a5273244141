// The marks on the pallet at the mounting station, read from barcodes, on each engine.

#include "DBUtil.h"
#include "KelHent.h"
#include "VelgDok.h"
#include "Kvittering.h"
#include "SapModul.h"
#include "SapTestSupport.h"
#include "TempKat.h"
#include "ScriptedOperator.h"
#include "TestDatabase.h"
#include "Util.h"

#include <QDir>
#include <QLabel>

#include <gtest/gtest.h>

namespace zelt::test {
namespace {

// Station numbers handed to SetStations and stored by PutPallet in BufferNaa and BufferTil.
// AMissingMarkStopsTheTransfer shows that a barcode from source 0 checks the pallet at
// MountingStation and one from source 1 checks the pallet at MachineStation.
constexpr int MountingStation = 2;
constexpr int MachineStation = 1;

class PalletMarkTest : public CellDatabaseTest
{
protected:
    // Every setting is written before m_sap.ReadSapSettings, so the module reads the simulator's
    // local host and port, not a leftover host.
    void SetUp() override
    {
        CellDatabaseTest::SetUp();
        // The SAP host below is built from this port, so SetUp stops here when the simulator is
        // not listening.
        ASSERT_GT(SapSim::Instance().Port(), 0);
        // The previous value is kept so TearDown can put it back. isNull tells an unset variable
        // apart from one set to an empty value.
        m_oldRoot = qgetenv("BRYA_ROOT");
        qputenv("BRYA_ROOT", QFile::encodeName(Folder() + QStringLiteral("/root")));
        QDir().mkpath(Folder() + QStringLiteral("/temp"));
        SetTempFolder(Folder() + QStringLiteral("/temp/"));
        SetSetting(QStringLiteral("SAP"), QStringLiteral("Host"),
                   QStringLiteral("127.0.0.1:%1").arg(SapSim::Instance().Port()));
        SetSetting(QStringLiteral("Program"), QStringLiteral("WorkCenter"), QStringLiteral("232501"));
        SetSetting(QStringLiteral("Program"), QStringLiteral("MaskNo"), QStringLiteral("7"));
        m_sap.ReadSapSettings();
        m_frame.SetSapModule(&m_sap);
        KelHentDialogs dialogs;
        dialogs.receipt = &m_receipt;
        dialogs.documentChoice = &m_choice;
        m_frame.SetDialogs(dialogs);
        m_frame.SetDatabase(&Db());
        // Counts each document the frame hands on. Tests expect 0 whenever a mark is stored,
        // reported or missing, and 1 only when the transfer goes through.
        m_frame.SetOnDocument([this](const QString &, int, const FilRetur &) {
            ++m_handed;
            return true;
        });
        // Two entries separated by \r. The second one ends in an empty field, which
        // AMissingMarkStopsTheTransfer calls the direct load and reads through source 1.
        m_frame.SetupFrame(false, false, QStringLiteral("Del klar;P11;DNC;232501/7;P\rDirekte;P11;DNC;232501/7;\r"));
        // WithoutStationsMarksAreOrdinaryBarcodes calls SetupFrame again after this and then
        // expects no mark check, so these stations do not outlive a later SetupFrame.
        m_frame.SetStations(MountingStation, MachineStation);
    }

    void TearDown() override
    {
        // Restores BRYA_ROOT before the base TearDown, so later tests do not see this test's
        // folder.
        if (m_oldRoot.isNull())
            qunsetenv("BRYA_ROOT");
        else
            qputenv("BRYA_ROOT", m_oldRoot);
        CellDatabaseTest::TearDown();
    }

    // A pallet at a station with every mark read unless told otherwise.
    void PutPallet(int pallet, int station, const QString &unread = QString())
    {
        // Every mark column starts at 1, so the pallet counts as fully read. The station goes into
        // both BufferNaa and BufferTil.
        Run(QStringLiteral("Insert Into Palett (Palett, BufferNaa, BufferTil, Status, PalettID, DockLock, Fikstur, "
                           "Individ, Support) Values (%1, %2, %2, 0, 1, 1, 1, 1, 1)")
                .arg(pallet)
                .arg(station));
        // The column name is pasted into the SQL as it stands, so unread must be a bare Palett
        // column name. Setting it to Null is how a mark is made unread.
        if (!unread.isEmpty())
            Run(QStringLiteral("Update Palett Set ") + unread + QStringLiteral(" = Null Where Palett = ")
                + QString::number(pallet));
    }

    // Reads one integer column of one pallet. The name is pasted into the SQL unquoted, like
    // PutPallet's.
    int Column(const QString &column, int pallet)
    {
        return Db().SelectInt(QStringLiteral("Select ") + column + QStringLiteral(" From Palett Where Palett = ")
                              + QString::number(pallet));
    }

    QByteArray m_oldRoot;
    ScriptedOperator m_operator;
    TKvitteringForm m_receipt;
    TVelgDokForm m_choice;
    TSAPDataModul m_sap;
    TKelHentFrame m_frame;
    int m_handed = 0;
};

// P3+12 names pallet 12, which stands at the mounting station, so PalettID becomes 3 * 100 + 12 =
// 312. Only a receipt is shown, with no operator message and nothing handed on.
TEST_P(PalletMarkTest, AMatchingPalletMarkIsStoredWithAReceipt)
{
    PutPallet(12, MountingStation);
    m_frame.TransferBarcodeFrom(0, QStringLiteral("P3+12"));
    EXPECT_EQ(Column(QStringLiteral("PalettID"), 12), 312);
    EXPECT_EQ(m_receipt.windowTitle(), QStringLiteral("Palett 12"));
    EXPECT_EQ(m_receipt.findChild<QLabel *>(QStringLiteral("Panel"))->text(), QStringLiteral("Palettnummer avlest"));
    EXPECT_EQ(m_operator.Count(), 0);
    EXPECT_EQ(m_handed, 0);
}

// The mark names pallet 12 but pallet 11 stands at the station, so PalettID keeps the 1 from
// PutPallet and one error box names both pallets.
TEST_P(PalletMarkTest, AnotherPalletsMarkIsShownAndNotStored)
{
    PutPallet(11, MountingStation);
    m_frame.TransferBarcodeFrom(0, QStringLiteral("P3+12"));
    EXPECT_EQ(Column(QStringLiteral("PalettID"), 11), 1);
    ASSERT_EQ(m_operator.Count(), 1);
    EXPECT_EQ(m_operator.Last().caption, QStringLiteral("Palettnummer avlest"));
    EXPECT_EQ(m_operator.Last().text, QStringLiteral("Palett 12 avlest.\rPalett 11 funnet."));
    EXPECT_EQ(m_operator.Last().style & MbIconMask, MbIconError);
    EXPECT_EQ(m_handed, 0);
}

TEST_P(PalletMarkTest, EveryKindOfMarkLandsInItsColumns)
{
    PutPallet(12, MountingStation);
    // A fixture mark splits into two columns: F7+2 gives Fikstur 7 and Individ 2.
    m_frame.TransferBarcodeFrom(0, QStringLiteral("F7+2"));
    EXPECT_EQ(Column(QStringLiteral("Fikstur"), 12), 7);
    EXPECT_EQ(Column(QStringLiteral("Individ"), 12), 2);
    EXPECT_EQ(m_receipt.windowTitle(), QStringLiteral("Fikstur 7, individ 2"));
    // DockLock and Support hold one combined number: DL2+5 gives 2 * 100 + 5 = 205, and S4+9 gives
    // 409.
    m_frame.TransferBarcodeFrom(0, QStringLiteral("DL2+5"));
    EXPECT_EQ(Column(QStringLiteral("DockLock"), 12), 205);
    m_frame.TransferBarcodeFrom(0, QStringLiteral("S4+9"));
    EXPECT_EQ(Column(QStringLiteral("Support"), 12), 409);
    EXPECT_EQ(m_receipt.windowTitle(), QStringLiteral("Support 9"));
    EXPECT_EQ(m_operator.Count(), 0);
}

TEST_P(PalletMarkTest, AnInvalidMarkIsShownAndReadAsABarcode)
{
    PutPallet(12, MountingStation);
    const int before = SapSim::Instance().RecordCount(QStringLiteral("RequestOrderOperation"));
    // F7+100 is rejected as a fixture mark, so Fikstur stays 1. The same text then goes to SAP as
    // an ordinary barcode, adding one RequestOrderOperation record whose i_ConfirmationID is
    // F7+100.
    m_frame.TransferBarcodeFrom(0, QStringLiteral("F7+100"));
    ASSERT_GE(m_operator.Count(), 2);
    EXPECT_EQ(m_operator.Shown()[0].caption, QStringLiteral("Fikstur og individ avlest"));
    EXPECT_EQ(m_operator.Shown()[0].text, QStringLiteral("Ugyldig FiksturID avlest: F7+100"));
    EXPECT_EQ(Column(QStringLiteral("Fikstur"), 12), 1);
    EXPECT_EQ(SapSim::Instance().RecordCount(QStringLiteral("RequestOrderOperation")), before + 1);
    EXPECT_EQ(SapSim::Instance().LastRecord(QStringLiteral("RequestOrderOperation")).value(QStringLiteral("i_ConfirmationID")),
              QStringLiteral("F7+100"));
    EXPECT_EQ(m_operator.Last().caption, QStringLiteral("SAP feilmelding"));
}

TEST_P(PalletMarkTest, AMissingMarkStopsTheTransfer)
{
    // Pallet 12 lacks Support at the mounting station, and pallet 13 lacks PalettID at the machine
    // station. Each source sees only its own station's gap.
    PutPallet(12, MountingStation, QStringLiteral("Support"));
    PutPallet(13, MachineStation, QStringLiteral("PalettID"));
    const int before = SapSim::Instance().RecordCount(QStringLiteral("RequestOrderOperation"));
    m_frame.TransferBarcodeFrom(0, QStringLiteral("00012346"));
    ASSERT_EQ(m_operator.Count(), 1);
    EXPECT_EQ(m_operator.Last().caption, QStringLiteral("Manglende avlesing av strekkode"));
    EXPECT_EQ(m_operator.Last().text, QStringLiteral("Følgende er ikke avlest:\rSupport ikke avlest (les strekkoden på support "
                                                     "S<nr>+<nr>, f.eks. S1+1)"));

    // The direct load (empty code) checks the machine station instead.
    m_operator.Clear();
    m_frame.TransferBarcodeFrom(1, QStringLiteral("00012346"));
    EXPECT_EQ(m_operator.Last().text, QStringLiteral("Følgende er ikke avlest:\rPalett ikke avlest (les palettens strekkode "
                                                     "P<nr>+<palett>, f.eks. P1+13)"));
    // Neither transfer reached SAP or handed on a document, because the missing mark stops the
    // transfer before the barcode is read.
    EXPECT_EQ(SapSim::Instance().RecordCount(QStringLiteral("RequestOrderOperation")), before);
    EXPECT_EQ(m_handed, 0);
}

TEST_P(PalletMarkTest, WithoutStationsMarksAreOrdinaryBarcodes)
{
    PutPallet(12, MountingStation, QStringLiteral("Support"));
    // Setting up the frame again leaves out the direct-load entry and, per this test, the
    // stations, so the pallet's unread Support is not checked.
    m_frame.SetupFrame(false, false, QStringLiteral("Del klar;P11;DNC;232501/7;P\r"));
    // Answers the document choice the transfer raises. Without it the transfer would not reach the
    // handed-on callback that sets m_handed to 1.
    m_operator.QueueChoice(0);
    m_frame.TransferBarcodeFrom(0, QStringLiteral("00012346"));
    EXPECT_EQ(m_handed, 1);
    EXPECT_FALSE(m_operator.WasShown(QStringLiteral("Manglende avlesing av strekkode")));
}

ZELT_INSTANTIATE_ENGINES(PalletMarkTest);

} // namespace
} // namespace zelt::test
