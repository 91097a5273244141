// Order routing and storage records on both engines, against a real sapsim.

#include "SapCellFixture.h"

#include "DBUtil.h"
#include "Routing.h"
#include "SapModul.h"
#include "Util.h"

#include <QFile>

namespace zelt::test {
namespace {

using RoutingTest = CellSapTest;

// Builds an OrderRouting from parallel semicolon-separated lists, where the i-th operation, work
// centre, status and sequence belong to one SAP operation line. Without sequences the field stays
// a null QString, and the cases below then expect an empty SekvensNr.
OrderRouting Lists(const char *operations, const char *workCenters, const char *statuses,
                   const char *sequences = nullptr)
{
    OrderRouting routing;
    routing.OpNos = QString::fromUtf8(operations);
    routing.WorkcenterIDs = QString::fromUtf8(workCenters);
    routing.Statuses = QString::fromUtf8(statuses);
    routing.SequenceNos = sequences ? QString::fromUtf8(sequences) : QString();
    return routing;
}

// The fixture puts machines 7 and 12 on work centre 232501 and machine 8 on 232502, so 232501
// gives 7, the lower of its two machines. An unknown centre such as 4711 gives 0 from the integer
// overload. The text overload instead returns its second argument (5101 here) for the empty text,
// non-numbers, 0, negatives and unknown centres, while surrounding spaces are accepted, as "
// 232502 " gives 8.
TEST_P(RoutingTest, MachineOfWorkCenterTakesTheLowestMachine)
{
    EXPECT_EQ(Routing().MachineOfWorkCenter(232501), 7);
    EXPECT_EQ(Routing().MachineOfWorkCenter(232502), 8);
    EXPECT_EQ(Routing().MachineOfWorkCenter(4711), 0);
    const struct { const char *text; int want; } cases[] = {
        {"232501", 7}, {" 232502 ", 8}, {"4711", 5101}, {"", 5101}, {"WC-1", 5101}, {"0", 5101}, {"-232501", 5101},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Routing().MachineOfWorkCenter(QString::fromUtf8(c.text), 5101), c.want) << c.text;
}

// Which operation rows and alternatives a routing leaves, with every alternative's
// program stood in for by the test-mode document.
TEST_P(RoutingTest, BuildRoutingWritesTheOperationsLeftInTheCell)
{
    // In test mode every alternative takes its program from TestDocumentFile's content, which the
    // count at the end of each case checks by finding "T4 M6" in each stored program.
    SetTestMode(true);
    WriteFile(TSAPDataModul::TestDocumentFile(), "N10 T4 M6\r\nN20 M30\r\n");
    // Each case holds the routing handed in, the current operation, whether BuildRouting must
    // report that something remains for the cell, and the expected rows as Side|Nummer|Operasjon
    // and Nummer|MaskNo|WorkCenter|Operasjon|SekvensNr, with operations stored without leading
    // zeros.
    const struct {
        const char *name;
        OrderRouting routing;
        const char *current;
        bool remains;
        QStringList operations;
        QStringList alternatives;
    } cases[] = {
        {"alternative work centres share the row",
         Lists("0010;0020;0020;0030", "232501;232501;232502;232501", "REL;REL;REL;REL", "000000;000000;000000 2;000000"),
         "0020", true, {"1|1|20", "1|2|30"},
         {"1|7|232501|20|000000", "1|8|232502|20|000000 2", "2|7|232501|30|000000"}},
        {"a completed operation is skipped after the current one",
         Lists("0020;0030;0040", "232501;232501;232501", "REL;COMPLETED;REL"), "0020", true, {"1|1|20", "1|2|40"},
         {"1|7|232501|20|", "2|7|232501|40|"}},
        {"a left-out work centre does not cut",
         Lists("0020;0030;0040", "232501;900100;232501", "REL;REL;REL"), "0020", true, {"1|1|20", "1|2|40"},
         {"1|7|232501|20|", "2|7|232501|40|"}},
        {"a work centre outside the cell cuts",
         Lists("0020;0030;0040", "232501;4711;232501", "REL;REL;REL"), "0020", true, {"1|1|20"}, {"1|7|232501|20|"}},
        {"two sequences on one machine keep the first",
         Lists("0020;0020", "232501;232501", "REL;REL", "000000;000000 2"), "0020", true, {"1|1|20"},
         {"1|7|232501|20|000000"}},
        {"the current operation is not listed",
         Lists("0010;0020", "232501;232501", "REL;REL"), "0090", true, {}, {}},
    };
    // In the first case 0010 comes before the current 0020 and is dropped. The two 0020 lines on
    // 232501 and 232502 share row 1, as alternatives for machines 7 and 8 with their own
    // sequences, and 0030 becomes row 2. Work centre 4711 has no machine and ends the routing,
    // whereas 900100 (machine 9500) is skipped and the next operation still follows.
    for (const auto &c : cases) {
        // This side-2 row is inserted before every case and never appears in the expected lists,
        // so each call must clear all of the pallet's earlier rows on every side; that also keeps
        // one case's rows out of the next.
        Run(QStringLiteral("Insert Into PalettOperasjoner (Palett, Side, Nummer, Operasjon) Values (100, 2, 1, 99)"));
        // The operator log is cleared per case, so the count below sees only this call's messages;
        // no case expects any.
        m_operator.Clear();
        EXPECT_EQ(Routing().BuildRouting(100, 1, QStringLiteral("1000003"), QString::fromUtf8(c.current), c.routing),
                  c.remains) << c.name;
        EXPECT_EQ(Operations(100), c.operations) << c.name;
        EXPECT_EQ(Alternatives(100), c.alternatives) << c.name;
        EXPECT_EQ(m_operator.Count(), 0) << c.name;
        // Every expected alternative must be stored ready (Klar = 1) with the test document as its
        // program, so the matching rows number exactly as many as the expected alternatives.
        EXPECT_EQ(Db().SelectInt(QStringLiteral("Select Count(*) From AlternativeMaskiner Where Palett = 100 "
                                                "And Klar = 1 And Fil Like '%T4 M6%'")),
                  c.alternatives.size()) << c.name;
    }
}

TEST_P(RoutingTest, RoutingWithNothingInTheCellSaysSo)
{
    // Download requests are counted first; when nothing remains in the cell the count must not
    // grow.
    const int fetches = Sim().RecordCount(QStringLiteral("RequestOrderOperation"));
    // These old rows must be gone afterwards even though the call fails.
    AddRoutingRows(100);
    // 0010 is completed and the current 0020 lies on 4711, which has no machine, so nothing
    // remains: BuildRouting returns false and shows exactly one message.
    EXPECT_FALSE(Routing().BuildRouting(100, 1, QStringLiteral("1000004"), QStringLiteral("0020"),
                                         Lists("0010;0020;0030", "232501;4711;232501", "COMPLETED;REL;REL")));
    EXPECT_EQ(Operations(100), QStringList());
    EXPECT_EQ(Alternatives(100), QStringList());
    ASSERT_EQ(m_operator.Count(), 1);
    EXPECT_EQ(m_operator.Last().caption, QStringLiteral("Order Routing 0-0"));
    EXPECT_EQ(m_operator.Last().text, QStringLiteral("Neste operasjon er ikke i denne cellen!"));
    EXPECT_EQ(Sim().RecordCount(QStringLiteral("RequestOrderOperation")), fetches) << "nothing is downloaded";
}

TEST_P(RoutingTest, RoutingFromSapDownloadsEachMachinesProgram)
{
    QString type;
    QString message;
    OrderRouting routing;
    // The routing comes from sapsim's data for order 1000003; only type "S" is accepted, and the
    // message is printed otherwise.
    m_sap.RequestOrderRouting(QString(), QStringLiteral("1000003"), type, message, routing);
    ASSERT_EQ(type, QStringLiteral("S")) << message.toStdString();
    const int before = Sim().RecordCount(QStringLiteral("RequestOrderOperation"));

    ASSERT_TRUE(Routing().BuildRouting(100, 1, QStringLiteral("1000003"), QStringLiteral("0020"), routing));
    EXPECT_EQ(Operations(100), (QStringList{"1|1|20", "1|2|40"}));
    // The expected file names and sequences per machine come from sapsim's data for this order;
    // FilNavn carries no extension.
    EXPECT_EQ(Rows(QStringLiteral("Select Nummer, MaskNo, SekvensNr, FilNavn, Klar From AlternativeMaskiner "
                                  "Where Palett = 100 Order By Nummer, MaskNo")),
              (QStringList{"1|7|000000|111111_0020_7_01|1", "1|8|000000 2|111111_0020_8_01|1",
                           "2|7|000000|111111_0040_7_02|1"}));
    // The stored program must equal, byte for byte, the .DNC file sapsim serves for operation 0020
    // on machine 8.
    EXPECT_EQ(Db().SelectText(QStringLiteral("Select Fil From AlternativeMaskiner Where Palett = 100 And MaskNo = 8")),
              QString::fromUtf8(ReadAll(Sim().DataFolder() + QStringLiteral("/files/111111_0020_8_01.DNC"))));
    Query times(Db().InternBase, QStringLiteral("Select SenesteStart, Maskineringstid From AlternativeMaskiner "
                                                "Where Palett = 100 And MaskNo = 8"));
    ASSERT_TRUE(times.Open());
    // The fake clock stands still, so SenesteStart can be compared exactly: seven days after its
    // fixed time.
    EXPECT_EQ(times.FieldDateTime(QStringLiteral("SenesteStart")), m_clock.Now().addDays(7));
    // Maskineringstid is expected as 1.75 divided by 24, about 0.0729.
    EXPECT_DOUBLE_EQ(times.FieldDouble(QStringLiteral("Maskineringstid")), 1.75 / 24);
    EXPECT_EQ(Rows(QStringLiteral("Select Nummer, MaskNo, TNo, Vekslinger From PalettTools Where Palett = 100 "
                                  "Order By Nummer, MaskNo, TNo")),
              (QStringList{"1|7|1|2", "1|7|5|1", "1|8|2|1", "2|7|7|1"}));

    // Three requests, one per alternative written above.
    EXPECT_EQ(Sim().RecordCount(QStringLiteral("RequestOrderOperation")), before + 3);
    // The alternatives go in machine order: machine 8 last.
    const auto last = Sim().LastRecord(QStringLiteral("RequestOrderOperation"));
    EXPECT_EQ(last.value(QStringLiteral("i_OrderNo")), QStringLiteral("1000003"));
    EXPECT_EQ(last.value(QStringLiteral("i_OpNo")), QStringLiteral("0020"));
    // Machine numbers go to SAP as four digits, so 8 is sent as "0008".
    EXPECT_EQ(last.value(QStringLiteral("i_Machine")), QStringLiteral("0008"));
    EXPECT_EQ(last.value(QStringLiteral("i_WorkCenterID")), QStringLiteral("232502"));
    EXPECT_EQ(m_operator.Count(), 0);
    // After the downloads the module's Folder() must be empty again, as it was before the call.
    EXPECT_EQ(m_sap.Folder(), QString()) << "the module's own folder is back";
}

TEST_P(RoutingTest, ProgramFromTheMachinesLibraryWhenSapHasNone)
{
    // Machine 7 is told of operation 0040 without a program; its library has one.
    Sim().WriteDataFile(QStringLiteral("operations/1000003-0040-0007.txt"),
                        "OrderNo=1000003\nOpNo=0040\nMaterialID=A111111D\nExtension=DNC\nOpnDuration=0.5\n");
    // The library path is m_library plus "M" and the four-digit machine number, following the
    // fixture's ProgramBibliotek setting.
    WriteFile(m_library + QStringLiteral("M0007/111111_0040_0007_05.DNC"), "N10 T9 M6\r\nN20 M30\r\n");
    // 0050 lies on 4711, outside the cell, so only 0040 on machine 7 remains.
    const bool remains = Routing().BuildRouting(101, 1, QStringLiteral("1000003"), QStringLiteral("0040"),
                                                 Lists("0040;0050", "232501;4711", "REL;REL"));
    // The sapsim file is removed before any assertion, because a failing ASSERT returns at once
    // and would leave the file for later tests.
    QFile::remove(Sim().DataFolder() + QStringLiteral("/operations/1000003-0040-0007.txt"));
    ASSERT_TRUE(remains);
    // FilNavn is the library file's name without extension, and Fil is its exact content, CR LF
    // included.
    EXPECT_EQ(Rows(QStringLiteral("Select MaskNo, FilNavn, Fil From AlternativeMaskiner Where Palett = 101")),
              QStringList{"7|111111_0040_0007_05|N10 T9 M6\r\nN20 M30\r\n"});
    // The tool list is read from the library program, where T9 gives tool 9.
    EXPECT_EQ(Rows(QStringLiteral("Select TNo From PalettTools Where Palett = 101")), QStringList{"9"});
}

TEST_P(RoutingTest, FailedDownloadsDropTheirAlternatives)
{
    // From here every RequestOrderOperation call answers with error type E and this text.
    Sim().SetFaults(QStringLiteral("RequestOrderOperation=E:Program sperret"));
    // BuildRouting still returns true and keeps the operation row, although both of its
    // alternatives are dropped.
    EXPECT_TRUE(Routing().BuildRouting(100, 1, QStringLiteral("1000003"), QStringLiteral("0020"),
                                        Lists("0020;0020", "232501;232502", "REL;REL")));
    EXPECT_EQ(Alternatives(100), QStringList());
    EXPECT_EQ(Operations(100), QStringList{"1|1|20"});
    // Both downloads fail, one for machine 7 and one for machine 8, and each shows its own
    // message.
    ASSERT_EQ(m_operator.Count(), 2) << "one message per machine";
    EXPECT_EQ(m_operator.Last().caption, QStringLiteral("SAP feilmelding"));
    EXPECT_EQ(m_operator.Last().text, QStringLiteral("Program sperret"));
}

TEST_P(RoutingTest, DeleteStorageRecordFindsOnlyStorageRecords)
{
    // Each case names the search keys and the pallet expected deleted, where 0 means none.
    const struct {
        const char *name;
        int number;
        const char *barcode, *order, *operation;
        int deleted;
    } cases[] = {
        {"by number", 120, "", "", "", 120},
        {"by barcode", 0, "00012346", "", "", 120},
        {"by order and operation", 0, "", "O'1", "0020", 121},
        {"a pallet of the cell is never deleted", 5, "", "", "", 0},
        {"a barcode found only on a pallet of the cell", 0, "777", "", "", 0},
        {"a barcode that is no number", 0, "12 or 1=1", "", "", 0},
        {"an order whose texts only look alike", 0, "", "O'1", "20", 0},
    };
    // Per case, pallet 5 is a pallet of the cell and 120 and 121 are storage records. The barcode
    // "00012346" finds 12346 despite its leading zeros. Order O'1 with 0020 is on pallets 5 and
    // 121, but only 121 may go. "20" does not match "0020", and a barcode that is not a number
    // matches nothing.
    for (const auto &c : cases) {
        Run(QStringLiteral("Delete From Palett"));
        Run(QStringLiteral("Delete From PalettOperasjoner"));
        Run(QStringLiteral("Delete From AlternativeMaskiner"));
        Run(QStringLiteral("Delete From PalettTools"));
        Run(QStringLiteral("Insert Into Palett (Palett, Strekkode, Ordre, Operasjon) Values (5, 777, 'O''1', '0020')"));
        Run(QStringLiteral("Insert Into Palett (Palett, Strekkode, Ordre, Operasjon) Values (120, 12346, '1000001', '0020')"));
        Run(QStringLiteral("Insert Into Palett (Palett, Strekkode, Ordre, Operasjon) Values (121, 0, 'O''1', '0020')"));
        for (const int pallet : {5, 120, 121})
            AddRoutingRows(pallet);
        // DeleteStorageRecord returns true in every case, also when nothing matched.
        EXPECT_TRUE(Routing().DeleteStorageRecord(c.number, QString::fromUtf8(c.barcode), QString::fromUtf8(c.order),
                                                   QString::fromUtf8(c.operation))) << c.name;
        for (const int pallet : {5, 120, 121})
            EXPECT_EQ(RecordRows(pallet), pallet == c.deleted ? 0 : 4) << c.name << ", pallet " << pallet;
    }
}

TEST_P(RoutingTest, TransferFromSapWritesTheOrderData)
{
    Run(QStringLiteral("Insert Into Palett (Palett, BufferNaa, Fikstur, Individ, Status) Values (3, 2, 31, 1, 0)"));
    QString error;
    int fixture = -1;
    // For order 1000003, operation 0020, SAP names fixture 31, which the out-parameter returns.
    // The order data and the comment are written onto pallet 3 with status 1.
    ASSERT_TRUE(Routing().TransferFromSap(QStringLiteral("232501"), QStringLiteral("1000003"), QStringLiteral("0020"), 3,
                                           QStringLiteral("Kommentar"), error, fixture)) << error.toStdString();
    EXPECT_EQ(fixture, 31);
    EXPECT_EQ(PartData(3), QStringList{"31|1|1|1000003|0020|SN0300|A111111D|B4713|DOC-3001|Kommentar"});
    const auto request = Sim().LastRecord(QStringLiteral("RequestOrderOperation"));
    // The request carries the given work centre and the settings' machine, "0007".
    EXPECT_EQ(request.value(QStringLiteral("i_WorkCenterID")), QStringLiteral("232501"));
    EXPECT_EQ(request.value(QStringLiteral("i_Machine")), QStringLiteral("0007"));

    // Pallet 4 has no Palett row, so the transfer fails before anything is written.
    EXPECT_FALSE(Routing().TransferFromSap(QStringLiteral("232501"), QStringLiteral("1000003"), QStringLiteral("0020"), 4,
                                            QString(), error, fixture));
    EXPECT_EQ(error, QStringLiteral("Palett ikke funnet ifm. nedlasting fra SAP"));
    Sim().SetFaults(QStringLiteral("RequestOrderOperation=E:Ordre sperret"));
    EXPECT_FALSE(Routing().TransferFromSap(QStringLiteral("232501"), QStringLiteral("1000003"), QStringLiteral("0020"), 3,
                                            QString(), error, fixture));
    EXPECT_EQ(error, QStringLiteral("Ordre sperret"));
    // On SAP's refusal the error takes SAP's text, and fixture is reset to 0 from the 31 of the
    // first call.
    EXPECT_EQ(fixture, 0);
}

TEST_P(RoutingTest, FixtureArrivingWithoutStoredPart)
{
    // Neither arrival below may ask SAP for anything.
    const int fetches = Sim().RecordCount(QStringLiteral("RequestOrderOperation"));
    Run(QStringLiteral("Insert Into Palett (Palett, BufferNaa, Status, Ordre) Values (3, 1, 4, 'X')"));
    EXPECT_EQ(Routing().FixtureArrived(3, 7, 2, QStringLiteral("232501")), QString());
    // The fixture and individual are written and status goes to 0, while the order text X stays.
    EXPECT_EQ(PartData(3), QStringList{"7|2|0|X||||||"});

    // Storage record 130 holds the free fixture 9/1 without a part (status 0); when that fixture
    // arrives, the record is removed.
    Run(QStringLiteral("Insert Into Palett (Palett, BufferNaa, Fikstur, Individ, Status) Values (130, 0, 9, 1, 0)"));
    EXPECT_EQ(Routing().FixtureArrived(3, 9, 1, QStringLiteral("232501")), QString());
    EXPECT_EQ(RecordRows(130), 0) << "a free fixture's record is used up";
    EXPECT_EQ(Sim().RecordCount(QStringLiteral("RequestOrderOperation")), fetches);
}

TEST_P(RoutingTest, FixtureArrivingWithStoredPartTakesItOver)
{
    Run(QStringLiteral("Insert Into Palett (Palett, BufferNaa, Status) Values (3, 1, 0)"));
    // Record 100 holds fixture 31/4 with a part of order 1000003 and routing rows. The arrival
    // moves the order data onto pallet 3 with status 1 and removes all four rows of record 100.
    StorePart(100, 31, 4);
    EXPECT_EQ(Routing().FixtureArrived(3, 31, 4, QStringLiteral("232501")), QString());
    EXPECT_EQ(PartData(3), QStringList{"31|4|1|1000003|0020|SN0300|A111111D|B4713|DOC-3001|Fra lager med del"});
    EXPECT_EQ(RecordRows(100), 0);
}

// A part stays registered in storage until it is safely on its pallet.
TEST_P(RoutingTest, FixtureArrivingKeepsTheStoredPartOnFailure)
{
    // In the first case SAP names fixture 31 for the order while 32 arrives. With the "drop" fault
    // the call gets no answer, and its error text is only required to be non-empty. In every case
    // record 100 keeps its four rows, and pallet 3, when it is the target, gets the fixture but no
    // part data.
    const struct {
        const char *name;
        int pallet, fixture;
        const char *faults;
        const char *error;
    } cases[] = {
        {"SAP names another fixture", 3, 32, "", "Fiksturavvik, Palett=32, SAP=31"},
        {"SAP refuses", 3, 31, "RequestOrderOperation=E:Ordre sperret", "Ordre sperret"},
        {"SAP does not answer", 3, 31, "RequestOrderOperation=drop", nullptr},
        {"the pallet is not registered", 4, 31, "", "Palett ikke funnet ifm. nedlasting fra SAP"},
    };
    for (const auto &c : cases) {
        // Palett is emptied and pallet 3 re-inserted per case, so StorePart can add record 100
        // again.
        Run(QStringLiteral("Delete From Palett"));
        Run(QStringLiteral("Insert Into Palett (Palett, BufferNaa, Status) Values (3, 1, 0)"));
        StorePart(100, c.fixture, 1);
        Sim().SetFaults(QString::fromUtf8(c.faults));
        const QString error = Routing().FixtureArrived(c.pallet, c.fixture, 1, QStringLiteral("232501"));
        if (c.error) {
            EXPECT_EQ(error, QString::fromUtf8(c.error)) << c.name;
        } else {
            EXPECT_FALSE(error.isEmpty()) << c.name;
        }
        EXPECT_EQ(RecordRows(100), 4) << c.name;
        if (c.pallet == 3) {
            EXPECT_EQ(PartData(3), QStringList{QStringLiteral("%1|1|0|||||||").arg(c.fixture)}) << c.name;
        }
        // The routing tables are emptied at the end of each case, because the Delete at the top
        // clears only Palett.
        Db().Execute(QStringLiteral("Delete From PalettOperasjoner"));
        Db().Execute(QStringLiteral("Delete From AlternativeMaskiner"));
        Db().Execute(QStringLiteral("Delete From PalettTools"));
    }
}

TEST_P(RoutingTest, FixtureLeavingGetsAStorageRecord)
{
    // The departing pallet's BufferTil is carried onto the new storage record when it is 33, but
    // becomes 0 when it is 32.
    const struct { int target; int wantTarget; } cases[] = {{33, 33}, {32, 0}};
    for (const auto &c : cases) {
        Run(QStringLiteral("Delete From Palett"));
        Run(QStringLiteral("Insert Into Palett (Palett, BufferNaa, BufferTil, Fikstur, Individ, Status, Ordre) "
                           "Values (3, 2, %1, 7, 2, 1, '1000003')").arg(c.target));
        // Records 100, 101 and 103 are taken, so the lowest free storage number is 102.
        for (const int used : {100, 101, 103})
            Run(QStringLiteral("Insert Into Palett (Palett, BufferNaa) Values (%1, 0)").arg(used));
        // An empty string means success. Pallet 3 keeps its station, with BufferTil set to its
        // BufferNaa 2 and fixture, individual and status cleared.
        EXPECT_EQ(Routing().FixtureLeft(3, 7, 2), QString());
        EXPECT_EQ(Rows(QStringLiteral("Select BufferTil, Fikstur, Individ, Status From Palett Where Palett = 3")),
                  QStringList{"2|0|0|0"});
        // The new record 102 holds fixture 7/2 at no station with status 0, the target as computed
        // above and a comment naming the fixture. Its Dato is the fake clock's fixed time.
        EXPECT_EQ(Rows(QStringLiteral("Select Palett, BufferNaa, BufferTil, Fikstur, Individ, Status, Kommentar "
                                      "From Palett Where Fikstur = 7")),
                  QStringList{QStringLiteral("102|0|%1|7|2|0|Ledig fikstur 7/2").arg(c.wantTarget)});
        Query dato(Db().InternBase, QStringLiteral("Select Dato From Palett Where Palett = 102"));
        ASSERT_TRUE(dato.Open());
        EXPECT_EQ(dato.FieldDateTime(QStringLiteral("Dato")), m_clock.Now());
    }

    // A second departure of the same fixture adds no second record.
    Run(QStringLiteral("Update Palett Set Fikstur = 7, Individ = 2, Status = 1 Where Palett = 3"));
    // Record 102 already holds fixture 7/2, so leaving again clears pallet 3 but adds no record.
    EXPECT_EQ(Routing().FixtureLeft(3, 7, 2), QString());
    EXPECT_EQ(Db().SelectInt(QStringLiteral("Select Count(*) From Palett Where Fikstur = 7")), 1);
    EXPECT_EQ(Db().SelectInt(QStringLiteral("Select Fikstur + Status From Palett Where Palett = 3")), 0);
}

TEST_P(RoutingTest, FixtureLeavingFullStorageIsRefused)
{
    Run(QStringLiteral("Insert Into Palett (Palett, BufferNaa, Fikstur, Individ) Values (3, 2, 7, 2)"));
    // All 156 storage numbers, 100 to 255, are taken.
    for (int used = 100; used <= 255; ++used)
        Run(QStringLiteral("Insert Into Palett (Palett, BufferNaa) Values (%1, 0)").arg(used));
    EXPECT_EQ(Routing().FixtureLeft(3, 7, 2), QStringLiteral("Ingen ledig lagerplass (100-255) for fikstur 7/2"));
    // Refusal writes no record, neither at 0 nor above the range.
    EXPECT_EQ(Db().SelectInt(QStringLiteral("Select Count(*) From Palett Where Palett = 0 Or Palett > 255")), 0);
}

ZELT_INSTANTIATE_ENGINES(RoutingTest);

using RoutingPathTest = SapTest;

TEST_F(RoutingPathTest, ProgramLibraryLiesBelowTheDriveRoot)
{
    // The variable is saved and restored at the end, so later tests see the environment as before;
    // qgetenv returns a null array when it is unset, which tells unset apart from empty.
    const QByteArray oldDriveRoot = qgetenv("BRYA_DRIVE_ROOT");
    qunsetenv("BRYA_DRIVE_ROOT");
    // With the variable unset, the default library on drive Y is expected below Folder() +
    // "/root/drives", with M and the machine number appended.
    EXPECT_EQ(MachineProgramLibrary(QStringLiteral("0007")),
              Folder() + QStringLiteral("/root/drives/Y/PROD-FORBEREDE/PARTPROGRAM/BIBLIOTEK/TILVIRKNING/M0007/"));
    qputenv("BRYA_DRIVE_ROOT", QFile::encodeName(Folder() + QStringLiteral("/mnt")));
    SetSetting(QStringLiteral("Program"), QStringLiteral("ProgramBibliotek"), QStringLiteral("p:\\Bibliotek\\Maskin"));
    // A drive-letter setting maps to the drive root plus the upper-case letter and the path with
    // forward slashes, then the machine number and a trailing slash: p:\Bibliotek\Maskin gives
    // .../mnt/P/Bibliotek/Maskin0008/.
    EXPECT_EQ(MachineProgramLibrary(QStringLiteral("0008")), Folder() + QStringLiteral("/mnt/P/Bibliotek/Maskin0008/"));
    SetSetting(QStringLiteral("Program"), QStringLiteral("ProgramBibliotek"), Folder() + QStringLiteral("/lokal/M"));
    // A local path is used as it stands, with only the machine number and the slash added.
    EXPECT_EQ(MachineProgramLibrary(QStringLiteral("0008")), Folder() + QStringLiteral("/lokal/M0008/"));
    if (oldDriveRoot.isNull())
        qunsetenv("BRYA_DRIVE_ROOT");
    else
        qputenv("BRYA_DRIVE_ROOT", oldDriveRoot);
}

} // namespace
} // namespace zelt::test
