// The checks and writes of the mounting station on both engines, against sapsim.

#include "SapCellFixture.h"

#include "DBUtil.h"
#include "Montering.h"
#include "Routing.h"
#include "Util.h"

#include <QFile>

namespace zelt::test {
namespace {

// Builds a document with the given machine and only the first file slot filled, by name and
// contents; every other field stays at its default.
FilRetur Document(const char *machine, const char *fileName, const QByteArray &contents)
{
    FilRetur document;
    document.Machine = QString::fromUtf8(machine);
    document.Files[0].Name = QString::fromUtf8(fileName);
    document.Files[0].Content = contents;
    return document;
}

// Pallet 3 with fixture 32/1 stands at the mounting station (2); the cell has its
// program library in the test's folder.
class MonteringTest : public CellSapTest
{
protected:
    // Every test starts with pallet 3 at buffer 2 holding fixture 32/1 with status 0. The station
    // is set so that 2 is both its first and second station, making pallet 3 the station pallet.
    void SetUp() override
    {
        CellSapTest::SetUp();
        // After a fatal failure in the base setup, no rows are written and no station is built.
        if (HasFatalFailure())
            return;
        Run(QStringLiteral("Insert Into Palett (Palett, BufferNaa, BufferTil, Fikstur, Individ, Status) "
                           "Values (3, 2, 2, 32, 1, 0)"));
        m_station = std::make_unique<MountingStation>(Db(), m_sap, Routing());
        m_station->SetSettings(ReadMountingSettings());
        m_station->SetStations(2, 2, 0);
    }

    void TearDown() override
    {
        // The station was built over Db() and m_sap, so it is destroyed before the base teardown
        // releases them.
        m_station.reset();
        CellSapTest::TearDown();
    }

    // What the retrieval frame hands over for an order and operation.
    FilRetur Fetch(const char *order, const char *operation)
    {
        DocumentRequest request;
        request.OrderNo = QString::fromUtf8(order);
        request.OpNo = QString::fromUtf8(operation);
        request.Extension = QStringLiteral("DNC");
        request.DocumentPart = QStringLiteral("CNC");
        request.LocalLookup = true;
        QString type;
        QString message;
        FilRetur document;
        // FetchDocument fills the type, message and document through its reference arguments; the
        // expected type is "S", and the message is printed otherwise.
        m_sap.FetchDocument(request, type, message, document);
        EXPECT_EQ(type, QStringLiteral("S")) << message.toStdString();
        return document;
    }

    QString Pallet3()
    {
        // Yields the chosen columns of pallet 3 joined by '|', with empty fields for NULLs, e.g.
        // "32|1|0|||||". It is empty when pallet 3 has no row.
        return Rows(QStringLiteral("Select Fikstur, Individ, Status, Ordre, Operasjon, MaskNo, Strekkode, FilNavn "
                                   "From Palett Where Palett = 3")).value(0);
    }

    std::unique_ptr<MountingStation> m_station;
};

// The whole road at the station: refused on the wrong fixture, accepted after the
// fixture change, SAP told that the machine is allocated.
TEST_P(MonteringTest, TransferWaitsForTheRightFixture)
{
    // A stored part on fixture 31 (record 120, individual 0): four rows whose use-up is checked
    // after a successful transfer.
    StorePart(120, 31, 0);
    // Storage row 150 holds fixture 31/2, the fixture the operation demands.
    Run(QStringLiteral("Insert Into Palett (Palett, BufferNaa, BufferTil, Fikstur, Individ, Status) Values (150, 0, 0, 31, 2, 0)"));
    // Baseline, so the refused transfer can be shown to send no confirmation.
    const int confirmations = Sim().RecordCount(QStringLiteral("ConfirmOperation"));

    ASSERT_TRUE(m_station->CheckStationPallet(QStringLiteral("232501"), QStringLiteral("P")));
    EXPECT_EQ(m_station->StationPallet(), 3);
    const FilRetur document = Fetch("1000003", "0020");
    // The wrong fixture does not make AcceptDocument return false. The refusal shows only as the
    // message and as nothing being written: pallet, storage record, tools and SAP confirmations
    // all stay as they were.
    EXPECT_TRUE(m_station->AcceptDocument(QStringLiteral("P"), 1, document));
    ASSERT_EQ(m_operator.Count(), 1);
    EXPECT_EQ(m_operator.Last().caption, QStringLiteral("Feil fikstur"));
    EXPECT_EQ(m_operator.Last().text,
              QStringLiteral("Ugyldig fikstur for dette materialet!\rOperasjonen krever fikstur 31, paletten har fikstur 32.\r"
                             "Bytt fikstur og utfør en ny overføring."));
    EXPECT_EQ(Pallet3(), QStringLiteral("32|1|0|||||"));
    EXPECT_EQ(RecordRows(120), 4);
    EXPECT_EQ(Db().SelectInt(QStringLiteral("Select Count(*) From PalettTools Where Palett = 3")), 0);
    EXPECT_EQ(Sim().RecordCount(QStringLiteral("ConfirmOperation")), confirmations);

    // Storage row 150's fixture 31/2 goes onto pallet 3. Pallet 3's old 32/1 goes to the first
    // free storage number, 100. Row 150 no longer carries a fixture and so leaves the listing.
    EXPECT_TRUE(m_station->ChangeFixture(150));
    EXPECT_EQ(Rows(QStringLiteral("Select Palett, BufferNaa, Fikstur, Individ From Palett Where Fikstur > 0 "
                                  "Order By Palett")),
              (QStringList{"3|2|31|2", "100|0|32|1", "120|0|31|0"}));

    m_operator.Clear();
    ASSERT_TRUE(m_station->CheckStationPallet(QStringLiteral("232501"), QStringLiteral("P")));
    EXPECT_TRUE(m_station->AcceptDocument(QStringLiteral("P"), 1, document));
    // The fields run Fikstur, Individ, Status, Ordre, Operasjon, MaskNo, Strekkode, FilNavn: the
    // pallet now carries 31/2, status 1, the order and operation, machine 7 and the barcode.
    EXPECT_EQ(Pallet3(), QStringLiteral("31|2|1|1000003|0020|7|32346|111111_0020_7_01"));
    // The pallet's Fil column holds the program text byte for byte as sapsim keeps it in its data
    // folder.
    EXPECT_EQ(Db().SelectText(QStringLiteral("Select Fil From Palett Where Palett = 3")),
              QString::fromUtf8(ReadAll(Sim().DataFolder() + QStringLiteral("/files/111111_0020_7_01.DNC"))));
    EXPECT_EQ(RecordRows(120), 0) << "the part's storage record is used up";
    // Two tool rows for machine 7: tool 1 with two changes and tool 5 with one.
    EXPECT_EQ(Rows(QStringLiteral("Select Side, Nummer, MaskNo, TNo, Vekslinger From PalettTools Where Palett = 3 "
                                  "Order By TNo")),
              (QStringList{"1|0|7|1|2", "1|0|7|5|1"}));
    // The last ConfirmOperation carries variance code M001 with order, operation, machine and work
    // centre; it tells SAP the machine is allocated.
    const auto allocation = Sim().LastRecord(QStringLiteral("ConfirmOperation"));
    EXPECT_EQ(allocation.value(QStringLiteral("i_VarianceCode")), QStringLiteral("M001"));
    EXPECT_EQ(allocation.value(QStringLiteral("i_OrderNo")), QStringLiteral("1000003"));
    EXPECT_EQ(allocation.value(QStringLiteral("i_OpNo")), QStringLiteral("0020"));
    EXPECT_EQ(allocation.value(QStringLiteral("i_Machine")), QStringLiteral("7"));
    EXPECT_EQ(allocation.value(QStringLiteral("i_WorkCenterID")), QStringLiteral("232501"));
    // Ready only now, after the checks and the writing.
    ASSERT_EQ(m_operator.Count(), 1);
    EXPECT_EQ(m_operator.Last().caption, QStringLiteral("Monteringsstasjon"));
    // The barcode stored as 32346 is shown padded to eight digits, 00032346.
    EXPECT_TRUE(m_operator.Last().text.startsWith(
        QStringLiteral("Delen er nå klar for maskinering!\r\rOperasjonsdata:\rStrekkode: 00032346\rOrdre: 1000003\r"
                       "Operasjon: 0020\rSerienr.: SN0300\rMask.tid: 01:30:00\rSeneste start: ")))
        << m_operator.Last().text.toStdString();
}

TEST_P(MonteringTest, AllocationRefusedBySapIsShown)
{
    // Setting the right fixture lets the transfer pass the fixture check and reach the allocation
    // call.
    Run(QStringLiteral("Update Palett Set Fikstur = 31 Where Palett = 3"));
    // sapsim answers ConfirmOperation with type E and the text "Maskin opptatt".
    Sim().SetFaults(QStringLiteral("ConfirmOperation=E:Maskin opptatt"));
    ASSERT_TRUE(m_station->CheckStationPallet(QStringLiteral("232501"), QStringLiteral("P")));
    m_station->AcceptDocument(QStringLiteral("P"), 1, Fetch("1000003", "0020"));
    EXPECT_TRUE(m_operator.WasShown(QStringLiteral("SAP - allokere maskin"), QStringLiteral("Maskin opptatt")));
    // Fields 2 to 3 are Status and Ordre: the pallet keeps status 1 and the order, even though SAP
    // refused the allocation.
    EXPECT_EQ(Pallet3().section(QLatin1Char('|'), 2, 3), QStringLiteral("1|1000003"));
}

TEST_P(MonteringTest, StationPalletChecks)
{
    // Pallet 4 stands at 6 with a fixture, pallet 5 is at 7 but bound for 2, and pallet 6 stands
    // at 8 without a fixture.
    Run(QStringLiteral("Insert Into Palett (Palett, BufferNaa, BufferTil, Fikstur, Individ) Values (4, 6, 6, 12, 1)"));
    Run(QStringLiteral("Insert Into Palett (Palett, BufferNaa, BufferTil, Fikstur, Individ) Values (5, 7, 2, 12, 1)"));
    Run(QStringLiteral("Insert Into Palett (Palett, BufferNaa, BufferTil, Fikstur, Individ) Values (6, 8, 8, 0, 0)"));
    // Each case sets the machine, the three station numbers and the station code. It gives whether
    // the check passes, the message text if one is expected, and the pallet expected at the
    // station (0 means not checked).
    const struct {
        const char *name;
        int machine;
        int station1, station2, station3;
        const char *code;
        bool passes;
        const char *message;
        int pallet;
    } cases[] = {
        {"direct load needs no pallet", 7, 9, 9, 0, "", true, nullptr, 0},
        {"mounting station", 7, 2, 2, 0, "P", true, nullptr, 3},
        {"fixture station", 7, 9, 6, 0, "F", true, nullptr, 4},
        {"no pallet", 7, 9, 9, 0, "P", false, "Ingen palett på monteringsstasjonen!", 0},
        {"pallet on its way", 7, 7, 7, 0, "P", false, "Ingen palett på monteringsstasjonen!", 0},
        {"pallet without fixture", 7, 8, 8, 0, "P", false, "Palett på monteringsstasjon mangler fikstur!", 6},
        {"third station of three", 5519, 9, 9, 6, "3", true, nullptr, 4},
        {"a number elsewhere is the mounting station", 7, 2, 9, 6, "3", true, nullptr, 3},
    };
    // The cases trace station choice: code "" passes with no pallet; "P" and "F" use the first and
    // second stations; "3" uses the third station on machine 5519 but the first on machine 7.
    // Pallet 5 at 7 counts as absent because its target is 2.
    for (const auto &c : cases) {
        // Only the machine changes per case; the other settings read in the test setup are kept.
        MountingSettings settings = m_station->Settings();
        settings.machine = c.machine;
        m_station->SetSettings(settings);
        m_station->SetStations(c.station1, c.station2, c.station3);
        m_operator.Clear();
        EXPECT_EQ(m_station->CheckStationPallet(QStringLiteral("232501"), QString::fromUtf8(c.code)), c.passes) << c.name;
        if (c.message) {
            ASSERT_EQ(m_operator.Count(), 1) << c.name;
            EXPECT_EQ(m_operator.Last().caption, QStringLiteral("Palett")) << c.name;
            EXPECT_EQ(m_operator.Last().text, QString::fromUtf8(c.message)) << c.name;
        } else {
            EXPECT_EQ(m_operator.Count(), 0) << c.name;
        }
        // A failing case can still report the pallet it found: the pallet without a fixture is
        // reported as 6.
        if (c.pallet) {
            EXPECT_EQ(m_station->StationPallet(), c.pallet) << c.name;
        }
    }
}

TEST_P(MonteringTest, LibrarySwitchEndsWithTheTransfer)
{
    MountingSettings settings = m_station->Settings();
    // With this machine setting, work centre 232502 switches SAP to machine 0008 and to its
    // library folder M0008/ for the duration of one transfer.
    settings.machine = MountingMachine::SwitchesLibrary;
    m_station->SetSettings(settings);
    // The cell's own SAP settings are kept, so the restore after the transfer can be compared.
    const SapSettings own = m_sap.Settings();
    ASSERT_TRUE(m_station->CheckStationPallet(QStringLiteral("232502"), QStringLiteral("P")));
    EXPECT_EQ(m_sap.Settings().MachineNumber, QStringLiteral("0008"));
    EXPECT_EQ(m_sap.Folder(), m_library + QStringLiteral("M0008/"));

    // Even a refused document ends the switch.
    FilRetur twoFiles = Document("", "a.DNC", "N10");
    // A second file named b.DNC makes the document unacceptable.
    twoFiles.Files[1].Name = QStringLiteral("b.DNC");
    EXPECT_FALSE(m_station->AcceptDocument(QStringLiteral("P"), 1, twoFiles));
    // The refused transfer still returns SAP to the cell's own machine number and folder.
    EXPECT_EQ(m_sap.Settings().MachineNumber, own.MachineNumber);
    EXPECT_EQ(m_sap.Folder(), own.Folder);

    ASSERT_TRUE(m_station->CheckStationPallet(QStringLiteral("4711"), QStringLiteral("P")));
    // Work centre 4711 selects machine 5101; RestoreSapSettings ends that switch without a
    // transfer.
    EXPECT_EQ(m_sap.Settings().MachineNumber, QStringLiteral("5101")) << "a work centre outside the cell";
    m_station->RestoreSapSettings();
    EXPECT_EQ(m_sap.Settings().MachineNumber, own.MachineNumber);
}

TEST_P(MonteringTest, OnlyOneProgramFileIsAccepted)
{
    FilRetur twoFiles = Document("", "a.DNC", "N10");
    twoFiles.Files[1].Content = "N20";
    // Both cases are refused with the same warning: a second file that has contents, and file
    // index 2 when only one file is filled.
    const struct { int index; const FilRetur document; } cases[] = {
        {1, twoFiles}, {2, Document("", "a.DNC", "N10")},
    };
    for (const auto &c : cases) {
        m_operator.Clear();
        EXPECT_FALSE(m_station->AcceptDocument(QString(), c.index, c.document));
        ASSERT_EQ(m_operator.Count(), 1);
        EXPECT_EQ(m_operator.Last().caption, QStringLiteral("Programkontroll"));
        EXPECT_EQ(m_operator.Last().text, QStringLiteral("Flere programfiler finnes på operasjonen. Avbryter."));
        // Masking with MbIconMask compares only the icon bits of the message style.
        EXPECT_EQ(m_operator.Last().style & MbIconMask, MbIconWarning);
    }
}

TEST_P(MonteringTest, DirectLoadNamesTheProgram)
{
    QStringList loaded;
    QStringList transferred;
    // Records what direct load and order transfer receive, instead of loading to a control.
    m_station->SetLoadDirect([&](const QString &name, const QString &program) { loaded << name << program; });
    m_station->SetOrderTransfer([&](const QString &order, const QString &batch, const QString &material,
                                    const QString &operation, const QString &serialNo, const QString &workCenter,
                                    const QString &documentNo, const QString &documentVersion,
                                    const QString &documentName) {
        transferred = {order, batch, material, operation, serialNo, workCenter, documentNo, documentVersion, documentName};
    });
    FilRetur document = Fetch("1000003", "0020");
    // Each of the codes "", "0" and "X" takes the direct-load road, handing over the program name
    // and the first file's contents.
    for (const char *code : {"", "0", "X"}) {
        loaded.clear();
        EXPECT_TRUE(m_station->AcceptDocument(QString::fromUtf8(code), 1, document)) << code;
        EXPECT_EQ(loaded, (QStringList{"A111111D_0020_01", QString::fromUtf8(document.Files[0].Content)})) << code;
    }
    // The order transfer receives order, batch, material, operation, serial number, work centre,
    // document number, version and file name, in that order.
    EXPECT_EQ(transferred, (QStringList{"1000003", "B4713", "A111111D", "0020", "SN0300", "232501", "DOC-3001", "01",
                                        "111111_0020_7_01.DNC"}));
    EXPECT_EQ(Pallet3(), QStringLiteral("32|1|0|||||")) << "nothing goes onto the pallet";

    // With material and operation set, the name is material_operation_version (A1_0020_00). If
    // either is missing, it comes from the file name: "123456_0020_X.DNC" gives "123456_0020",
    // "1234567_0020_X.DNC" keeps "1234567_0020_X", and "123456_0020.DNC" gives "123456_0020".
    const struct { const char *material, *operation, *version, *file, *name; } names[] = {
        {"A1", "0020", "00", "x.DNC", "A1_0020_00"},
        {"", "0020", "00", "123456_0020_X.DNC", "123456_0020"},
        {"A1", "", "00", "123456_0020_X.DNC", "123456_0020"},
        {"", "", "", "1234567_0020_X.DNC", "1234567_0020_X"},
        {"", "", "", "123456_0020.DNC", "123456_0020"},
    };
    for (const auto &n : names) {
        FilRetur named = Document("", n.file, "N10");
        named.MaterialID = QString::fromUtf8(n.material);
        named.OpNo = QString::fromUtf8(n.operation);
        named.Files[0].Version = QString::fromUtf8(n.version);
        EXPECT_EQ(DirectLoadProgramName(named), QString::fromUtf8(n.name)) << n.file;
    }
}

TEST_P(MonteringTest, MarkingMachineAsksFirst)
{
    // Pallet 3 is prepared as a part already machined on machine 7 with serial SN0299. The
    // document names machine 5460, which makes the transfer a marking one.
    Run(QStringLiteral("Update Palett Set Fikstur = 31, Status = 3, MaskNo = 7, SerieNr = 'SN0299' Where Palett = 3"));
    FilRetur document = Fetch("1000003", "0020");
    document.Machine = QStringLiteral("5460");
    ASSERT_TRUE(m_station->CheckStationPallet(QStringLiteral("232501"), QStringLiteral("P")));

    // Cancel on the first question ends the transfer with a true result. The last message is
    // "ready for marking", and the pallet keeps status 3, machine 7 and no order.
    m_operator.QueueButton(IdCancel);
    EXPECT_TRUE(m_station->AcceptDocument(QStringLiteral("P"), 1, document));
    EXPECT_EQ(m_operator.Last().caption, QStringLiteral("Monteringsstasjon"));
    EXPECT_TRUE(m_operator.Last().text.startsWith(QStringLiteral("Delen er nå klar for merking!\r\rOperasjonsdata:")));
    EXPECT_EQ(Pallet3(), QStringLiteral("31|1|3|||7||"));

    m_operator.Clear();
    // OK on the marking message, then No on the serial number check: two messages, no writes to
    // the pallet and no tools.
    m_operator.QueueButton(IdOk);
    m_operator.QueueButton(IdNo);
    EXPECT_TRUE(m_station->AcceptDocument(QStringLiteral("P"), 1, document));
    ASSERT_EQ(m_operator.Count(), 2);
    EXPECT_EQ(m_operator.Last().caption, QStringLiteral("Serienummerkontroll"));
    EXPECT_EQ(Pallet3(), QStringLiteral("31|1|3|||7||"));
    EXPECT_EQ(Db().SelectInt(QStringLiteral("Select Count(*) From PalettTools")), 0);

    m_operator.Clear();
    // OK then Yes writes the pallet: status 1, the order and machine 5460. The ready-for-machining
    // text is not shown for a marking transfer.
    m_operator.QueueButton(IdOk);
    m_operator.QueueButton(IdYes);
    EXPECT_TRUE(m_station->AcceptDocument(QStringLiteral("P"), 1, document));
    EXPECT_EQ(Pallet3(), QStringLiteral("31|1|1|1000003|0020|5460|32346|111111_0020_7_01"));
    EXPECT_FALSE(m_operator.WasShown(QStringLiteral("Monteringsstasjon"),
                                     QStringLiteral("Delen er nå klar for maskinering!") + OperationDataText(document)));
}

TEST_P(MonteringTest, ChoiceListPerMachine)
{
    MountingSettings s;
    s.workCenter = QStringLiteral("232501");
    s.documentPart = QStringLiteral("P11");
    s.extension = QStringLiteral("DNC");
    s.documentPart2 = QStringLiteral("M11");
    s.extension2 = QStringLiteral("TXT");
    // The direct-load row starts with a newline rather than a carriage return and ends with one;
    // %1 is the machine number.
    const QString direct = QStringLiteral("\nLast ned program direkte til styringen;P11;DNC;232501/%1;\r");
    // Rows are text;part;extension;work centre[/machine];code, joined by carriage returns. 1468
    // gets the mounting row only and 1942 adds a fixture row, which carries the bare work centre.
    // 5101 with a second work centre adds two marking rows using part 2, extension 2 and
    // 232509/5460. 5081 has a marking machine but no second work centre and gets none. 5519 gets
    // three numbered station rows coded 1 to 3.
    const struct { int machine; const char *workCenter2, *marking; QString want; } cases[] = {
        {1468, "", "", QStringLiteral("Del på monteringsstasjon klar for maskinering;P11;DNC;232501/1468;P") + direct.arg(1468)},
        {1942, "", "",
         QStringLiteral("Del på monteringsstasjon klar for maskinering;P11;DNC;232501/1942;P\r"
                        "Del på fiksturstasjon klar for maskinering;P11;DNC;232501;F") + direct.arg(1942)},
        {5101, "232509", "5460",
         QStringLiteral("Del på monteringsstasjon klar for maskinering;P11;DNC;232501/5101;P\r"
                        "Del på fiksturstasjon klar for maskinering;P11;DNC;232501;F\r"
                        "Del på monteringsstasjon klar for merking;M11;TXT;232509/5460;P\r"
                        "Del på fiksturstasjon klar for merking;M11;TXT;232509/5460;F") + direct.arg(5101)},
        {5081, "", "5460",
         QStringLiteral("Del på monteringsstasjon klar for maskinering;P11;DNC;232501/5081;P\r"
                        "Del på fiksturstasjon klar for maskinering;P11;DNC;232501;F") + direct.arg(5081)},
        {5519, "", "",
         QStringLiteral("Del på monteringsstasjon 1 klar for maskinering;P11;DNC;232501/5519;1\r"
                        "Del på monteringsstasjon 2 klar for maskinering;P11;DNC;232501/5519;2\r"
                        "Del på monteringsstasjon 3 klar for maskinering;P11;DNC;232501/5519;3") + direct.arg(5519)},
    };
    for (const auto &c : cases) {
        s.machine = c.machine;
        s.workCenter2 = QString::fromUtf8(c.workCenter2);
        s.markingMachine = QString::fromUtf8(c.marking);
        EXPECT_EQ(MountingChoiceList(s), c.want) << c.machine;
    }
}

TEST_P(MonteringTest, SettingsAndTheirDefaults)
{
    // The marking machine is read back upper-cased ("m9" gives "M9"). Document parts default to
    // P11 and extension 2 to DNC.
    SetSetting(QStringLiteral("Program"), QStringLiteral("MerkMaskNo"), QStringLiteral("m9"));
    MountingSettings s = ReadMountingSettings();
    EXPECT_EQ(s.machine, 7);
    EXPECT_EQ(s.markingMachine, QStringLiteral("M9"));
    EXPECT_EQ(s.documentPart, QStringLiteral("P11"));
    EXPECT_EQ(s.documentPart2, QStringLiteral("P11"));
    EXPECT_EQ(s.extension2, QStringLiteral("DNC"));
    // MaskNo2 overrides MerkMaskNo as the marking machine.
    SetSetting(QStringLiteral("Program"), QStringLiteral("MaskNo2"), QStringLiteral("5460"));
    // DocPart "cnc" arrives upper-cased as the second document part.
    SetSetting(QStringLiteral("Program"), QStringLiteral("DocPart"), QStringLiteral("cnc"));
    s = ReadMountingSettings();
    EXPECT_EQ(s.markingMachine, QStringLiteral("5460"));
    EXPECT_EQ(s.documentPart2, QStringLiteral("CNC"));
}

TEST_P(MonteringTest, OperationData)
{
    FilRetur document;
    document.OrderNo = QStringLiteral("1000003");
    document.OpNo = QStringLiteral("0020");
    document.SerialNo = QStringLiteral("SN1");
    document.MachiningTime = 2.0;
    // Without a confirmation ID or latest start, the text has no barcode or time lines, even
    // though a machining time of 2.0 is set.
    EXPECT_EQ(OperationDataText(document),
              QStringLiteral("\r\rOperasjonsdata:\rOrdre: 1000003\rOperasjon: 0020\rSerienr.: SN1"));
    document.ConfirmationID = QStringLiteral("77");
    document.MachiningTime = 0.75;
    document.LatestStart = QDateTime(QDate(2026, 3, 9), QTime(6, 0));
    // The machining time is a fraction of a day: 0.75 × 24 gives 18:00:00. The latest start is
    // shown as day.month.year.
    EXPECT_EQ(OperationDataText(document),
              QStringLiteral("\r\rOperasjonsdata:\rStrekkode: 77\rOrdre: 1000003\rOperasjon: 0020\rSerienr.: SN1"
                             "\rMask.tid: 18:00:00\rSeneste start: 09.03.2026"));
}

TEST_P(MonteringTest, FixtureChoiceOffersStoredFixturesOnly)
{
    // Pallet 5 has a fixture but is neither in storage range nor at the station, pallet 6 stands
    // at 3, and 151 is a storage row without a fixture; none of them are offered.
    Run(QStringLiteral("Insert Into Palett (Palett, BufferNaa, BufferTil, Fikstur, Individ) Values (5, 0, 0, 12, 1)"));
    Run(QStringLiteral("Insert Into Palett (Palett, BufferNaa, BufferTil, Fikstur, Individ) Values (6, 3, 3, 14, 1)"));
    Run(QStringLiteral("Insert Into Palett (Palett, BufferNaa, BufferTil, Fikstur, Individ) Values (150, 0, 0, 31, 2)"));
    Run(QStringLiteral("Insert Into Palett (Palett, BufferNaa, BufferTil, Fikstur, Individ) Values (151, 0, 0, 0, 0)"));
    QStringList shown;
    for (const FixtureChoice &choice : m_station->FixtureChoices())
        shown << QStringLiteral("%1:%2").arg(choice.palett).arg(choice.navn);
    // The list offers "not mounted" (0), the stored fixture 31/2 under row 150, and the station
    // pallet's own 32/1 under 3.
    EXPECT_EQ(shown, (QStringList{"0:Fikstur ikke montert", "150:31/2", "3:32/1"}));
    EXPECT_EQ(m_station->CurrentFixtureChoice(), 3);
    Run(QStringLiteral("Update Palett Set Fikstur = 0 Where Palett = 3"));
    // The current choice follows the station pallet's fixture, falling to 0 once it is cleared.
    EXPECT_EQ(m_station->CurrentFixtureChoice(), 0);
}

TEST_P(MonteringTest, FixtureTakenOffGoesToStorage)
{
    Run(QStringLiteral("Update Palett Set Fikstur = 7, Individ = 2, Status = 1, Ordre = '1000003', Fil = 'N10' "
                       "Where Palett = 3"));
    // Choosing the station pallet's own entry is not a change and returns false.
    EXPECT_FALSE(m_station->ChangeFixture(3)) << "the pallet's own entry changes nothing";
    EXPECT_TRUE(m_station->ChangeFixture(0));
    // The fixture 7/2 goes to storage row 100 with status 0 and buffers 0.
    EXPECT_EQ(Rows(QStringLiteral("Select Palett, Fikstur, Individ, Status, BufferNaa, BufferTil From Palett "
                                  "Where Palett >= 100")),
              QStringList{"100|7|2|0|0|0"});
    // Pallet 3 loses fixture, individual, order and file, and its status is reset to 0.
    EXPECT_EQ(Rows(QStringLiteral("Select Fikstur, Individ, Status, Ordre, Fil From Palett Where Palett = 3")),
              QStringList{"||0||"});
    EXPECT_EQ(m_operator.Count(), 0);
}

TEST_P(MonteringTest, FixtureChangeWithFullStorageChangesNothing)
{
    // Rows 100 to 255 are all taken, each with fixture number minus 60, so row 150 holds fixture
    // 90.
    for (int used = 100; used <= 255; ++used)
        Run(QStringLiteral("Insert Into Palett (Palett, Fikstur, Individ) Values (%1, %2, 1)").arg(used).arg(used - 60));
    EXPECT_FALSE(m_station->ChangeFixture(150));
    EXPECT_TRUE(m_operator.WasShown(QStringLiteral("Bytt fikstur"),
                                    QStringLiteral("Ingen ledig lagerplass (100-255) for fiksturen som tas av!")));
    EXPECT_EQ(Pallet3(), QStringLiteral("32|1|0|||||"));
    EXPECT_EQ(Db().SelectInt(QStringLiteral("Select Fikstur From Palett Where Palett = 150")), 90);
    // No storage row was made outside 100 to 255 as a fallback.
    EXPECT_EQ(Db().SelectInt(QStringLiteral("Select Count(*) From Palett Where Palett = 0 Or Palett > 255")), 0);
}

TEST_P(MonteringTest, ChangeWithoutPalletAtTheStation)
{
    // Station 9 has no pallet.
    m_station->SetStations(9, 9, 0);
    EXPECT_FALSE(m_station->ChangeFixture(0));
    EXPECT_TRUE(m_operator.WasShown(QStringLiteral("Mangler palett"), QStringLiteral("Finner ingen palett på monteringsstasjonen")));
}

TEST_P(MonteringTest, PartRemovedClearsTheStationPallet)
{
    // Status 3 with order, operation, material and file set, as a finished part would leave them.
    Run(QStringLiteral("Update Palett Set Status = 3, Ordre = '1', Operasjon = '2', Material = 'M', Fil = 'N' Where Palett = 3"));
    EXPECT_TRUE(m_station->PartRemoved());
    // The part data is cleared and status reset to 0, but the fixture 32 stays on the pallet.
    EXPECT_EQ(Rows(QStringLiteral("Select Status, Ordre, Operasjon, Material, Fil, Fikstur From Palett Where Palett = 3")),
              QStringList{"0|||||32"});
}

TEST_P(MonteringTest, ProgramFromAFileReplacesThePreviousOrder)
{
    Run(QStringLiteral("Update Palett Set Status = 3, Ordre = '1000001', Operasjon = '0020', SerieNr = 'SN1', "
                       "Strekkode = 12346, DokumentNr = 'DOC' Where Palett = 3"));
    // The program comes from a local file rather than SAP; the file name without extension becomes
    // FilNavn.
    const QString file = Folder() + QStringLiteral("/fra fil/654321_0010.MPF");
    WriteFile(file, "N10 T8 M6\nN20 M30");
    const int pallet = m_station->ReadyMountingPallet();
    ASSERT_EQ(pallet, 3);
    EXPECT_TRUE(m_station->LoadProgramFile(pallet, file));
    // The stored text has newline line ends turned into CR LF with a final CR LF added. Status
    // becomes 1 and the previous order, operation, serial, barcode and document number are
    // cleared.
    EXPECT_EQ(Rows(QStringLiteral("Select FilNavn, Fil, Status, Ordre, Operasjon, SerieNr, Strekkode, DokumentNr "
                                  "From Palett Where Palett = 3")),
              QStringList{"654321_0010|N10 T8 M6\r\nN20 M30\r\n|1|||||"});
    // T8 in the program gives one tool row, tool 8 for machine 7.
    EXPECT_EQ(Rows(QStringLiteral("Select Nummer, Side, MaskNo, TNo From PalettTools Where Palett = 3")),
              QStringList{"0|1|7|8"});
    Query times(Db().InternBase, QStringLiteral("Select SenesteStart, Maskineringstid From Palett Where Palett = 3"));
    ASSERT_TRUE(times.Open());
    // 8640 s is 0.1 × 86400, matching the machining time of 0.1 day stored beside it.
    EXPECT_EQ(times.FieldDateTime(QStringLiteral("SenesteStart")), m_clock.Now().addSecs(8640));
    EXPECT_DOUBLE_EQ(times.FieldDouble(QStringLiteral("Maskineringstid")), 0.1);

    // A target buffer other than the station makes the pallet count as on its way, so no ready
    // pallet is found and the operator is told.
    Run(QStringLiteral("Update Palett Set BufferTil = 1 Where Palett = 3"));
    EXPECT_EQ(m_station->ReadyMountingPallet(), 0);
    EXPECT_TRUE(m_operator.WasShown(QStringLiteral("Palett"), QStringLiteral("Ingen palett på monteringsstasjonen!")));
}

TEST_P(MonteringTest, FixtureRegisterRowsGetStorageNumbers)
{
    // Storage number 100 is taken, so the next row must get 101.
    Run(QStringLiteral("Insert Into Palett (Palett, Fikstur, Individ) Values (100, 40, 1)"));
    Query registerRows(Db().InternBase, QStringLiteral("Select * From Palett Where Fikstur > 0 Order By Fikstur, Individ"));
    ASSERT_TRUE(registerRows.Open());
    registerRows.Append();
    registerRows.SetField(QStringLiteral("BufferNaa"), 0);
    registerRows.SetField(QStringLiteral("Fikstur"), 41);
    registerRows.SetField(QStringLiteral("Individ"), 3);
    registerRows.SetField(QStringLiteral("BufferTil"), 5);
    // PrepareFixtureRecord fills in the new row's Palett as 101 and overrides the given BufferTil
    // 5 with 0 before the post.
    ASSERT_TRUE(m_station->PrepareFixtureRecord(registerRows));
    ASSERT_TRUE(registerRows.Post()) << registerRows.LastError().toStdString();
    EXPECT_EQ(Rows(QStringLiteral("Select Palett, BufferNaa, BufferTil From Palett Where Fikstur = 41")),
              QStringList{"101|0|0"});
}

TEST_P(MonteringTest, AlarmTestSaysInWordsWhetherTheAlarmWentOut)
{
    m_station->SendTestAlert();
    // The alert text is "M" plus the machine number 7, then the test sentence.
    EXPECT_EQ(Sim().LastRecord(QStringLiteral("Alert")).value(QStringLiteral("i_AlertMessage")),
              QStringLiteral("M7 - Dette er en test"));
    EXPECT_TRUE(m_operator.WasShown(QStringLiteral("Alarmtest"), QStringLiteral("Testalarmen er sendt til SAP.\rSvar fra SAP: SUCCESS")));

    // sapsim answers Alert with type E; the operator gets a single "not sent" message followed by
    // SAP's answer.
    Sim().SetFaults(QStringLiteral("Alert=E:Ingen mottaker"));
    m_operator.Clear();
    m_station->SendTestAlert();
    ASSERT_EQ(m_operator.Count(), 1);
    EXPECT_EQ(m_operator.Last().caption, QStringLiteral("Alarmtest"));
    EXPECT_TRUE(m_operator.Last().text.startsWith(QStringLiteral("Testalarmen ble ikke sendt.\rSvar fra SAP: ")))
        << m_operator.Last().text.toStdString();
}

// Runs every test of the suite once for each SQL engine.
ZELT_INSTANTIATE_ENGINES(MonteringTest);

} // namespace
} // namespace zelt::test
