// Every operation of the SAP data module against a real sapsim over loopback.

#include "SapTestSupport.h"

#include "FakeClock.h"
#include "SapModul.h"
#include "ScriptedOperator.h"
#include "Util.h"

#include <QDir>
#include <QFileInfo>

namespace zelt::test {
namespace {

// Fixture shared by every test here: each test starts from freshly read SAP settings, and m_type
// and m_message receive the answer type and text of whichever module call the test makes last.
class SapModulTest : public SapTest
{
protected:
    void SetUp() override
    {
        SapTest::SetUp();
        // The module reads its settings only here. Tests that change a setting the module keeps,
        // such as DocTypeSave, MaskNo or a machine folder, must call ReadSapSettings again before
        // the call that should see it.
        m_module.ReadSapSettings();
    }

    TSAPDataModul m_module;
    QString m_type;
    QString m_message;
};

// Builds a request for one order operation with extension DNC and document part CNC, the
// combination most fetch tests start from before they change single fields.
DocumentRequest ByOrder(const QString &order, const QString &operation)
{
    DocumentRequest request;
    request.OrderNo = order;
    request.OpNo = operation;
    request.Extension = QStringLiteral("DNC");
    request.DocumentPart = QStringLiteral("CNC");
    return request;
}

// An alert text with a semicolon and Norwegian letters must reach the simulator unchanged, so the
// text is neither split at the semicolon nor altered in encoding.
TEST_F(SapModulTest, SendAlertFillsTheRequest)
{
    m_module.SendAlert(QStringLiteral("Spindel stoppet; æøå"), m_type, m_message);
    EXPECT_EQ(m_type, QStringLiteral("S"));
    EXPECT_EQ(m_message, QStringLiteral("SUCCESS"));
    const auto record = Sim().LastRecord(QStringLiteral("Alert"));
    EXPECT_EQ(record.value(QStringLiteral("i_System")), QStringLiteral("PROD"));
    EXPECT_EQ(record.value(QStringLiteral("i_AlertCategory")), QStringLiteral("PI_MSG_ALERT"));
    EXPECT_EQ(record.value(QStringLiteral("i_AlertMessage")), QStringLiteral("Spindel stoppet; æøå"));
}

// Routing comes back as parallel semicolon-joined strings, one entry per operation in the same
// position. Here four operations give four entries in every list, including an empty first fixture
// that still keeps its place before the first semicolon.
TEST_F(SapModulTest, RequestOrderRoutingHandsBackTheLists)
{
    OrderRouting routing;
    m_module.RequestOrderRouting(QString(), QStringLiteral("1000001"), m_type, m_message, routing);
    EXPECT_EQ(m_type, QStringLiteral("S"));
    EXPECT_EQ(routing.SequenceNos, QStringLiteral("000000;000000;000000 2;000000"));
    EXPECT_EQ(routing.OpNos, QStringLiteral("0010;0020;0020;0030"));
    EXPECT_EQ(routing.WorkcenterIDs, QStringLiteral("4711;232501;232501;232501"));
    EXPECT_EQ(routing.ConfirmationNos, QStringLiteral("00012345;00012346;00012349;00012347"));
    EXPECT_EQ(routing.Statuses, QStringLiteral("COMPLETED;REL;REL;REL"));
    EXPECT_EQ(routing.Capacities, QStringLiteral("SAG1;7;8;7"));
    EXPECT_EQ(routing.Fixtures, QStringLiteral(";11;12;12"));
    EXPECT_TRUE(routing.Descriptions.startsWith(QStringLiteral("Saging;Dreiing side 1;")));

    OrderRouting byBarcode;
    // With an empty order number the barcode is sent as the confirmation ID instead, and only the
    // one operation it names comes back.
    m_module.RequestOrderRouting(QStringLiteral("00022345"), QString(), m_type, m_message, byBarcode);
    EXPECT_EQ(byBarcode.OpNos, QStringLiteral("0010"));
    EXPECT_EQ(Sim().LastRecord(QStringLiteral("RequestOrder")).value(QStringLiteral("i_ConfirmationID")),
              QStringLiteral("00022345"));

    // An unknown order number gives SAP's own "E" answer, not an exception.
    m_module.RequestOrderRouting(QString(), QStringLiteral("999"), m_type, m_message, byBarcode);
    EXPECT_EQ(m_type, QStringLiteral("E"));
}

TEST_F(SapModulTest, SendOperationStatusReportsEachStatus)
{
    // A fixed clock makes the sent date and time predictable; the start lies 90.4 minutes, that is
    // 5424 seconds, before it.
    FakeClock clock(QDateTime(QDate(2026, 3, 2), QTime(14, 30, 15)));
    const QDateTime started = clock.Now().addSecs(-qint64(90.4 * 60));
    // Each case pairs the started and finished flags with the variance code and run time expected.
    // Only a finished operation with a known start gets a run time: 5424 seconds is 90.4 minutes
    // and is sent as the whole number 90. A finished operation without a start time sends an empty
    // run time.
    const struct { bool started, finished; QDateTime start; const char *code, *runTime; } cases[] = {
        {false, false, started, "M001", ""},
        {true, false, started, "M004", ""},
        {true, true, started, "M005", "90"},
        {false, true, QDateTime(), "M005", ""},
    };
    for (const auto &c : cases) {
        // The operation "20" is expected back as "0020", padded with zeros to four digits. An
        // empty machine and work centre fall back to the configured 1468 and 4712, and the
        // sequence number defaults to "000000".
        m_module.SendOperationStatus(c.started, c.finished, c.start, QStringLiteral("20"), QStringLiteral("1000001"),
                                     QString(), QString(), m_type, m_message);
        EXPECT_EQ(m_type, QStringLiteral("S")) << m_message.toStdString();
        const auto record = Sim().LastRecord(QStringLiteral("ConfirmOperation"));
        EXPECT_EQ(record.value(QStringLiteral("i_VarianceCode")), QString::fromUtf8(c.code));
        EXPECT_EQ(record.value(QStringLiteral("i_RunTime")), QString::fromUtf8(c.runTime)) << c.code;
        EXPECT_EQ(record.value(QStringLiteral("i_OpNo")), QStringLiteral("0020"));
        EXPECT_EQ(record.value(QStringLiteral("i_SequenceNo")), QStringLiteral("000000"));
        EXPECT_EQ(record.value(QStringLiteral("i_OrderNo")), QStringLiteral("1000001"));
        EXPECT_EQ(record.value(QStringLiteral("i_CurrentDate")), QStringLiteral("2026-03-02"));
        EXPECT_EQ(record.value(QStringLiteral("i_CurrentTime")), QStringLiteral("14:30:15"));
        EXPECT_EQ(record.value(QStringLiteral("i_WorkCenterID")), QStringLiteral("4712"));
        EXPECT_EQ(record.value(QStringLiteral("i_Machine")), QStringLiteral("1468"));
        EXPECT_EQ(record.value(QStringLiteral("i_TimeType")), QStringLiteral("6"));
        EXPECT_EQ(record.value(QStringLiteral("i_TimeUnit")), QStringLiteral("MIN"));
        EXPECT_EQ(record.value(QStringLiteral("i_ConfirmationID")), QString());
    }
    // An operation number longer than four digits is sent as it stands, and an explicit machine
    // and work centre replace the configured ones.
    m_module.SendOperationStatus(true, false, started, QStringLiteral("12345"), QStringLiteral("1"),
                                 QStringLiteral("M9"), QStringLiteral("W9"), m_type, m_message);
    const auto record = Sim().LastRecord(QStringLiteral("ConfirmOperation"));
    EXPECT_EQ(record.value(QStringLiteral("i_OpNo")), QStringLiteral("12345"));
    EXPECT_EQ(record.value(QStringLiteral("i_Machine")), QStringLiteral("M9"));
    EXPECT_EQ(record.value(QStringLiteral("i_WorkCenterID")), QStringLiteral("W9"));
}

// Builds a full program document. The explicit length of 18 keeps every byte, since the literal
// holds a NUL after its first 10 bytes and a byte-array constructor without a length would stop at
// it.
MasterDocument ProgramHeader()
{
    MasterDocument document;
    document.Contents = QByteArray("%_N_HEAD\r\n\0binary\xff", 18);
    document.FileName = QStringLiteral("123456_0020.TXT");
    document.Material = QStringLiteral("A123456B");
    document.OpNo = QStringLiteral("0020");
    document.OrderNo = QStringLiteral("1000001");
    document.ProgramID = QStringLiteral("P123456_20");
    document.SerialNo = QStringLiteral("SN0001");
    document.BatchNo = QStringLiteral("B4711");
    document.Description = QStringLiteral("Part program header");
    document.DocumentPart = QStringLiteral("P11");
    document.Extension = QStringLiteral("TXT");
    return document;
}

TEST_F(SapModulTest, SaveDocumentRegistersTheBytes)
{
    // DocTypeSave is read by ReadSapSettings, so the module must read its settings again. The
    // value then shows up as both source system and document type of the registration.
    SetSetting(QStringLiteral("Program"), QStringLiteral("DocTypeSave"), QStringLiteral("MCS"));
    m_module.ReadSapSettings();
    const MasterDocument document = ProgramHeader();
    m_module.SaveDocument(document, m_type, m_message);
    EXPECT_EQ(m_type, QStringLiteral("S"));
    const auto record = Sim().LastRecord(QStringLiteral("RegisterMasterDocument"));
    EXPECT_EQ(record.value(QStringLiteral("i_SourceSystem")), QStringLiteral("MCS"));
    EXPECT_EQ(record.value(QStringLiteral("i_DocumentType")), QStringLiteral("MCS"));
    EXPECT_EQ(record.value(QStringLiteral("i_Material")), QStringLiteral("A123456B"));
    EXPECT_EQ(record.value(QStringLiteral("i_WorkCenterID")), QStringLiteral("4712"));
    EXPECT_EQ(record.value(QStringLiteral("i_Machine")), QStringLiteral("1468"));
    EXPECT_EQ(record.value(QStringLiteral("i_AttachmentName")), QStringLiteral("123456_0020.TXT"));
    EXPECT_EQ(record.value(QStringLiteral("i_DocumentPart")), QStringLiteral("P11"));
    EXPECT_EQ(record.value(QStringLiteral("i_DocumentNumber")), QString());
    // Comparing the full byte array proves the attachment is sent as binary, with nothing lost
    // after the embedded NUL, while the second attachment field stays empty.
    EXPECT_EQ(Sim().LastRecordedBytes(QStringLiteral("RegisterMasterDocument"), QStringLiteral("i_Attachment")),
              document.Contents) << "bytes after a NUL survive";
    EXPECT_EQ(Sim().LastRecordedBytes(QStringLiteral("RegisterMasterDocument"), QStringLiteral("i_Attachment4Read")),
              QByteArray());

    // A document that names its own type keeps that type when it is registered, overriding
    // DocTypeSave.
    MasterDocument typed = document;
    typed.DocumentType = QStringLiteral("PRD");
    m_module.RegisterDocument(typed, m_type, m_message);
    EXPECT_EQ(Sim().LastRecord(QStringLiteral("RegisterMasterDocument")).value(QStringLiteral("i_DocumentType")),
              QStringLiteral("PRD"));
}

// In test mode, saving writes the bytes into the configured folder instead of calling SAP.
TEST_F(SapModulTest, SaveDocumentInTestModeWritesLocally)
{
    const QString folder = Folder() + QStringLiteral("/prog/");
    QDir().mkpath(folder);
    m_module.SetFolder(folder);
    SetTestMode(true);
    const int registered = Sim().RecordCount(QStringLiteral("RegisterMasterDocument"));
    MasterDocument document = ProgramHeader();
    m_module.SaveDocument(document, m_type, m_message);
    EXPECT_EQ(m_type, QStringLiteral("S"));
    // The local name is material, operation number and extension joined: "A123456B" + "0020" +
    // ".TXT" gives A123456B0020.TXT.
    EXPECT_EQ(m_message, QStringLiteral("SUCCESS, Saved A123456B0020.TXT"));
    EXPECT_EQ(ReadAll(folder + QStringLiteral("A123456B0020.TXT")), document.Contents);
    // The simulator's record count must not change, which shows that no registration reached SAP.
    EXPECT_EQ(Sim().RecordCount(QStringLiteral("RegisterMasterDocument")), registered) << "no call in test mode";

    // A material from SAP that would lead out of the folder is not written.
    document.Material = QStringLiteral("../../escaped");
    // With material "../../escaped" the composed name would point two levels above the folder. The
    // save must fail with the Norwegian "could not be saved" message, and no file may appear
    // outside.
    m_module.SaveDocument(document, m_type, m_message);
    EXPECT_EQ(m_type, QStringLiteral("E"));
    EXPECT_EQ(m_message, QStringLiteral("Filen \"") + folder + QStringLiteral("../../escaped0020.TXT\" kunne ikke lagres!"));
    EXPECT_FALSE(QFileInfo::exists(Folder() + QStringLiteral("/../escaped0020.TXT")));

    // Neither a missing folder nor no folder at all (which would mean the root).
    for (const QString &badFolder : {Folder() + QStringLiteral("/missing/"), QString()}) {
        // A folder that does not exist and an empty folder both end in "E" rather than writing
        // anywhere else.
        m_module.SetFolder(badFolder);
        document.Material = QStringLiteral("A1");
        m_module.SaveDocument(document, m_type, m_message);
        EXPECT_EQ(m_type, QStringLiteral("E")) << badFolder.toStdString();
    }
}

TEST_F(SapModulTest, FetchDocumentByOrderFillsTheResult)
{
    // A fixed clock, so the LatestStart the module derives can be compared with the same Now plus
    // one hour.
    FakeClock clock;
    DocumentRequest request = ByOrder(QStringLiteral("1000001"), QStringLiteral("0020"));
    // Eight password characters are given, but only the first six, "ABCDEF", are expected in the
    // request.
    request.Password = QStringLiteral("ABCDEFGH");
    request.FixtureNo = QStringLiteral("11");
    request.SequenceNo = QStringLiteral("000000");
    FilRetur result;
    // With an order number the module calls RequestOrderOperation. The document part sent becomes
    // "*" because the configured machine 1468 is filled in.
    m_module.FetchDocument(request, m_type, m_message, result);
    ASSERT_EQ(m_type, QStringLiteral("S")) << m_message.toStdString();

    const auto sent = Sim().LastRecord(QStringLiteral("RequestOrderOperation"));
    EXPECT_EQ(sent.value(QStringLiteral("i_OperationMode")), QStringLiteral("PROD-ORDER"));
    EXPECT_EQ(sent.value(QStringLiteral("i_DLPW")), QStringLiteral("ABCDEF"));
    EXPECT_EQ(sent.value(QStringLiteral("i_DocumentPart")), QStringLiteral("*")) << "a machine is given";
    EXPECT_EQ(sent.value(QStringLiteral("i_Machine")), QStringLiteral("1468"));
    EXPECT_EQ(sent.value(QStringLiteral("i_WorkCenterID")), QStringLiteral("4712"));
    EXPECT_EQ(sent.value(QStringLiteral("i_DocumentType")), QStringLiteral("PRD"));
    EXPECT_EQ(sent.value(QStringLiteral("i_FikstureNo")), QStringLiteral("11"));
    EXPECT_EQ(sent.value(QStringLiteral("i_SequenceNo")), QStringLiteral("000000"));

    EXPECT_EQ(result.MaterialID, QStringLiteral("A123456B"));
    EXPECT_EQ(result.MaterialName, QStringLiteral("Flens DN100"));
    EXPECT_EQ(result.OrderNo, QStringLiteral("1000001"));
    EXPECT_EQ(result.SerialNo, QStringLiteral("SN0001"));
    // The answer's numbers are converted: the quantity becomes an integer and the duration in
    // hours becomes a fraction of a day, so 2.5 hours gives 2.5 / 24. The fixture becomes the
    // integer 11.
    EXPECT_EQ(result.Quantity, 4);
    EXPECT_DOUBLE_EQ(result.MachiningTime, 2.5 / 24);
    EXPECT_EQ(result.FixtureNo, 11);
    EXPECT_EQ(result.ChangeNo, QStringLiteral("EC-17"));
    EXPECT_EQ(result.OperationList, QStringLiteral("0010;0020;0030"));
    EXPECT_EQ(result.DocumentList, QStringLiteral("DOC-1001;DOC-1002"));
    EXPECT_EQ(result.Machine, QStringLiteral("1468"));
    EXPECT_FALSE(result.PasswordRequired);
    EXPECT_EQ(result.DocumentVersion, QStringLiteral("03"));
    EXPECT_EQ(result.LatestStart, clock.Now().addSecs(3600));
    // Files are filled in the order of the answer's attachments, each with its own name, content,
    // version and document part.
    EXPECT_EQ(result.Files[0].Name, QStringLiteral("123456_0020_7_03.DNC"));
    EXPECT_EQ(result.Files[0].Content, ReadAll(QStringLiteral(SAP_SAMPLE_DATA "/files/123456_0020_7_03.DNC")));
    EXPECT_EQ(result.Files[0].Version, QStringLiteral("03"));
    EXPECT_EQ(result.Files[0].DocumentPart, QStringLiteral("CNC"));
    EXPECT_EQ(result.Files[1].Name, QStringLiteral("123456_0020_oppspenning.txt"));
    EXPECT_EQ(result.Files[1].Description, QStringLiteral("Oppspenningsskisse"));
    EXPECT_EQ(result.Files[1].DocumentPart, QStringLiteral("TCM"));
    // A third slot exists even without a third attachment and stays empty, so indexing up to
    // Files[2] here depends on the result holding at least three slots.
    EXPECT_TRUE(result.Files[2].Content.isEmpty());
    EXPECT_TRUE(result.ListFile.isEmpty());
}

TEST_F(SapModulTest, OperationModeAndDocumentPartRules)
{
    // A barcode other than "0" or empty switches the operation mode to PROD-BARCODE; both "0" and
    // an empty barcode mean a lookup by order.
    const struct { const char *barcode, *mode; } modes[] = {
        {"00012346", "PROD-BARCODE"}, {"0", "PROD-ORDER"}, {"", "PROD-ORDER"},
    };
    for (const auto &m : modes) {
        DocumentRequest request = ByOrder(QStringLiteral("1000001"), QStringLiteral("0020"));
        request.Barcode = QString::fromUtf8(m.barcode);
        FilRetur result;
        m_module.RequestOperationDocuments(request, m_type, m_message, result);
        EXPECT_EQ(Sim().LastRecord(QStringLiteral("RequestOrderOperation")).value(QStringLiteral("i_OperationMode")),
                  QString::fromUtf8(m.mode)) << m.barcode;
        EXPECT_EQ(result.MaterialID, QStringLiteral("A123456B")) << m.barcode;
    }
    // Rules for the document part sent. Without a machine the requested part goes through
    // unchanged. With a machine a plain part becomes "*", while an empty part stays empty and a
    // part that already holds a wildcard is kept.
    const struct { const char *machine, *part, *sent; } parts[] = {
        {"", "CNC", "CNC"}, {"1468", "CNC", "*"}, {"1468", "", ""}, {"1468", "C*", "C*"},
    };
    for (const auto &p : parts) {
        DocumentRequest request = ByOrder(QStringLiteral("1000001"), QStringLiteral("0020"));
        request.Machine = QString::fromUtf8(p.machine);
        request.DocumentPart = QString::fromUtf8(p.part);
        FilRetur result;
        m_module.RequestOperationDocuments(request, m_type, m_message, result);
        EXPECT_EQ(Sim().LastRecord(QStringLiteral("RequestOrderOperation")).value(QStringLiteral("i_DocumentPart")),
                  QString::fromUtf8(p.sent)) << p.machine << "/" << p.part;
    }
}

// Without an order number the module asks for a master document by its number instead.
TEST_F(SapModulTest, FetchDocumentWithoutOrderAsksForTheMasterDocument)
{
    DocumentRequest request;
    request.DocumentNumber = QStringLiteral("DOC-1001");
    request.Extension = QStringLiteral("PDF");
    // Seven characters are given; only the first six, "123456", are sent, as in the order case.
    request.Password = QStringLiteral("1234567");
    request.Version = QStringLiteral("03");
    request.ObjectID = QStringLiteral("OBJ");
    FilRetur result;
    // A stale value put in beforehand must be gone after the call, which shows the module resets
    // the result before filling it.
    result.OrderNo = QStringLiteral("old");
    m_module.FetchDocument(request, m_type, m_message, result);
    ASSERT_EQ(m_type, QStringLiteral("S")) << m_message.toStdString();
    const auto sent = Sim().LastRecord(QStringLiteral("RequestMasterDocument"));
    EXPECT_EQ(sent.value(QStringLiteral("i_DocumentNumber")), QStringLiteral("DOC-1001"));
    EXPECT_EQ(sent.value(QStringLiteral("i_DocumentType")), QStringLiteral("PRD"));
    // For a PDF no machine is sent, even though one is configured.
    EXPECT_EQ(sent.value(QStringLiteral("i_Machine")), QString()) << "no machine for a PDF";
    EXPECT_EQ(sent.value(QStringLiteral("i_DLPW")), QStringLiteral("123456"));
    EXPECT_EQ(sent.value(QStringLiteral("i_DocumentVersion")), QStringLiteral("03"));
    EXPECT_EQ(sent.value(QStringLiteral("i_ObjectID")), QStringLiteral("OBJ"));
    EXPECT_EQ(result.Files[0].Content, ReadAll(QStringLiteral(SAP_SAMPLE_DATA "/files/123456_0020_7_03.DNC")));
    // In this path the file name stays empty in Files[0], while AttachmentName, Machine and
    // AttachmentType carry what the answer gave.
    EXPECT_EQ(result.Files[0].Name, QString());
    EXPECT_EQ(result.Files[0].Description, QStringLiteral("NC-program side 1"));
    EXPECT_EQ(result.AttachmentName, QStringLiteral("123456_0020_7_03.DNC"));
    EXPECT_EQ(result.Machine, QStringLiteral("7"));
    EXPECT_EQ(result.AttachmentType, QStringLiteral("DNC"));
    EXPECT_EQ(result.OrderNo, QString());

    // Even with no document number at all the master document is asked for.
    const int asked = Sim().RecordCount(QStringLiteral("RequestMasterDocument"));
    // An empty request still goes to SAP as a master document request; SAP's refusal comes back as
    // "E".
    m_module.FetchDocument(DocumentRequest(), m_type, m_message, result);
    EXPECT_EQ(Sim().RecordCount(QStringLiteral("RequestMasterDocument")), asked + 1);
    EXPECT_EQ(m_type, QStringLiteral("E"));
}

TEST_F(SapModulTest, DocumentNamesFromSapAreCutToPlainNames)
{
    // Writes the simulator's answer for order 7000001, operation 0010, with attachment names that
    // climb out of the folder using both slash and backslash separators.
    Sim().WriteDataFile(QStringLiteral("operations/7000001-0010.txt"),
                        "MaterialID=A999999\nOpNo=0010\nBinAttachment=654321_0010_7_01.DNC\n"
                        "AttachmentName=../../../tmp/evil.DNC\nAttachmentName2=..\\..\\evil2.DNC\n"
                        "BinAttachment2=654321_0010_7_01.DNC\n");
    FilRetur result;
    m_module.FetchDocument(ByOrder(QStringLiteral("7000001"), QStringLiteral("0010")), m_type, m_message, result);
    ASSERT_EQ(m_type, QStringLiteral("S")) << m_message.toStdString();
    // Only the last path component is kept, whichever separator the name uses, so a caller that
    // later joins the name to a folder stays inside it.
    EXPECT_EQ(result.Files[0].Name, QStringLiteral("evil.DNC"));
    EXPECT_EQ(result.AttachmentName, QStringLiteral("evil.DNC"));
    EXPECT_EQ(result.Files[1].Name, QStringLiteral("evil2.DNC"));
}

TEST_F(SapModulTest, OddNumbersInTheAnswerGetTheirDefaults)
{
    // Each case gives the raw answer text and the values expected. Text that does not parse, or is
    // empty, falls back to quantity 1, a machining time of 0.15 days and fixture 0. Surrounding
    // blanks are trimmed before parsing, so " 3 " gives 3 and " 2.5 " hours gives 2.5 / 24 days.
    const struct { const char *quantity, *duration, *fixture; int wantQuantity; double wantDays; int wantFixture; } cases[] = {
        {"abc", "abc", "x", 1, 0.15, 0},
        {"", "", "", 1, 0.15, 0},
        {" 3 ", " 2.5 ", "7", 3, 2.5 / 24, 7},
    };
    for (const auto &c : cases) {
        // The simulator's answer file is rewritten before each case, so every fetch sees only the
        // values of that case.
        Sim().WriteDataFile(QStringLiteral("operations/7000002-0010.txt"),
                            QByteArray("MaterialID=A1\nOrderOpnQty=") + c.quantity + "\nOpnDuration=" + c.duration
                                + "\nFikstureNo=" + c.fixture + "\n");
        FilRetur result;
        m_module.FetchDocument(ByOrder(QStringLiteral("7000002"), QStringLiteral("0010")), m_type, m_message, result);
        EXPECT_EQ(result.Quantity, c.wantQuantity) << c.quantity;
        EXPECT_DOUBLE_EQ(result.MachiningTime, c.wantDays) << c.duration;
        EXPECT_EQ(result.FixtureNo, c.wantFixture) << c.fixture;
    }
}

// Fixture for the lookup of program files on local disk. The folder comes from the Katalog setting
// of section "Maskin" plus the request's MachineSuffix, here Maskin1. Only the folder part of that
// path is used, since files are found next to main.mpf.
class LocalProgramFileTest : public SapModulTest
{
protected:
    void SetUp() override
    {
        SapModulTest::SetUp();
        m_programs = Folder() + QStringLiteral("/programs/");
        QDir().mkpath(m_programs);
        SetSetting(QStringLiteral("Maskin1"), QStringLiteral("Katalog"), m_programs + QStringLiteral("main.mpf"));
        m_module.ReadSapSettings();
        // Operation 0030 is used because the simulator's answer carries no program file for it, so
        // any content must come from the disk.
        m_request = ByOrder(QStringLiteral("1000001"), QStringLiteral("0030"));
        m_request.LocalLookup = true;
        m_request.FileRequired = true;
        m_request.MachineSuffix = QStringLiteral("1");
    }

    QString m_programs;
    DocumentRequest m_request;
};

TEST_F(LocalProgramFileTest, LocalFileStandsInWhenSapHasNone)
{
    // The local mask is built from characters 2 to 7 of the material, "123456" from "A123456B",
    // then the operation, the machine number and the extension: 123456_0030_1468_*.DNC. A .lst
    // file with the same base name is reported as ListFile.
    WriteFile(m_programs + QStringLiteral("123456_0030_1468_02.DNC"), "N10 lokal\r\n");
    WriteFile(m_programs + QStringLiteral("123456_0030_1468_02.lst"), "liste");
    FilRetur result;
    m_module.FetchDocument(m_request, m_type, m_message, result);
    EXPECT_EQ(m_type, QStringLiteral("S")) << m_message.toStdString();
    EXPECT_EQ(result.Files[0].Content, QByteArray("N10 lokal\r\n"));
    EXPECT_EQ(result.Files[0].Name, QStringLiteral("123456_0030_1468_02.DNC"));
    // The version is not taken from the "_02" in the local file name; the result stays at "00".
    EXPECT_EQ(result.DocumentVersion, QStringLiteral("00"));
    EXPECT_EQ(result.ListFile, m_programs + QStringLiteral("123456_0030_1468_02.lst"));
}

TEST_F(LocalProgramFileTest, MissingLocalFileIsAnErrorWhenRequired)
{
    // With nothing on disk and FileRequired set, the message names the mask that was searched.
    FilRetur result;
    m_module.FetchDocument(m_request, m_type, m_message, result);
    EXPECT_EQ(m_type, QStringLiteral("E"));
    EXPECT_EQ(m_message, QStringLiteral("Fil ble ikke funnet på disk: ") + m_programs + QStringLiteral("123456_0030_1468_*.DNC"));

    // Without FileRequired, a missing local file is no error.
    m_request.FileRequired = false;
    m_module.FetchDocument(m_request, m_type, m_message, result);
    EXPECT_EQ(m_type, QStringLiteral("S"));
}

TEST_F(LocalProgramFileTest, NoLocalLookupWithoutItsConditions)
{
    WriteFile(m_programs + QStringLiteral("123456_0030_1468_02.DNC"), "N10 lokal\r\n");
    // Each change alone switches the local look-up off.
    const std::function<void(DocumentRequest &, TSAPDataModul &)> changes[] = {
        [](DocumentRequest &r, TSAPDataModul &) { r.LocalLookup = false; },
        [](DocumentRequest &r, TSAPDataModul &) { r.Extension = QStringLiteral("MPF"); },
        [](DocumentRequest &, TSAPDataModul &m) { m.SetFolder(QString()); },
    };
    for (const auto &change : changes) {
        DocumentRequest request = m_request;
        TSAPDataModul module;
        module.ReadSapSettings();
        change(request, module);
        FilRetur result;
        module.FetchDocument(request, m_type, m_message, result);
        EXPECT_TRUE(result.Files[0].Content.isEmpty());
        EXPECT_EQ(m_type, QStringLiteral("S"));
    }
    // A configured machine number of three characters, "146", also keeps the module from looking
    // on disk.
    SetSetting(QStringLiteral("Program"), QStringLiteral("MaskNo"), QStringLiteral("146"));
    m_module.ReadSapSettings();
    FilRetur result;
    m_module.FetchDocument(m_request, m_type, m_message, result);
    EXPECT_TRUE(result.Files[0].Content.isEmpty()) << "the machine number must have four characters";
}

TEST_F(LocalProgramFileTest, PathInTheMaterialFindsNothingOutside)
{
    // The material's characters 2 to 7 would make the mask ../x/1_0010_1468_*.DNC.
    WriteFile(Folder() + QStringLiteral("/x/1_0010_1468_01.DNC"), "N10 utenfor\r\n");
    Sim().WriteDataFile(QStringLiteral("operations/7000003-0010.txt"), "MaterialID=A../x/1\nOpNo=0010\n");
    m_request.OrderNo = QStringLiteral("7000003");
    m_request.OpNo = QStringLiteral("0010");
    FilRetur result;
    m_module.FetchDocument(m_request, m_type, m_message, result);
    EXPECT_TRUE(result.Files[0].Content.isEmpty());
    // The call ends in "E" because FileRequired is set and nothing inside the folder matched.
    EXPECT_EQ(m_type, QStringLiteral("E"));
}

TEST_F(LocalProgramFileTest, MachineSectionChoosesFolderAndNumber)
{
    const QString other = Folder() + QStringLiteral("/other/");
    // Section "Maskin" plus suffix "R" supplies both the folder and a machine number of its own,
    // 1469, which then appears in the mask.
    SetSetting(QStringLiteral("MaskinR"), QStringLiteral("Katalog"), other + QStringLiteral("x.mpf"));
    SetSetting(QStringLiteral("MaskinR"), QStringLiteral("MaskNo"), QStringLiteral("1469"));
    WriteFile(other + QStringLiteral("123456_0030_1469_01.DNC"), "N10 R\r\n");
    m_request.MachineSuffix = QStringLiteral("R");
    FilRetur result;
    m_module.FetchDocument(m_request, m_type, m_message, result);
    EXPECT_EQ(result.Files[0].Content, QByteArray("N10 R\r\n"));
}

// Fixture for fetches in test mode, where a fixed local test file stands in for SAP's answer.
class TestModeFetchTest : public SapModulTest
{
protected:
    void SetUp() override
    {
        SapModulTest::SetUp();
        SetTestMode(true);
        m_request = ByOrder(QStringLiteral("1000001"), QStringLiteral("0020"));
        m_request.FileRequired = true;
    }

    DocumentRequest m_request;
};

TEST_F(TestModeFetchTest, TestFileIsTheDocument)
{
    const int asked = Sim().RecordCount(QStringLiteral("RequestOrderOperation"));
    // TestDocumentFile gives the path the module reads in test mode; the fetch returns its bytes,
    // a fixed name and serial number, and sends no request to SAP.
    WriteFile(TSAPDataModul::TestDocumentFile(), "N10 test\r\n");
    FilRetur result;
    m_module.FetchDocument(m_request, m_type, m_message, result);
    EXPECT_EQ(m_type, QStringLiteral("S"));
    EXPECT_EQ(m_message, QStringLiteral("SUCCESS, Loaded SicMarkTestFil.txt"));
    EXPECT_EQ(result.Files[0].Content, QByteArray("N10 test\r\n"));
    EXPECT_EQ(result.Files[0].Name, QStringLiteral("SicMarkTestFil"));
    EXPECT_EQ(result.SerialNo, QStringLiteral("12345678"));
    EXPECT_EQ(Sim().RecordCount(QStringLiteral("RequestOrderOperation")), asked) << "SAP is not asked in test mode";
}

TEST_F(TestModeFetchTest, MissingOrEmptyTestFile)
{
    FilRetur result;
    m_module.FetchDocument(m_request, m_type, m_message, result);
    EXPECT_EQ(m_type, QStringLiteral("E"));
    EXPECT_EQ(m_message, QStringLiteral("Filen \"") + TSAPDataModul::TestDocumentFile() + QStringLiteral("\" finnes ikke!"));

    // An empty test file counts as no document. m_type is cleared first, so the "E" must come from
    // this second call and not from the first.
    WriteFile(TSAPDataModul::TestDocumentFile(), QByteArray());
    m_type.clear();
    m_module.FetchDocument(m_request, m_type, m_message, result);
    EXPECT_EQ(m_type, QStringLiteral("E"));
    EXPECT_EQ(m_message, QStringLiteral("Ingen fil er tilgjengelig i SAP"));
}

// One operation of the module that calls SAP.
struct Operation
{
    // Name of the simulator operation, used both to aim faults at it and to label failures.
    const char *name;
    // Text that every module-made error message of this operation must start with.
    const char *prefix;
    // Runs the operation with a fixed request and writes its answer type and text into the two
    // strings.
    std::function<void(TSAPDataModul &, QString &, QString &)> call;
};

// Each operation of the module that calls SAP, with the prefix of its made-up "E".
const std::vector<Operation> &SapOperations()
{
    // Built once and shared by every test that loops over it.
    static const std::vector<Operation> operations = {
        {"Alert", "Alert SAP Exception: ", [](TSAPDataModul &m, QString &t, QString &s) { m.SendAlert(QStringLiteral("x"), t, s); }},
        {"RequestOrder", "RO SAP Exception: ",
         [](TSAPDataModul &m, QString &t, QString &s) {
             OrderRouting routing;
             m.RequestOrderRouting(QString(), QStringLiteral("1000001"), t, s, routing);
         }},
        {"ConfirmOperation", "SOS SAP Exception: ",
         [](TSAPDataModul &m, QString &t, QString &s) {
             m.SendOperationStatus(true, false, QDateTime(), QStringLiteral("20"), QStringLiteral("1000001"), QString(),
                                   QString(), t, s);
         }},
        {"RegisterMasterDocument", "Proxy Exception RegMD: ",
         [](TSAPDataModul &m, QString &t, QString &s) { m.SaveDocument(ProgramHeader(), t, s); }},
        {"RequestOrderOperation", "Proxy Exception ROO 1: ",
         [](TSAPDataModul &m, QString &t, QString &s) {
             FilRetur result;
             m.FetchDocument(ByOrder(QStringLiteral("1000001"), QStringLiteral("0020")), t, s, result);
             // Only a proxy failure is checked here; for SAP's own answers the record is filled
             // normally.
             if (t == QLatin1String("E") && s.startsWith(QLatin1String("Proxy"))) {
                 EXPECT_TRUE(result.Files[0].Content.isEmpty()) << "a failed call leaves the initial record";
             }
         }},
        {"RequestMasterDocument", "Proxy Exception ReqMD: ",
         [](TSAPDataModul &m, QString &t, QString &s) {
             DocumentRequest request;
             request.DocumentNumber = QStringLiteral("DOC-1001");
             FilRetur result;
             m.FetchDocument(request, t, s, result);
         }},
    };
    return operations;
}

// Every operation with every kind of failing answer: SAP's own E and W answers come
// through as they are; a fault, a malformed answer or a dropped connection becomes an
// "E" with the operation's prefix.
TEST_F(SapModulTest, EveryOperationTurnsFailuresIntoAnswers)
{
    // The first three faults make the simulator answer with its own type and text, which must
    // arrive exactly as sent, semicolon included. The last three must become "E" with the
    // operation's prefix; "malformed" and "drop" give no expected text, so only the prefix and a
    // non-empty reason are checked.
    const struct { const char *fault, *type, *message; bool prefixed; } faults[] = {
        {"E:Ordre sperret", "E", "Ordre sperret", false},
        {"W:Sjekk;tegning", "W", "Sjekk;tegning", false},
        {"I:Til info", "I", "Til info", false},
        {"fault:SAP nede", "E", "SAP nede", true},
        {"malformed", "E", "", true},
        {"drop", "E", "", true},
    };
    for (const Operation &operation : SapOperations()) {
        for (const auto &fault : faults) {
            const QString name = QString::fromUtf8(operation.name);
            // Faults are set for one operation by name and are replaced on each round, so only the
            // operation under test fails.
            Sim().SetFaults(name + QLatin1Char('=') + QString::fromUtf8(fault.fault));
            QString type;
            QString message;
            operation.call(m_module, type, message);
            const std::string where = std::string(operation.name) + " / " + fault.fault;
            EXPECT_EQ(type, QString::fromUtf8(fault.type)) << where << ": " << message.toStdString();
            if (fault.prefixed) {
                EXPECT_TRUE(message.startsWith(QString::fromUtf8(operation.prefix))) << where << ": " << message.toStdString();
                EXPECT_TRUE(message.contains(QString::fromUtf8(fault.message))) << where << ": " << message.toStdString();
                // The message has to be longer than the prefix alone, so some reason always
                // follows it.
                EXPECT_GT(message.size(), qsizetype(strlen(operation.prefix))) << where << ": the reason is given";
            } else {
                EXPECT_EQ(message, QString::fromUtf8(fault.message)) << where;
            }
        }
    }
}

// A slow answer past the client's time-out (kept short: a SOAP call blocks by nature)
// ends every operation with its "E" answer.
TEST_F(SapModulTest, EveryOperationEndsAtTheTimeOut)
{
    // Each answer takes 1000 ms against a 200 ms limit. The module is not asked to read its
    // settings again, so the module has to pick the time-out up at call time.
    SetSetting(QStringLiteral("Program"), QStringLiteral("SoapTimeout"), QStringLiteral("200"));
    Sim().SetFaults(QStringLiteral("*=slow:1000"));
    for (const Operation &operation : SapOperations()) {
        QString type;
        QString message;
        operation.call(m_module, type, message);
        EXPECT_EQ(type, QStringLiteral("E")) << operation.name;
        EXPECT_TRUE(message.startsWith(QString::fromUtf8(operation.prefix))) << operation.name << ": " << message.toStdString();
    }
}

// After a time-out the record keeps its initial values and the next call is answered.
TEST_F(SapModulTest, SlowAnswerEndsAtTheTimeOut)
{
    SetSetting(QStringLiteral("Program"), QStringLiteral("SoapTimeout"), QStringLiteral("300"));
    // The answer takes ten times the 300 ms limit, so the call must give up long before it.
    Sim().SetFaults(QStringLiteral("RequestOrderOperation=slow:3000"));
    FilRetur result;
    m_module.FetchDocument(ByOrder(QStringLiteral("1000001"), QStringLiteral("0020")), m_type, m_message, result);
    EXPECT_EQ(m_type, QStringLiteral("E"));
    EXPECT_TRUE(m_message.startsWith(QStringLiteral("Proxy Exception ROO 1: "))) << m_message.toStdString();
    EXPECT_TRUE(result.Files[0].Content.isEmpty());
    EXPECT_TRUE(result.MaterialID.isEmpty());

    // The next call on the same module succeeds, so a timed-out call leaves nothing behind that
    // blocks the client.
    m_module.SendAlert(QStringLiteral("etter"), m_type, m_message);
    EXPECT_EQ(m_type, QStringLiteral("S")) << m_message.toStdString();
}

// An answer that trickles in byte by byte, each byte well within the time-out, still
// ends the call at the time-out.
TEST_F(SapModulTest, TricklingAnswerEndsAtTheTimeOut)
{
    SetSetting(QStringLiteral("Program"), QStringLiteral("SoapTimeout"), QStringLiteral("400"));
    // Each byte arrives 20 ms after the last, far below the 400 ms limit, so only a time-out on
    // the whole call, not on each read, can end it.
    Sim().SetFaults(QStringLiteral("Alert=drip:20"));
    m_module.SendAlert(QStringLiteral("x"), m_type, m_message);
    EXPECT_EQ(m_type, QStringLiteral("E"));
    EXPECT_TRUE(m_message.startsWith(QStringLiteral("Alert SAP Exception: "))) << m_message.toStdString();
}

TEST_F(SapModulTest, WsdlFileAddressesTheService)
{
    // The host from the settings points at a port with nobody listening, so the alert can only
    // succeed through the address in the WSDL file.
    SetSetting(QStringLiteral("SAP"), QStringLiteral("Host"), QStringLiteral("127.0.0.1:1"));
    const QString wsdlFolder = Folder() + QStringLiteral("/root/WSDL/IIS");
    WriteFile(wsdlFolder + QStringLiteral("/ISapInterface.wsdl"),
              QStringLiteral("<definitions xmlns=\"http://schemas.xmlsoap.org/wsdl/\" "
                             "xmlns:soap=\"http://schemas.xmlsoap.org/wsdl/soap/\"><service name=\"ISapInterfaceservice\">"
                             "<port name=\"ISapInterfacePort\"><soap:address location=\"%1\"/></port></service></definitions>")
                  .arg(Sim().Endpoint()).toUtf8());
    // The IIS sub-folder of the WSDL root is searched first.
    EXPECT_EQ(m_module.FindWsdlFile(QStringLiteral("ISapInterface.wsdl")), wsdlFolder + QStringLiteral("/ISapInterface.wsdl"));
    m_module.SendAlert(QStringLiteral("via wsdl"), m_type, m_message);
    EXPECT_EQ(m_type, QStringLiteral("S")) << m_message.toStdString();

    // Without the folder of the WSDL folder setting, the WSDL root itself is searched.
    QFile::rename(wsdlFolder + QStringLiteral("/ISapInterface.wsdl"), Folder() + QStringLiteral("/root/WSDL/ISapInterface.wsdl"));
    QDir(wsdlFolder).removeRecursively();
    EXPECT_EQ(m_module.FindWsdlFile(QStringLiteral("ISapInterface.wsdl")), Folder() + QStringLiteral("/root/WSDL/ISapInterface.wsdl"));

    QDir(Folder() + QStringLiteral("/root/WSDL")).removeRecursively();
    // With neither folder present the lookup yields an empty string, and the module falls back to
    // the host from the settings.
    EXPECT_EQ(m_module.FindWsdlFile(QStringLiteral("ISapInterface.wsdl")), QString());
    m_module.SendAlert(QStringLiteral("uten wsdl"), m_type, m_message);
    EXPECT_EQ(m_type, QStringLiteral("E")) << "the default endpoint from the settings has nobody listening";
    EXPECT_TRUE(m_message.startsWith(QStringLiteral("Alert SAP Exception: ")));
}

} // namespace
} // namespace zelt::test
