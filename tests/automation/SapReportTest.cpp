// What the automation form tells SAP when a pallet starts and finishes, the program
// header it stores, the latest program it fetches, and the fixtures order routing takes
// over from storage, read back from a real sapsim's record folder.

#include "AutomationFixture.h"

#include "CellAutomation.h"
#include "CimbusU4.h"
#include "MachineAutomation.h"
#include "MachineLink.h"
#include "DBUtil.h"
#include "Routing.h"
#include "SapModul.h"
#include "SapTestSupport.h"
#include "Util.h"

#include <memory>

namespace zelt {
namespace {

using test::AutomationTest;
using test::SapSim;

const char Program[] = "%_N_P123456_MPF\r\n;PP 123456 REV 3\r\n;SPENN 11\r\nG0 X0\r\nM30\r\n";

// Each test starts with pallet 8 holding order 1000001, operation 0020, material, serial number,
// batch and the program above, and with the SAP module attached to the machine form.
class SapReportTest : public AutomationTest
{
protected:
    void SetUp() override
    {
        AutomationTest::SetUp();
        // A fatal failure in the base setup leaves no folder or database to build on, so the rest
        // is skipped.
        if (HasFatalFailure())
            return;
        // The simulator's settings are made for this test's folder and held until TearDown drops
        // them, before the base teardown runs.
        m_simSettings = std::make_unique<test::SapSimSettings>(Folder());
        // The form keeps the machine and work centre it was made with.
        SetSetting(QStringLiteral("Program"), QStringLiteral("MaskNo"), QStringLiteral("5266"));
        // Read after MaskNo is set, so the module starts from this test's settings.
        m_sap.ReadSapSettings();
        // The machine form only gets a pointer; m_sap is a fixture member and lives as long as the
        // test.
        Machine().SetSapModule(&m_sap);
        // Fil holds Program through SqlQuote, so the stored text matches it byte for byte, and the
        // start time comes from the engine's own dialect so the insert runs on each engine.
        Run(QStringLiteral("Insert Into Palett (Palett, BufferNaa, BufferTil, Status, Ordre, Operasjon, Material, SerieNr, "
                           "Batch, FilNavn, Fil, MaskineringStart) Values (8, 0, 0, 2, '1000001', '0020', 'A123456B', "
                           "'SN0001', 'B4711', 'P123456.MPF', ")
            + SqlQuote(QString::fromLatin1(Program)) + QStringLiteral(", ") + Db().Dialect().Now() + ')');
    }

    void TearDown() override
    {
        m_simSettings.reset();
        AutomationTest::TearDown();
    }

    // The simulator is one instance for the whole run and keeps its records across tests, so tests
    // compare record counts against a baseline taken first.
    SapSim &Sap() { return SapSim::Instance(); }
    QString LastLine() const { return Texts().last(); }

    std::unique_ptr<test::SapSimSettings> m_simSettings;
    TSAPDataModul m_sap;
};

// Start and finish both go out as ConfirmOperation: M004 for start, M005 for finish, with work
// centre 4712 for machine 5266, and the ;PP line of the program quoted in the log.
TEST_P(SapReportTest, StartAndFinishAreConfirmedToSap)
{
    const struct
    {
        bool finished;
        const char *variance;
        const char *line;
    } cases[] = {
        {false, "M004", "SAP, operasjonsstatus satt til startet for ordre 1000001, operasjon 0020 (PP 123456 REV 3)"},
        {true, "M005", "SAP, operasjonsstatus satt til ferdig for ordre 1000001, operasjon 0020 (PP 123456 REV 3)"},
    };
    for (const auto &c : cases) {
        // Labels any failure in this pass with its variance code.
        SCOPED_TRACE(c.variance);
        Machine().ReportOperationStatus(c.finished, 8);
        EXPECT_EQ(LastLine(), QString::fromUtf8(c.line));
        const auto record = Sap().LastRecord(QStringLiteral("ConfirmOperation"));
        EXPECT_EQ(record.value(QStringLiteral("i_OrderNo")), QStringLiteral("1000001"));
        EXPECT_EQ(record.value(QStringLiteral("i_OpNo")), QStringLiteral("0020"));
        EXPECT_EQ(record.value(QStringLiteral("i_VarianceCode")), QString::fromLatin1(c.variance));
        EXPECT_EQ(record.value(QStringLiteral("i_WorkCenterID")), QStringLiteral("4712"));
        // A run time is sent only on finish: it is empty exactly when the case is a start.
        EXPECT_EQ(record.value(QStringLiteral("i_RunTime")).isEmpty(), !c.finished);
    }

    // An answer other than "S" is logged with its message.
    Sap().SetFaults(QStringLiteral("ConfirmOperation=E:Ordre sperret"));
    // The simulator is told to answer ConfirmOperation with E and the message "Ordre sperret",
    // which the log line repeats.
    Machine().ReportOperationStatus(true, 8);
    EXPECT_EQ(LastLine(), QStringLiteral("SAP, operasjonsstatusfeil: E, Ordre sperret"));
    // Faults are cleared because the simulator outlives this test.
    Sap().SetFaults(QString());

    // Machines 5330 and 5331 report the work centre of their Maskiner row.
    Run(QStringLiteral("Insert Into Maskiner (MaskNo, WorkCenter) Values (5330, 1234)"));
    SetSetting(QStringLiteral("Program"), QStringLiteral("MaskNo"), QStringLiteral("5330"));
    Machine().ReportOperationStatus(false, 8);
    // Here the Maskiner row's work centre 1234 goes out padded to six digits, as 001234.
    EXPECT_EQ(Sap().LastRecord(QStringLiteral("ConfirmOperation")).value(QStringLiteral("i_WorkCenterID")),
              QStringLiteral("001234"));
}

TEST_P(SapReportTest, NothingIsConfirmedWithoutOrderOperationOrPallet)
{
    // Baseline, since records from earlier tests stay in the simulator.
    const int confirmed = Sap().RecordCount(QStringLiteral("ConfirmOperation"));
    // Operation 0000 counts as no operation: nothing is confirmed for pallet 9.
    Run(QStringLiteral("Insert Into Palett (Palett, BufferNaa, Status, Ordre, Operasjon) Values (9, 0, 2, '1000001', '0000')"));
    Machine().ReportOperationStatus(false, 9);
    EXPECT_EQ(LastLine(), QStringLiteral("SAP, operasjonsstatus ikke satt for ordre 1000001, operasjon 0000"));
    // A pallet that is not in the database is never confused with another one's row.
    Machine().ReportOperationStatus(false, 42);
    EXPECT_EQ(LastLine(), QStringLiteral("SAP, palett 42 ble ikke funnet i databasen"));
    // The program header looks the pallet up the same way and logs the same line for a missing
    // pallet.
    Machine().RegisterProgramHeader(42);
    EXPECT_EQ(LastLine(), QStringLiteral("SAP, palett 42 ble ikke funnet i databasen"));
    EXPECT_EQ(Sap().RecordCount(QStringLiteral("ConfirmOperation")), confirmed);

    // In test mode nothing goes to SAP.
    SetTestMode(true);
    Machine().ReportOperationStatus(false, 8);
    Machine().RegisterProgramHeader(8);
    SetTestMode(false);
    EXPECT_EQ(Sap().RecordCount(QStringLiteral("ConfirmOperation")), confirmed);
    // The last line is still the one for pallet 42: in test mode neither call logs anything new.
    EXPECT_EQ(LastLine(), QStringLiteral("SAP, palett 42 ble ikke funnet i databasen"));
}

TEST_P(SapReportTest, TheProgramHeaderIsStoredAsADocument)
{
    Machine().RegisterProgramHeader(8);
    EXPECT_EQ(LastLine(), QStringLiteral("SAP, programheader registrert for material A123456B, operasjon 0020, ordre 1000001, serienr. SN0001"));
    const auto record = Sap().LastRecord(QStringLiteral("RegisterMasterDocument"));
    EXPECT_EQ(record.value(QStringLiteral("i_Material")), QStringLiteral("A123456B"));
    EXPECT_EQ(record.value(QStringLiteral("i_OrderNo")), QStringLiteral("1000001"));
    EXPECT_EQ(record.value(QStringLiteral("i_OpNo")), QStringLiteral("0020"));
    EXPECT_EQ(record.value(QStringLiteral("i_SerialNo")), QStringLiteral("SN0001"));
    EXPECT_EQ(record.value(QStringLiteral("i_BatchNo")), QStringLiteral("B4711"));
    EXPECT_EQ(record.value(QStringLiteral("i_AttachmentName")), QStringLiteral("P123456.TXT"));
    EXPECT_EQ(record.value(QStringLiteral("i_DocumentType")), QStringLiteral("PRR"));
    EXPECT_EQ(record.value(QStringLiteral("i_DocumentPart")), QStringLiteral("P11"));
    // Only the header is attached: the three lines up to and including ";SPENN 11", with their
    // CRLF endings, stopping before "G0 X0".
    EXPECT_EQ(Sap().LastRecordedBytes(QStringLiteral("RegisterMasterDocument"), QStringLiteral("i_Attachment")),
              QByteArray("%_N_P123456_MPF\r\n;PP 123456 REV 3\r\n;SPENN 11\r\n"));

    Sap().SetFaults(QStringLiteral("RegisterMasterDocument=E:Dokument finnes"));
    Machine().RegisterProgramHeader(8);
    // The fault shows under the name RegisterDocument, not the simulator's RegisterMasterDocument.
    EXPECT_EQ(LastLine(), QStringLiteral("SAP, RegisterDocument: E, Dokument finnes"));
    Sap().SetFaults(QString());

    const int registered = Sap().RecordCount(QStringLiteral("RegisterMasterDocument"));
    // With no material, the header is not sent: the log shows an empty material and the record
    // count stays the same.
    Run(QStringLiteral("Update Palett Set Material = NULL Where Palett = 8"));
    Machine().RegisterProgramHeader(8);
    EXPECT_EQ(LastLine(), QStringLiteral("SAP, programheader ikke lagret for material , operasjon 0020"));
    EXPECT_EQ(Sap().RecordCount(QStringLiteral("RegisterMasterDocument")), registered);
}

TEST_P(SapReportTest, TheLatestProgramReplacesThePalletsWhenSapHasExactlyOne)
{
    // Reads pallet 8's stored program straight from the database, so each check sees what the
    // fetch wrote.
    const auto program = [&] {
        Query query(Db().InternBase, QStringLiteral("Select Fil From Palett Where Palett = 8"));
        EXPECT_TRUE(query.Open());
        return query.FieldText(QStringLiteral("Fil"));
    };
    // Switched off: nothing is fetched.
    const int fetched = Sap().RecordCount(QStringLiteral("RequestOrderOperation"))
                        + Sap().RecordCount(QStringLiteral("RequestMasterDocument"));
    // LastNedSisteVersjonFraSap is not yet set, so neither request reaches the simulator.
    Machine().FetchLatestProgram(8);
    EXPECT_EQ(Sap().RecordCount(QStringLiteral("RequestOrderOperation")) + Sap().RecordCount(QStringLiteral("RequestMasterDocument")),
              fetched);

    SetSetting(QStringLiteral("Program"), QStringLiteral("LastNedSisteVersjonFraSap"), QStringLiteral("1"));
    SetSetting(QStringLiteral("Program"), QStringLiteral("DocPart"), QStringLiteral("CNC"));
    // Two documents for the operation: the pallet keeps its program.
    Machine().FetchLatestProgram(8);
    // For order 1000001/0020 the simulator holds two documents; the fetch reports an error and the
    // pallet keeps Program.
    EXPECT_TRUE(InOrder({QStringLiteral("Laster ned siste versjon av partprogrammet fra SAP: 1000001/0020")}));
    EXPECT_TRUE(LastLine().startsWith(QStringLiteral("Feil med nedlasting fra Sap (S): ")));
    EXPECT_EQ(program(), QString::fromLatin1(Program));

    // One document: it becomes the pallet's program.
    Run(QStringLiteral("Update Palett Set Ordre = '1000003', Operasjon = '0020' Where Palett = 8"));
    Machine().FetchLatestProgram(8);
    const QString latest = program();
    EXPECT_NE(latest, QString::fromLatin1(Program));
    // The old size is Program's byte count from qstrlen, and the new size is the length of the
    // text read back.
    EXPECT_EQ(LastLine(), QStringLiteral("Ny fil lastet fra Sap (Gammel = %1 bytes, Ny = %2 bytes)")
                              .arg(qstrlen(Program))
                              .arg(latest.size()));

    // A pallet that is not in the database is left alone, and so is every other pallet.
    Machine().FetchLatestProgram(42);
    EXPECT_EQ(LastLine(), QStringLiteral("SAP, palett 42 ble ikke funnet i databasen"));
    EXPECT_EQ(program(), latest);
}

// Pallet 6 stands empty with status 0; rows 100 (fixture 31, individ 2) and 101 (fixture 21,
// individ 4) are stored parts for order 1000003/0020.
TEST_P(SapReportTest, AFixtureArrivingTakesOverTheStoredPart)
{
    TRoutingModul routing(Db(), m_sap);
    Cell().SetRoutingModul(&routing);
    Run(QStringLiteral("Insert Into Palett (Palett, BufferNaa, BufferTil, Status) Values (6, 3, 3, 0)"));
    Run(QStringLiteral("Insert Into Palett (Palett, BufferNaa, Fikstur, Individ, Status, Ordre, Operasjon) "
                       "Values (100, 0, 31, 2, 1, '1000003', '0020')"));
    Run(QStringLiteral("Insert Into Palett (Palett, BufferNaa, Fikstur, Individ, Status, Ordre, Operasjon) "
                       "Values (101, 0, 21, 4, 1, '1000003', '0020')"));
    // Counts the receipt line before sending, so a second arrival with the same data is still seen
    // as new; the ASSERT only leaves the lambda.
    const auto arrive = [&](const QString &data) {
        const QString line = QStringLiteral("Mottatt R_VAR_H: , PSTDATA/") + data;
        const qsizetype before = CountLogged(line);
        Sim(QStringLiteral("send-var PSTDATA ") + data);
        ASSERT_TRUE(WaitFor([&] { return CountLogged(line) > before; }));
    };

    // Ends in fixture 31 and individ 2, which match row 100, the fixture SAP names for the order.
    arrive(QStringLiteral("3|6|31|2"));
    EXPECT_TRUE(Logged(QStringLiteral("Fikstur ankommet maskinen, Fikstur=31, Individ=2")));
    EXPECT_TRUE(Texts().filter(QStringLiteral("Fikstur ankommet maskinen: ")).isEmpty());
    EXPECT_EQ(Db().SelectText(QStringLiteral("Select Ordre From Palett Where Palett = 6")), QStringLiteral("1000003"));
    EXPECT_EQ(SelectInt(QStringLiteral("Select Status From Palett Where Palett = 6")), 1);
    // Taking over the part moves row 100's order onto pallet 6, sets it to status 1 and deletes
    // row 100.
    EXPECT_EQ(SelectInt(QStringLiteral("Select Count(*) From Palett Where Palett = 100")), 0);

    // A part stored for another fixture than SAP names stays in storage.
    Run(QStringLiteral("Update Palett Set Fikstur = 0, Status = 0, Ordre = NULL Where Palett = 6"));
    // Fixture 21 and individ 4 match row 101, but SAP names fixture 31, so a deviation is logged
    // and row 101 and pallet 6 stay as they were.
    arrive(QStringLiteral("3|6|21|4"));
    EXPECT_TRUE(Logged(QStringLiteral("Fikstur ankommet maskinen: Fiksturavvik, Palett=21, SAP=31")));
    EXPECT_EQ(SelectInt(QStringLiteral("Select Count(*) From Palett Where Palett = 101")), 1);
    EXPECT_EQ(SelectInt(QStringLiteral("Select Status From Palett Where Palett = 6")), 0);
}

// Runs every test above once for each database engine.
ZELT_INSTANTIATE_ENGINES(SapReportTest);

} // namespace
} // namespace zelt
