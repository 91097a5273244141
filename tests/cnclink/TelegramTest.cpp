/*
 * Pins the telegram text formats with fixed inputs and expected strings. Coded texts write each
 * character as its code between colons. They are padded with code 32 or cut to the width and
 * closed by "|". Variable jobs are checked for order number, variable set, NulText description and
 * '|'-joined data. The tests also cover station codes, result texts, log times, status bits, DDE
 * request kinds and the argument text of order and data jobs.
 */
#include "LinkWire.h"
#include "Telegram.h"

#include <gtest/gtest.h>

namespace zelt {
namespace {

TEST(CodedText, PadsCutsAndCloses)
{
    // "AB" at width 3 gains one code 32 and then the closing "|".
    EXPECT_EQ(EncodeCodedText(QStringLiteral("AB"), 3), QStringLiteral(":65:66:32:|"));

    const QString ordre = EncodeCodedText(QStringLiteral("ORDRE1"), 12);
    EXPECT_EQ(ordre, QStringLiteral(":79:82:68:82:69:49:32:32:32:32:32:32:|"));
    // Twelve codes give 12 leading colons, and the colon before "|" makes 13.
    EXPECT_EQ(ordre.count(':'), 13);
    EXPECT_TRUE(ordre.endsWith('|'));

    // A text longer than the width is cut, so only A and B remain.
    EXPECT_EQ(EncodeCodedText(QStringLiteral("ABCDEF"), 2), QStringLiteral(":65:66:|"));
    // Width 0 still gives the frame ":|".
    EXPECT_EQ(EncodeCodedText(QString(), 0), QStringLiteral(":|"));
}

TEST(CodedText, UsesWindowsCodePage)
{
    // The control reads codes of its Windows code page, not Unicode code points.
    EXPECT_EQ(EncodeCodedText(QStringLiteral("Ø€"), 2), QStringLiteral(":216:128:|"));
    EXPECT_EQ(DecodeCodedText(QStringLiteral(":216:128:|")), QStringLiteral("Ø€"));
}

TEST(CodedText, DecodesAndTrims)
{
    const struct
    {
        const char *coded;
        const char *text;
    } cases[] = {
        {":65:66:32:|", "AB"},
        {"xx:32:80:49:32:|", "P1"},         // whatever precedes the first colon is skipped
        {":65:zz:66:|", "AB"},              // a code that is no number is left out
        {":65:300:66:|", "AB"},             // so is a code that is no byte
        {"", ""},
        {"no colon", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(DecodeCodedText(QString::fromUtf8(c.coded)), QString::fromUtf8(c.text)) << c.coded;

    // Width 24 exceeds each text, so the round trip also shows that the padding blanks are trimmed
    // on decode.
    for (const QString &text : {QStringLiteral("ORDRE1"), QStringLiteral("Ærøskøbing 2"), QStringLiteral("x")})
        EXPECT_EQ(DecodeCodedText(EncodeCodedText(text, 24)), text);
}

TEST(ProgramUpload, SplitsCodeAndDecodesName)
{
    // The code is the part before the first "|", and the program name is the coded text after it.
    const ProgramUploadRequestData request =
        ParseProgramUpload(QStringLiteral("201|") + EncodeCodedText(QStringLiteral("PART_7.MPF"), 32));
    EXPECT_EQ(request.code, QStringLiteral("201"));
    EXPECT_EQ(request.programName, QStringLiteral("PART_7.MPF"));
    // Without a "|" there is no coded text, and the name stays empty.
    EXPECT_EQ(ParseProgramUpload(QStringLiteral("201")).programName, QString());
}

TEST(PalletPositionJob, ConvertsPalletsAndChoosesSet)
{
    // The changer is given, so the set is PALDATA: the four positions come first, then four -1
    // fields.
    const VarJob noOffset = PalletPositionJob(0, 7, 5, 3, 0);
    EXPECT_EQ(noOffset.varSet, QStringLiteral("PALDATA"));
    EXPECT_EQ(noOffset.varData, QStringLiteral("0|7|5|3|-1|-1|-1|-1"));
    EXPECT_EQ(noOffset.orderNum, 4);

    // 3 is not greater than the offset 4 and stays.
    EXPECT_EQ(PalletPositionJob(0, 7, 5, 3, 4).varData, QStringLiteral("0|3|1|3|-1|-1|-1|-1"));

    // A changer of -1 switches the set to PALDATA's alternative PALETT1 and shortens the data, as
    // this case and the next show.
    const VarJob noChanger = PalletPositionJob(-1, 7, -1, 3, 0);
    EXPECT_EQ(noChanger.varSet, QStringLiteral("PALETT1"));
    EXPECT_EQ(noChanger.varData, QStringLiteral("7|3|-1|-1|-1|-1"));
    EXPECT_EQ(PalletPositionJob(-1, 0, -1, -1, 0).varData, QStringLiteral("0|-1|-1|-1|-1"));
}

TEST(ResultText, TableTextSystemTextOrCodeAlone)
{
    // Table codes come back as the code followed by the table text in brackets. Codes with no
    // text, such as -4711 and 0, come back as the number alone.
    EXPECT_EQ(ResultText(-98),
              QStringLiteral("-98 (ERR_ORDERLIST_FULL = Når den interne oppdragslisten i RPC SINUMERIK er full, .vent og gjenta deretter oppdrag)"));
    EXPECT_EQ(ResultText(1722), QStringLiteral("1722 (CNC ikke tilgjengelig)"));
    EXPECT_EQ(ResultText(-100), QStringLiteral("-100 (ERR_WRONG_MACHINE =  Maskin navn ikke funnet)"));
    EXPECT_TRUE(ResultText(-6020).contains(QStringLiteral("SFct=21…23")));
    EXPECT_EQ(ResultText(-4711), QStringLiteral("-4711"));
    EXPECT_EQ(ResultText(0), QStringLiteral("0"));
    // Code 2 is not in the table asserted above, yet still gains a bracketed text, here the system
    // text.
    EXPECT_TRUE(ResultText(2).startsWith(QStringLiteral("2 ("))) << ResultText(2).toStdString();
}

TEST(LogStatusTime, HoursMinutesSecondsFromTheRight)
{
    const struct
    {
        const char *field;
        int hours, minutes, seconds;
    } cases[] = {
        {"1234567", 123, 45, 67},
        {"123", 0, 12, 23},
        {"10203", 1, 2, 3},
        {"45", 0, 45, 45},   // both parts start at position 1
        {"0000", 0, 0, 0},
        {"", 0, 0, 0},
        {"x1234", 0, 12, 34},  // hours that are no number count as 0
        {"99ab", 0, 99, 0},
    };
    for (const auto &c : cases) {
        // Times are fractions of a day. "10203" gives 1/24 + 2/1440 + 3/86400.
        const double expected = c.hours / 24.0 + c.minutes / 1440.0 + c.seconds / 86400.0;
        EXPECT_DOUBLE_EQ(LogStatusTime(QString::fromLatin1(c.field)), expected) << c.field;
    }
}

TEST(LogStatus, TransferTypeAndTimes)
{
    // A single field gives the transfer request, and without further fields timesGiven stays
    // false.
    const LogStatus one = ParseLogStatus(QStringLiteral("1"));
    EXPECT_TRUE(one.transferRequested);
    EXPECT_EQ(one.transferType, 1);
    EXPECT_FALSE(one.timesGiven);

    // Type 9 still requests a transfer, but its type reads as 0; three further fields set
    // timesGiven.
    const LogStatus nine = ParseLogStatus(QStringLiteral("9|0|0|0"));
    EXPECT_TRUE(nine.transferRequested);
    EXPECT_EQ(nine.transferType, 0);
    EXPECT_TRUE(nine.timesGiven);
    EXPECT_EQ(nine.machineTime, 0.0);

    // Type 8 asks for no transfer. Each following field goes through LogStatusTime, so "45" yields
    // 45 minutes and 45 seconds.
    const LogStatus times = ParseLogStatus(QStringLiteral("8|10203|45|123"));
    EXPECT_FALSE(times.transferRequested);
    EXPECT_DOUBLE_EQ(times.machineTime, 1 / 24.0 + 2 / 1440.0 + 3 / 86400.0);
    EXPECT_DOUBLE_EQ(times.spindleTime, 45 / 1440.0 + 45 / 86400.0);
    EXPECT_DOUBLE_EQ(times.axisTime, 12 / 1440.0 + 23 / 86400.0);

    EXPECT_EQ(ParseLogStatus(QStringLiteral("7")).transferType, 0);  // out of range
    EXPECT_FALSE(ParseLogStatus(QStringLiteral("junk")).transferRequested);
}

TEST(PalletSystemStatus, BitsAndRoundTrip)
{
    const PalletSystemStatus status = ParsePalletSystemStatus(QStringLiteral("12491|7"));
    // 12491 = bits 0, 1, 3, 6, 7, 12, 13
    EXPECT_TRUE(status.systemReady);
    EXPECT_TRUE(status.changerReadyForLoading);
    EXPECT_TRUE(status.loadingFinished);
    EXPECT_TRUE(status.changeAreaSafe);
    EXPECT_TRUE(status.fixtureSystemDisconnected);
    EXPECT_TRUE(status.readyForPalletChange);
    EXPECT_TRUE(status.programEnd);
    // Writing back gives only the bit number; the second field "7" is not kept.
    EXPECT_EQ(PalletSystemStatusData(status), QStringLiteral("12491"));

    // 8192 is bit 13 alone, so only programEnd is set.
    const PalletSystemStatus m30Only = ParsePalletSystemStatus(QStringLiteral("8192"));
    EXPECT_TRUE(m30Only.programEnd);
    EXPECT_FALSE(m30Only.readyForPalletChange);
    // A status that is no number leaves all bits clear.
    EXPECT_EQ(ParsePalletSystemStatus(QStringLiteral("x")).bits, 0);
}

TEST(PalletPositionsAndStationData, ParseWithZeroDefaults)
{
    // A field that is no number reads as 0, as does a field that is missing, as with the pallet of
    // "2" below.
    const PalletPositions positions = ParsePalletPositions(QStringLiteral("0|3|5|x"));
    EXPECT_EQ(positions.changer, 0);
    EXPECT_EQ(positions.machine, 3);
    EXPECT_EQ(positions.mounting, 5);
    EXPECT_EQ(positions.buffer, 0);
    EXPECT_EQ(PalletPositionsData(ParsePalletPositions(QStringLiteral("1|2|3|4"))), QStringLiteral("1|2|3|4"));

    const StationData station = ParseStationData(QStringLiteral("100|7|12|3"));
    EXPECT_EQ(station.station, 100);
    EXPECT_EQ(station.pallet, 7);
    EXPECT_EQ(station.fixture, 12);
    EXPECT_EQ(station.individual, 3);
    EXPECT_EQ(ParseStationData(QStringLiteral("2")).pallet, 0);
}

TEST(StationCodes, DatabaseStationsAndBack)
{
    const int ofs = 20;
    const int codes[] = {1, 2, 3, 100};
    // With offset 20, stations 21 to 24 are indexes 1 to 4. Their codes are 1, 2, 3 and 100, and
    // StationFromCode maps each code back.
    for (int index = 1; index <= 4; ++index) {
        EXPECT_EQ(StationCode(ofs + index, ofs), codes[index - 1]);
        EXPECT_EQ(StationFromCode(codes[index - 1], ofs), ofs + index);
        EXPECT_EQ(StationIndexCode(index), codes[index - 1]);
    }
    // A code that is none of the four gives station 0.
    EXPECT_EQ(StationFromCode(7, ofs), 0);
    // A transport to the machine targets the changer code; the buffer stays the buffer.
    EXPECT_EQ(TransportTargetCode(StationMachine), StationChanger);
    EXPECT_EQ(TransportTargetCode(StationBuffer), StationBuffer);
}

TEST(VarJobs, ResetCycleStartFixtureTransportStation)
{
    const struct
    {
        VarJob job;
        int orderNum;
        const char *set;
        const char *data;
    } cases[] = {
        {ResetJob(0), 12, "DNCREM1", "1"},
        {ResetJob(5081), 12, "DNCREM1", "1|0"},
        {CycleStartJob(5266), 2, "DNCREM1", "4"},
        {CycleStartJob(5081), 2, "DNCREM1", "4|0"},
        {FixtureDataJob(12, 3, 4711, 1, 2), 17, "PALDATA", "-1|-1|-1|-1|1203|4711|1|2"},
        {TransportJob(7, 22, 21, 20), 13, "PALTRANS", "2|1|7"},
        {TransportJob(7, 24, 23, 20), 13, "PALTRANS", "100|3|7"},
        {StationReadJob(4), 14, "PSTLESE", "100"},
        {StationReadJob(2), 14, "PSTLESE", "2"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.job.orderNum, c.orderNum) << c.data;
        EXPECT_EQ(c.job.varMode, 0);
        EXPECT_EQ(c.job.varSet, QLatin1String(c.set));
        EXPECT_EQ(c.job.varDescr, NulText());
        EXPECT_EQ(c.job.varData, QLatin1String(c.data));
    }
}

TEST(VarJobs, OrderDataIsNineCodedTextsAndOne)
{
    OrderData data;
    data.order = QStringLiteral("ORDRE1");
    data.documentName = QStringLiteral("TEGNING.PDF");
    const VarJob job = OrderDataJob(data);
    EXPECT_EQ(job.orderNum, 4);
    EXPECT_EQ(job.varSet, QStringLiteral("ORDREVAR"));
    // The order field is a coded text of width 12, the first of nine.
    EXPECT_TRUE(job.varData.startsWith(EncodeCodedText(QStringLiteral("ORDRE1"), 12)));
    // The document name loses ".PDF" in the last coded text, and the data ends with the digit 1.
    EXPECT_TRUE(job.varData.endsWith(EncodeCodedText(QStringLiteral("TEGNING"), 24) + '1'));
    // widths 12+10+18+4+18+8+18+2+24 characters, one colon each plus one per text
    EXPECT_EQ(job.varData.count(':'), 114 + 9);
    EXPECT_EQ(job.varData.count('|'), 9);

    const VarJob hmi = HmiMessageJob(QStringLiteral("P1"), 101);
    EXPECT_EQ(hmi.orderNum, 1);
    EXPECT_EQ(hmi.varSet, QStringLiteral("PDOWNLOAD"));
    // The message is a width-32 coded text followed directly by the code.
    EXPECT_EQ(hmi.varData, EncodeCodedText(QStringLiteral("P1"), 32) + QStringLiteral("101"));
}

TEST(VarJobs, OrderDataReadsBackAsItWasSent)
{
    const OrderData sent{QStringLiteral("100200300"), QStringLiteral("B7"), QStringLiteral("MAT-ÆØÅ"), QStringLiteral("0010"),
                         QStringLiteral("SN1"), QStringLiteral("010329"), QStringLiteral("D42"), QStringLiteral("01"),
                         QStringLiteral("TEGNING")};
    OrderData read;
    // "MAT-ÆØÅ" checks that the code-page characters survive the trip.
    ASSERT_TRUE(ParseOrderData(OrderDataJob(sent).varData, read));
    EXPECT_EQ(read.order, sent.order);
    EXPECT_EQ(read.batch, sent.batch);
    EXPECT_EQ(read.material, sent.material);
    EXPECT_EQ(read.operation, sent.operation);
    EXPECT_EQ(read.serialNumber, sent.serialNumber);
    EXPECT_EQ(read.workCentre, sent.workCentre);
    EXPECT_EQ(read.documentNumber, sent.documentNumber);
    EXPECT_EQ(read.documentVersion, sent.documentVersion);
    EXPECT_EQ(read.documentName, sent.documentName);

    // Rejected: empty text, a lone field, a last field of 0, and a first field that is no coded
    // text.
    for (const char *bad : {"", "1", ":65:|1", ":65:|:65:|:65:|:65:|:65:|:65:|:65:|:65:|:65:|0",
                            "x|:65:|:65:|:65:|:65:|:65:|:65:|:65:|:65:|1"})
        EXPECT_FALSE(ParseOrderData(QString::fromUtf8(bad), read)) << bad;
}

TEST(OrderAndDataJobs, ArgumentsInOrder)
{
    const QString nul = NulText();
    // ArgumentText joins the job's fields with ", "; unused names are written as NulText.
    EXPECT_EQ(DeactivateProgramJob().ArgumentText(), QStringLiteral("4, 6, %1, %1, %1, %1, 0, 1, 0, 0").arg(nul));
    EXPECT_EQ(LoadProgramJob(QStringLiteral("\\MPF.DIR\\A.MPF")).ArgumentText(),
              QStringLiteral("3, 2, \\MPF.DIR\\A.MPF, %1, %1, %1, 0, 0, 0, 0").arg(nul));
    EXPECT_EQ(ActivateProgramJob(QStringLiteral("P"), 5).ArgumentText(),
              QStringLiteral("3, 5, P, %1, %1, %1, 0, 1, 0, 0").arg(nul));
    EXPECT_EQ(UploadLogFileJob(QStringLiteral("\\LOG"), QStringLiteral("A.TXT")).names[0],
              QStringLiteral("\\LOG\\A.TXT"));
    EXPECT_EQ(DeleteFileJob(QStringLiteral("\\MPF\\A")).ArgumentText(), QStringLiteral("11, 1, \\MPF\\A, %1").arg(nul));

    // The trailing backslash of the folder is dropped in name1.
    const DataRequestJob folder = ProgramFolderRequest(101, QStringLiteral("\\MPF.DIR\\"));
    EXPECT_EQ(folder.orderNum, 101);
    EXPECT_EQ(folder.sfkt, 10);
    EXPECT_EQ(folder.name1, QStringLiteral("\\MPF.DIR"));
    EXPECT_EQ(folder.name2, nul);

    // The remote file name is fixed, and the local copy is that file name placed in the given
    // folder.
    const DataRequestJob xref = CrossReferenceRequest(QStringLiteral("/tmp/z/"));
    EXPECT_EQ(xref.orderNum, 16);
    EXPECT_EQ(xref.sfkt, 90);
    EXPECT_EQ(xref.name1, QStringLiteral("f:\\dh\\wks.dir\\__dhinf.000"));
    EXPECT_EQ(xref.name2, QStringLiteral("/tmp/z/__dhinf.000"));

    EXPECT_EQ(ToolDataRequest(QStringLiteral("/t/")).name2, QStringLiteral("/t/Tool.Txt"));
    EXPECT_EQ(LogFileRequest(90, QStringLiteral("f:\\dh\\x.wpd"), QStringLiteral("L.TXT"), QStringLiteral("/t/")).ArgumentText(),
              QStringLiteral("15, 90, f:\\dh\\x.wpd\\L.TXT, /t/L.TXT"));
    // The local name keeps only the file name of the remote path.
    EXPECT_EQ(ProgramUploadRequest(33, QStringLiteral("\\MPF.DIR\\P.MPF"), QStringLiteral("/t/")).name2,
              QStringLiteral("/t/P.MPF"));
    EXPECT_EQ(NominalLifeReturn(9, QStringLiteral("N"), QStringLiteral("/t/"), 77).ArgumentText(),
              QStringLiteral("9, 90, N, /t/TNomLT.txt, 77, 1"));
    // Passing false gives lastFile 0.
    EXPECT_EQ(ProgramFileSend(1, QStringLiteral("C"), QStringLiteral("L"), 5, false).lastFile, 0);
}

TEST(DdeRequests, Classified)
{
    // The kind comes from the number before ";" or ":". 1, 2, 11 and 201 are known kinds, and 110
    // is not.
    EXPECT_EQ(ClassifyDdeRequest(QStringLiteral("1;A;B")), DdeRequestKind::ChangeProgram);
    EXPECT_EQ(ClassifyDdeRequest(QStringLiteral("2;A")), DdeRequestKind::ToolCalculation);
    EXPECT_EQ(ClassifyDdeRequest(QStringLiteral("11")), DdeRequestKind::NominalLife);
    EXPECT_EQ(ClassifyDdeRequest(QStringLiteral("110")), DdeRequestKind::Unknown);
    EXPECT_EQ(ClassifyDdeRequest(QStringLiteral("201:P.MPF")), DdeRequestKind::Upload);

    const struct
    {
        DdeRequestKind kind;
        const char *data;
        int topicItem;
    } failures[] = {
        {DdeRequestKind::ChangeProgram, "1_0", 1},
        {DdeRequestKind::ToolCalculation, "2_0", 2},
        {DdeRequestKind::NominalLife, "11_0", 2},
        {DdeRequestKind::Upload, "", 0},
    };
    for (const auto &f : failures) {
        EXPECT_EQ(FailureAnswerFor(f.kind).data, QLatin1String(f.data));
        EXPECT_EQ(FailureAnswerFor(f.kind).topicItem, f.topicItem);
    }
    // The folder and the last extension are dropped, so "PART.7.MPF" becomes "PART.7".
    EXPECT_EQ(HmiMessageDdeData(201, QStringLiteral("\\MPF.DIR\\PART.7.MPF")), QStringLiteral("201:PART.7"));
}

TEST(JobStates, Texts)
{
    EXPECT_EQ(JobStateText(JobInactive), QStringLiteral("Inaktiv"));
    EXPECT_EQ(JobStateText(JobWaiting), QStringLiteral("Venter"));
    EXPECT_EQ(JobStateText(JobFailed), QStringLiteral("Feil"));
    EXPECT_EQ(JobStateText(JobDone), QStringLiteral("OK"));
}

} // namespace
} // namespace zelt
