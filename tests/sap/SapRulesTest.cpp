// Rules of the SAP data module that need no SAP answer.

#include "SapTestSupport.h"

#include "ISapInterface1.h"
#include "SapModul.h"
#include "ScriptedOperator.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace zelt::test {
namespace {

TEST(SapRules, WsdlKatalogNamesSystemAndFolder)
{
    // The cases expect a split at the first dash only when the part before it begins with IIS, so
    // IISX-A-B gives folder IISX and system A-B while PRD-IIS stays whole as the system. Without
    // such a prefix, as with QAS, the folder stays IIS.
    const struct { const char *value, *system, *folder; } cases[] = {
        {"IIS-TEST", "TEST", "IIS"}, {"QAS", "QAS", "IIS"}, {"IIS", "IIS", "IIS"},
        {"IIS-PROD", "PROD", "IIS"}, {"IISX-A-B", "A-B", "IISX"}, {"PRD-IIS", "PRD-IIS", "IIS"},
    };
    for (const auto &c : cases) {
        QString system;
        QString folder;
        SplitWsdlKatalog(QString::fromUtf8(c.value), system, folder);
        EXPECT_EQ(system, QString::fromUtf8(c.system)) << c.value;
        EXPECT_EQ(folder, QString::fromUtf8(c.folder)) << c.value;
    }
}

TEST(SapRules, FolderOfCutsAfterTheLastSeparator)
{
    // Everything up to and including the last backslash or slash is kept, so C:\P\prog.mpf gives
    // C:\P\. A name without any separator, such as prog, comes back whole rather than empty.
    const struct { const char *path, *folder; } cases[] = {
        {"C:\\P\\prog.mpf", "C:\\P\\"}, {"C:\\P\\", "C:\\P\\"}, {"prog", "prog"},
        {"/srv/nc/prog.mpf", "/srv/nc/"}, {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FolderOf(QString::fromUtf8(c.path)), QString::fromUtf8(c.folder)) << c.path;
}

TEST(SapRules, RunTimeIsRoundedHalfToEven)
{
    const QDateTime now(QDate(2026, 3, 2), QTime(12, 0));
    // 90.5 minutes (5430 seconds) lies between 90 and 91 and goes to the even 90, while 91.5
    // minutes (5490 seconds) goes to the even 92. About 90.4 minutes rounds down as usual.
    const struct { qint64 secondsAgo; const char *minutes; } cases[] = {
        {qint64(90.4 * 60), "90"}, {qint64(90.5 * 60), "90"}, {qint64(91.5 * 60), "92"}, {0, "0"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(RunTimeMinutes(now.addSecs(-c.secondsAgo), now), QString::fromUtf8(c.minutes)) << c.secondsAgo;
    EXPECT_EQ(RunTimeMinutes(QDateTime(), now), QString());
    // Up to day 10 of the date scale (9.1.1900) no start time is set; after it one is.
    for (const QDateTime unset : {QDateTime(QDate(1899, 12, 30), QTime(0, 0)), QDateTime(QDate(1900, 1, 8), QTime(12, 0)),
                                  QDateTime(QDate(1900, 1, 9), QTime(0, 0))})
        EXPECT_EQ(RunTimeMinutes(unset, now), QString()) << unset.toString().toStdString();
    // One minute past midnight of 9.1.1900 already counts as a set start time, so the boundary
    // lies between this check and the last one in the loop.
    EXPECT_FALSE(RunTimeMinutes(QDateTime(QDate(1900, 1, 9), QTime(0, 1)), now).isEmpty());
}

TEST(SapRules, DocumentNamesFromOutsideStayInTheirFolder)
{
    // Only the last part of a name survives. Slash and backslash both separate, and a drive prefix
    // such as C: is cut at its colon. A name that is or ends in .., holds a line break, or is
    // empty maps to an empty string.
    const struct { const char *name, *plain; } cases[] = {
        {"123456_0020_1468_03.DNC", "123456_0020_1468_03.DNC"},
        {"../../etc/passwd", "passwd"},
        {"..\\..\\Windows\\win.ini", "win.ini"},
        {"C:evil.DNC", "evil.DNC"},
        {"/abs/path.DNC", "path.DNC"},
        {"..", ""},
        {"dir/..", ""},
        {"bad\nname", ""},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(PlainDocumentName(QString::fromUtf8(c.name)), QString::fromUtf8(c.plain)) << c.name;
}

TEST(SapRules, WriteDocumentFileRefusesPathsAndWritesWhole)
{
    QTemporaryDir folder;
    const QString inner = folder.path() + QStringLiteral("/inner");
    QDir().mkpath(inner);
    // Each of these names holds a path part, is .. or is empty, so nothing is written. The next
    // check shows that nothing reached the parent folder either.
    for (const char *name : {"../outside.DNC", "sub/x.DNC", "..", ""})
        EXPECT_FALSE(WriteDocumentFile(inner, QString::fromUtf8(name), "x")) << name;
    EXPECT_FALSE(QFileInfo::exists(folder.path() + QStringLiteral("/outside.DNC")));

    // The explicit length of 14 keeps the embedded zero byte, so the read-back shows that the
    // whole buffer is written and not just the 6 bytes before it.
    const QByteArray contents("N10 G0\0N20 M30", 14);
    EXPECT_TRUE(WriteDocumentFile(inner, QStringLiteral("prog.DNC"), contents));
    EXPECT_EQ(ReadAll(inner + QStringLiteral("/prog.DNC")), contents);
    EXPECT_EQ(QDir(inner).entryList(QDir::Files).size(), 1) << "no temporary file is left behind";
}

TEST(SapRules, HttpBodyOfPlainChunkedAndInterimAnswers)
{
    EXPECT_EQ(HttpBody("HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\n<a/>"), QByteArray("<a/>"));
    // A 100 Continue interim answer is skipped, and the body is taken from the answer that follows
    // it, even when that answer's status is 500.
    EXPECT_EQ(HttpBody("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 500 Error\r\nContent-Type: text/xml\r\n\r\n<f/>"),
              QByteArray("<f/>"));
    // Chunks are joined in order: the 3-byte chunk <a> and the 4-byte chunk </a> give <a></a>, and
    // the zero-size chunk ends the body.
    EXPECT_EQ(HttpBody("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\n<a>\r\n4\r\n</a>\r\n0\r\n\r\n"),
              QByteArray("<a></a>"));
    // Input without a header block comes back unchanged.
    EXPECT_EQ(HttpBody("garbage"), QByteArray("garbage"));
}

TEST(SapRules, EndpointFromWsdlFollowsServiceAndPort)
{
    QTemporaryDir folder;
    const QString wsdl = folder.path() + QStringLiteral("/ISapInterface.wsdl");
    // Decoys make the lookup strict. A port with the right name sits in another service, and
    // another port sits inside the right service; both carry wrong addresses, so only
    // ISapInterfacePort of ISapInterfaceservice can give the expected URL.
    WriteFile(wsdl, R"(<?xml version="1.0"?>
<definitions xmlns="http://schemas.xmlsoap.org/wsdl/" xmlns:soap="http://schemas.xmlsoap.org/wsdl/soap/">
  <service name="Other"><port name="ISapInterfacePort"><soap:address location="http://wrong/"/></port></service>
  <service name="ISapInterfaceservice">
    <port name="OtherPort"><soap:address location="http://wrong-port/"/></port>
    <port name="ISapInterfacePort" binding="ISapInterfacebinding">
      <soap:address location="http://sap.example:8080/scripts/sapintf04.dll/soap/ISapInterface"/>
    </port>
  </service>
</definitions>)");
    QString error;
    EXPECT_EQ(EndpointFromWsdl(wsdl, &error),
              QStringLiteral("http://sap.example:8080/scripts/sapintf04.dll/soap/ISapInterface"));

    // When the service lacks the port, the result is an empty endpoint and an error text naming
    // that port.
    WriteFile(wsdl, "<definitions><service name=\"ISapInterfaceservice\"/></definitions>");
    EXPECT_TRUE(EndpointFromWsdl(wsdl, &error).isEmpty());
    EXPECT_TRUE(error.contains(QStringLiteral("ISapInterfacePort"))) << error.toStdString();
    EXPECT_TRUE(EndpointFromWsdl(folder.path() + QStringLiteral("/missing.wsdl"), &error).isEmpty());
}

TEST(SapRules, CheckResponseJudgesAndAsks)
{
    struct Case
    {
        const char *type;
        const char *message;
        int answer;             // button queued for a question, 0 for none
        bool failed;
        const char *typeAfter;
        const char *caption;    // box shown, empty for none
    };
    const Case cases[] = {
        {"S", "Alt i orden", 0, false, "S", ""},
        {"E", "SUCCESS", 0, false, "E", ""},
        {"W", "Sjekk;dette", IdYes, false, "S", "SAP advarsel"},
        {"W", "Sjekk", IdNo, true, "E", "SAP advarsel"},
        {"I", "Til info", 0, false, "S", "SAP informasjon"},
        {"E", "Feil", 0, true, "E", "SAP feilmelding"},
        {"", "Noe", 0, true, "", "SAP feilmelding"},
    };
    TSAPDataModul module;
    for (const Case &c : cases) {
        // A fresh operator per case, so Count and Last see only this case's box.
        ScriptedOperator op;
        if (c.answer)
            op.QueueButton(c.answer);
        QString type = QString::fromUtf8(c.type);
        EXPECT_EQ(module.CheckResponse(QString::fromUtf8(c.message), type), c.failed) << c.type << c.message;
        EXPECT_EQ(type, QString::fromUtf8(c.typeAfter)) << c.type << c.message;
        if (*c.caption) {
            ASSERT_EQ(op.Count(), 1) << c.type << c.message;
            EXPECT_EQ(op.Last().caption, QString::fromUtf8(c.caption));
            // The box text is the message with each semicolon turned into a line break.
            EXPECT_EQ(op.Last().text, QString::fromUtf8(c.message).replace(QLatin1Char(';'), QLatin1Char('\n')));
        } else {
            EXPECT_EQ(op.Count(), 0) << c.type << c.message;
        }
    }
}

TEST(SapRules, CheckResponseBoxesCarryTheirIcons)
{
    TSAPDataModul module;
    ScriptedOperator op;
    QString type = QStringLiteral("W");
    module.CheckResponse(QStringLiteral("x"), type);
    EXPECT_EQ(op.Last().style, MbYesNo | MbIconQuestion);
    type = QStringLiteral("I");
    module.CheckResponse(QStringLiteral("x"), type);
    // These boxes are compared through MbIconMask, so their button bits play no part.
    EXPECT_EQ(op.Last().style & MbIconMask, MbIconInformation);
    type = QStringLiteral("E");
    module.CheckResponse(QStringLiteral("x"), type);
    EXPECT_EQ(op.Last().style & MbIconMask, MbIconError);
}

TEST(SapRules, ShowSapMessageCaptionByType)
{
    const struct { const char *type, *caption; } cases[] = {
        {"E", "SAP feilmelding"}, {"W", "SAP advarsel"}, {"S", "SAP Melding"}, {"I", "SAP Melding"}, {"", "SAP Melding"},
    };
    TSAPDataModul module;
    for (const auto &c : cases) {
        ScriptedOperator op;
        module.ShowSapMessage(QStringLiteral("a;b"), QString::fromUtf8(c.type));
        ASSERT_EQ(op.Count(), 1);
        EXPECT_EQ(op.Last().caption, QString::fromUtf8(c.caption));
        EXPECT_EQ(op.Last().text, QStringLiteral("a\nb"));
    }
}

using SapSettingsTest = SapTest;

TEST_F(SapSettingsTest, ReadSapSettingsRules)
{
    // A MaskNo key with an empty value in [Program] takes precedence over the 1469 under
    // [Maskin1].
    SetSetting(QStringLiteral("Program"), QStringLiteral("MaskNo"), QString());
    SetSetting(QStringLiteral("Maskin1"), QStringLiteral("MaskNo"), QStringLiteral("1469"));
    SetSetting(QStringLiteral("Maskin1"), QStringLiteral("Katalog"), QStringLiteral("/nc/prog/main.mpf"));
    SetSetting(QStringLiteral("Program"), QStringLiteral("WsdlKatalog"), QStringLiteral("IIS-TEST"));
    TSAPDataModul module;
    module.ReadSapSettings();
    EXPECT_EQ(module.Settings().SapSystem, QStringLiteral("TEST"));
    EXPECT_EQ(module.Settings().WsdlFolder, QStringLiteral("IIS"));
    EXPECT_EQ(module.Settings().MachineNumber, QString()) << "an empty MaskNo key is read as empty";
    // Katalog is cut after its last separator, giving the same result FolderOf gives.
    EXPECT_EQ(module.Settings().Folder, QStringLiteral("/nc/prog/"));
    // This test sets neither document types, extension nor work centre. The 4712 comes from the
    // values the fixture writes; the rest are the module's defaults.
    EXPECT_EQ(module.Settings().DocumentType, QStringLiteral("PRD"));
    EXPECT_EQ(module.Settings().DocumentTypeSave, QStringLiteral("PRD"));
    EXPECT_EQ(module.Settings().NcExtension, QStringLiteral("DNC"));
    EXPECT_EQ(module.Settings().WorkCenter, QStringLiteral("4712"));
}

TEST_F(SapSettingsTest, MachineNumberDefaultsDependOnUpe)
{
    TSAPDataModul module;
    // Without [Program] MaskNo the machine number comes from [Maskin1] unless UPE is set.
    QFile::remove(Folder() + QStringLiteral("/Brya.ini"));
    // Rewriting the whole file drops the values the fixture wrote, so only [Maskin1] is left and
    // no WsdlKatalog, which leaves the system at PROD.
    WriteFile(Folder() + QStringLiteral("/Brya.ini"), "[Maskin1]\r\nMaskNo=1469\r\n");
    module.ReadSapSettings();
    EXPECT_EQ(module.Settings().MachineNumber, QStringLiteral("1469"));
    EXPECT_EQ(module.Settings().Machine, QStringLiteral("1469"));
    EXPECT_EQ(module.Settings().SapSystem, QStringLiteral("PROD"));
    // SetSetting writes into the same Brya.ini, and another ReadSapSettings on the same module
    // picks up the change.
    SetSetting(QStringLiteral("Program"), QStringLiteral("UPE"), QStringLiteral("U1"));
    module.ReadSapSettings();
    EXPECT_EQ(module.Settings().MachineNumber, QString());
    SetSetting(QStringLiteral("Program"), QStringLiteral("Machine"), QStringLiteral("M-7"));
    SetSetting(QStringLiteral("Program"), QStringLiteral("DocTypeSave"), QStringLiteral("mcs"));
    module.ReadSapSettings();
    EXPECT_EQ(module.Settings().Machine, QStringLiteral("M-7"));
    EXPECT_EQ(module.Settings().DocumentTypeSave, QStringLiteral("MCS"));
}

TEST_F(SapSettingsTest, TimeOutsAndEndpointFromTheSettings)
{
    // With only an empty [Program] section, the defaults show: 15 s to connect, 120 s to send and
    // receive, and localhost as host.
    QFile::remove(Folder() + QStringLiteral("/Brya.ini"));
    WriteFile(Folder() + QStringLiteral("/Brya.ini"), "[Program]\r\n");
    SoapTimeouts timeouts = ReadSoapTimeouts();
    EXPECT_EQ(timeouts.connectMs, 15000);
    EXPECT_EQ(timeouts.sendMs, 120000);
    EXPECT_EQ(timeouts.receiveMs, 120000);
    EXPECT_EQ(DefaultSapEndpoint(), QStringLiteral("http://localhost/scripts/sapintf04.dll/soap/ISapInterface"));
    SetSetting(QStringLiteral("Program"), QStringLiteral("SoapConnectTimeout"), QStringLiteral("700"));
    // The single SoapTimeout value sets both the send and the receive time-out.
    SetSetting(QStringLiteral("Program"), QStringLiteral("SoapTimeout"), QStringLiteral("900"));
    SetSetting(QStringLiteral("SAP"), QStringLiteral("Host"), QStringLiteral("sap01:8080"));
    timeouts = ReadSoapTimeouts();
    EXPECT_EQ(timeouts.connectMs, 700);
    EXPECT_EQ(timeouts.sendMs, 900);
    EXPECT_EQ(timeouts.receiveMs, 900);
    EXPECT_EQ(DefaultSapEndpoint(), QStringLiteral("http://sap01:8080/scripts/sapintf04.dll/soap/ISapInterface"));
}

TEST_F(SapSettingsTest, XRefFileMaskWithAndWithoutCrossReference)
{
    TSAPDataModul module;
    // The cases expect the letters around the material to be dropped (A123456B gives 123456, A12
    // gives 12). The mask joins material, operation and machine with underscores, then adds _*.
    // and the extension.
    EXPECT_EQ(module.XRefFileMask(QStringLiteral("C:\\P\\"), QStringLiteral("A123456B"), QStringLiteral("0020"),
                                  QStringLiteral("DNC"), QStringLiteral("1468")),
              QStringLiteral("C:\\P\\123456_0020_1468_*.DNC"));
    // A folder without a trailing separator gets a slash added; one ending in a backslash gets
    // none.
    EXPECT_EQ(module.XRefFileMask(Folder(), QStringLiteral("A12"), QStringLiteral("10"), QStringLiteral("DNC"),
                                  QStringLiteral("1468")),
              Folder() + QStringLiteral("/12_10_1468_*.DNC"));

    // Cross-references sit under a section named after the machine, keyed by
    // material_operation_machine. A plain value replaces the name and keeps the folder. A value
    // with a path replaces the folder too, so 123456_0030_1468 becomes /other/777_0030_*.DNC.
    WriteFile(Folder() + QStringLiteral("/XRef.ini"),
              "[1468]\r\n123456_0020_1468=654321_0010_1468\r\n123456_0030_1468=/other/777_0030\r\n");
    EXPECT_EQ(module.XRefFileMask(Folder(), QStringLiteral("A123456B"), QStringLiteral("0020"), QStringLiteral("DNC"),
                                  QStringLiteral("1468")),
              Folder() + QStringLiteral("/654321_0010_1468_*.DNC"));
    EXPECT_EQ(module.XRefFileMask(Folder(), QStringLiteral("A123456B"), QStringLiteral("0030"), QStringLiteral("DNC"),
                                  QStringLiteral("1468")),
              QStringLiteral("/other/777_0030_*.DNC"));
}

TEST_F(SapSettingsTest, PickNewestFileChoosesOrAsks)
{
    TSAPDataModul module;
    const QString folder = Folder() + QStringLiteral("/nc/");
    EXPECT_EQ(module.PickNewestFile(folder + QStringLiteral("123456_*.DNC")), QString());

    WriteFile(folder + QStringLiteral("123456_01.DNC"), "a");
    // A single match is returned before any chooser is set.
    EXPECT_EQ(module.PickNewestFile(folder + QStringLiteral("123456_*.DNC")), folder + QStringLiteral("123456_01.DNC"));

    WriteFile(folder + QStringLiteral("123456_02.DNC"), "b");
    WriteFile(folder + QStringLiteral("123456_03.DNC"), "c");
    const QDateTime base(QDate(2026, 1, 1), QTime(8, 0));
    // 02 and 03 share the newest time, 5 minutes after 01, which exercises the rule for equal
    // times.
    const struct { const char *name; int minutes; } times[] = {{"123456_01.DNC", 0}, {"123456_02.DNC", 5}, {"123456_03.DNC", 5}};
    for (const auto &t : times) {
        QFile file(folder + QString::fromUtf8(t.name));
        // setFileTime works only on an open file, hence the open before it.
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(base.addSecs(t.minutes * 60), QFileDevice::FileModificationTime));
    }
    QString offered;
    QString preselected;
    // The chooser gets the caption, the names joined by semicolons and the newest name to
    // preselect. It answers with an index into that list, so 2 picks 123456_03.DNC.
    module.SetDocumentChooser([&](const QString &caption, const QString &list, const QString &preselect) {
        EXPECT_EQ(caption, QStringLiteral("Velg dokument"));
        offered = list;
        preselected = preselect;
        return 2;
    });
    EXPECT_EQ(module.PickNewestFile(folder + QStringLiteral("123456_*.DNC")), folder + QStringLiteral("123456_03.DNC"));
    EXPECT_EQ(offered, QStringLiteral("123456_01.DNC;123456_02.DNC;123456_03.DNC"));
    EXPECT_EQ(preselected, QStringLiteral("123456_02.DNC")) << "of two equal times the first found is kept";

    // A negative answer gives an empty result.
    module.SetDocumentChooser([](const QString &, const QString &, const QString &) { return -1; });
    EXPECT_EQ(module.PickNewestFile(folder + QStringLiteral("123456_*.DNC")), QString());
}

TEST_F(SapSettingsTest, PickNewestFileAsksTheOperatorThroughTheSeam)
{
    TSAPDataModul module;
    const QString folder = Folder() + QStringLiteral("/nc/");
    WriteFile(folder + QStringLiteral("1_a.DNC"), "a");
    WriteFile(folder + QStringLiteral("1_b.DNC"), "b");
    // Without SetDocumentChooser the choice goes to the operator as a Choice prompt with the names
    // as separate items. The queued 0 picks 1_a.DNC.
    ScriptedOperator op;
    op.QueueChoice(0);
    EXPECT_EQ(module.PickNewestFile(folder + QStringLiteral("1_*.DNC")), folder + QStringLiteral("1_a.DNC"));
    ASSERT_EQ(op.Count(), 1);
    EXPECT_EQ(op.Last().kind, PromptKind::Choice);
    EXPECT_EQ(op.Last().caption, QStringLiteral("Velg dokument"));
    EXPECT_EQ(op.Last().items, QStringList({QStringLiteral("1_a.DNC"), QStringLiteral("1_b.DNC")}));
}

TEST_F(SapSettingsTest, InitDocumentResultResetsButKeepsLists)
{
    TSAPDataModul module;
    // Settings are read first, so the work centre 4712 is there to fall back on.
    module.ReadSapSettings();
    FilRetur result;
    result.OrderNo = QStringLiteral("x");
    result.OperationList = QStringLiteral("0010;0020");
    result.Files[1].Content = "old";
    result.Quantity = 7;
    // An empty last argument takes the work centre from the settings; a given one, such as 9999
    // below, is used instead.
    module.InitDocumentResult(QStringLiteral("CNC"), QStringLiteral("DNC"), result, QString());
    EXPECT_EQ(result.WorkCenter, QStringLiteral("4712"));
    EXPECT_EQ(result.OrderNo, QString());
    EXPECT_EQ(result.OrderOpnQty, QStringLiteral("1"));
    EXPECT_EQ(result.Extension, QStringLiteral("DNC"));
    EXPECT_EQ(result.AttachmentType, QStringLiteral("DNC"));
    EXPECT_EQ(result.DocumentPart, QStringLiteral("CNC"));
    EXPECT_EQ(result.Quantity, 1);
    // Quantity restarts at 1 and the machining time at 1/24, whatever they held before. The
    // operation list is kept.
    EXPECT_DOUBLE_EQ(result.MachiningTime, 1.0 / 24);
    EXPECT_EQ(result.Files[1].Content, QByteArray());
    EXPECT_EQ(result.Files[1].Version, QStringLiteral("00"));
    EXPECT_EQ(result.OperationList, QStringLiteral("0010;0020"));
    module.InitDocumentResult(QString(), QString(), result, QStringLiteral("9999"));
    EXPECT_EQ(result.WorkCenter, QStringLiteral("9999"));
}

} // namespace
} // namespace zelt::test
