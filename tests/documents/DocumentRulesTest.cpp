/*
 * Pins the text rules behind the document choices with fixed inputs and expected results. Choice
 * lines are split on "\r", and their ";" fields become a DocumentChoice, which RequestForChoice
 * turns into a SAP request. Frame texts split into barcode/order and other-page parts. The tests
 * also cover pallet marks, routing alternatives, file-name checks and the document list. UPE
 * drop-down rows are built to text and parsed back.
 */
#include "KelRegler.h"
#include "SapModul.h"
#include "UpeUnit.h"
#include "VelgDoks.h"

#include <gtest/gtest.h>

namespace zelt::test {
namespace {

TEST(ChoiceText, LabelsStopWhenFourCharactersOrFewerAreLeft)
{
    const struct
    {
        const char *text;
        QStringList labels;
    } cases[] = {
        {"\rA;P11;DNC;4712/7;P\rB;P11;DNC;4712;F\r", {"A", "B"}},
        {"A;P11;DNC\rxx\r", {"A"}},                // "xx\r" is too short to be a line
        {"A;P11;DNC\rxxxxx", {"A", "xxxxx"}},
        {"", {""}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        QStringList labels;
        for (const QString &line : ChoiceLines(QString::fromUtf8(c.text)))
            labels << ChoiceOfLine(line).label;
        EXPECT_EQ(labels, c.labels);
    }
}

TEST(ChoiceText, LineFieldsWithMachineAndDocumentationFlag)
{
    // Fields in order are label, document part, extension, work centre with machine after "/", and
    // code. A DNC extension is not documentation.
    DocumentChoice choice = ChoiceOfLine(QStringLiteral("Del klar;P11;DNC;232501/7;P"));
    EXPECT_EQ(choice.documentPart, QStringLiteral("P11"));
    EXPECT_EQ(choice.extension, QStringLiteral("DNC"));
    EXPECT_EQ(choice.workCenter, QStringLiteral("232501"));
    EXPECT_EQ(choice.machine, QStringLiteral("7"));
    EXPECT_EQ(choice.code, QStringLiteral("P"));
    EXPECT_FALSE(choice.documentation);

    // A short line is read to its end and no further.
    choice = ChoiceOfLine(QStringLiteral("Hent dokumentasjon;;pdf"));
    EXPECT_TRUE(choice.documentation);
    EXPECT_TRUE(choice.workCenter.isEmpty());
    EXPECT_TRUE(choice.machine.isEmpty());
    EXPECT_TRUE(choice.code.isEmpty());
    EXPECT_TRUE(ChoiceOfLine(QStringLiteral("Tegning;;DFD")).documentation);
}

// Every page's request to SAP carries the choice's line: the machine after "/" of the
// work-centre field goes as the machine, the code picks the local program files.
TEST(ChoiceText, RequestCarriesTheChoiceLine)
{
    const DocumentRequest request = RequestForChoice(ChoiceOfLine(QStringLiteral("Del klar;P11;DNC;232501/7;P")), false);
    EXPECT_EQ(request.DocumentPart, QStringLiteral("P11"));
    EXPECT_EQ(request.Extension, QStringLiteral("DNC"));
    EXPECT_EQ(request.WorkCenter, QStringLiteral("232501"));
    EXPECT_EQ(request.Machine, QStringLiteral("7"));
    EXPECT_EQ(request.MachineSuffix, QStringLiteral("P"));
    // LocalLookup is set for this choice with code P, and the barcode, order and document number
    // stay empty.
    EXPECT_TRUE(request.LocalLookup);
    EXPECT_FALSE(request.FileRequired);
    EXPECT_TRUE(request.Barcode.isEmpty() && request.OrderNo.isEmpty() && request.DocumentNumber.isEmpty());
    // FileRequired comes from the second argument alone, even for an empty choice.
    EXPECT_TRUE(RequestForChoice(DocumentChoice(), true).FileRequired);
}

TEST(ChoiceText, FramePartsWithAndWithoutLineFeed)
{
    // Without a line feed all pages share the choices; the barcode and order pages get
    // the documentation entry in addition.
    FrameChoiceTexts texts = SplitFrameChoices(QStringLiteral("A;P11;DNC;W/7;P\r"), QString());
    EXPECT_EQ(texts.otherPages, QStringLiteral("A;P11;DNC;W/7;P\r"));
    EXPECT_EQ(texts.barcodeAndOrder, QStringLiteral("A;P11;DNC;W/7;P\rHent dokumentasjon;;PDF"));

    // A line feed splits the text. Both parts go to barcode and order, the part after it up to the
    // tab goes to other pages, and the tab becomes "\r".
    texts = SplitFrameChoices(QStringLiteral("A;P11;DNC;W/7;P\nD;P11;DNC;W/7;\tDok;;PDF"), QString());
    EXPECT_EQ(texts.barcodeAndOrder, QStringLiteral("A;P11;DNC;W/7;P\rD;P11;DNC;W/7;\rDok;;PDF"));
    EXPECT_EQ(texts.otherPages, QStringLiteral("D;P11;DNC;W/7;"));

    // A documentation text that is given replaces "Hent dokumentasjon;;PDF".
    texts = SplitFrameChoices(QStringLiteral("A;P11;DNC;W/7;P\r"), QStringLiteral("Tegning;;DFD"));
    EXPECT_EQ(texts.barcodeAndOrder, QStringLiteral("A;P11;DNC;W/7;P\rTegning;;DFD"));
}

TEST(PalletMarks, ReadAsTheirPrefixSays)
{
    const struct
    {
        const char *text;
        PalletMark::Kind kind;
        bool valid;
        int first;
        int second;
    } cases[] = {
        {"P3+12", PalletMark::Pallet, true, 3, 12},
        {"P 3 +12", PalletMark::Pallet, true, 3, 12},
        {"DL2+5", PalletMark::DockLock, true, 2, 5},
        {"F7+2", PalletMark::Fixture, true, 7, 2},
        {"F7+100", PalletMark::Fixture, false, 7, 100},
        {"S1+99", PalletMark::Support, true, 1, 99},
        {"S0+5", PalletMark::Support, false, 0, 5},
        {"P3", PalletMark::Pallet, false, 0, 0},
        {"Pxy+1", PalletMark::Pallet, false, -1, 1},
        {"00012346", PalletMark::None, false, 0, 0},
        {"1234567890", PalletMark::None, false, 0, 0},
        {"X12+3", PalletMark::None, false, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const PalletMark mark = ParsePalletMark(QString::fromUtf8(c.text));
        EXPECT_EQ(mark.kind, c.kind);
        EXPECT_EQ(mark.valid, c.valid);
        EXPECT_EQ(mark.first, c.first);
        EXPECT_EQ(mark.second, c.second);
    }
}

TEST(FirstWordOfAField, PresetSequenceAfterTheFirstBlank)
{
    // The field is trimmed, the word runs to the first blank, and the rest is trimmed too.
    EXPECT_EQ(SplitFirstWord(QStringLiteral(" 1234567 2 ")).word, QStringLiteral("1234567"));
    EXPECT_EQ(SplitFirstWord(QStringLiteral(" 1234567 2 ")).rest, QStringLiteral("2"));
    EXPECT_EQ(SplitFirstWord(QStringLiteral("0010")).rest, QString());
}

TEST(RoutingChoice, TakesTheCellsAlternativesOfTheOperation)
{
    // The routing is parallel ";" lists, and index i of each list belongs to the same row.
    OrderRouting routing;
    routing.SequenceNos = QStringLiteral("000000;000000;000000 2;000000");
    routing.OpNos = QStringLiteral("0010;0020;0020;0030");
    routing.WorkcenterIDs = QStringLiteral("4711;232501;232501;232501");
    routing.ConfirmationNos = QStringLiteral("00012345;00012346;00012349;00012347");
    routing.Descriptions = QStringLiteral("Saging;Dreiing side 1;Dreiing alternativ;Dreiing side 2");
    routing.Capacities = QStringLiteral("SAG1;7;;8");

    // The filter is operation 0020 on work centre 232501 and machine 7. Rows 2 and 3 match and are
    // numbered Alt. 1 and 2 in list order; row 1 is another operation and work centre.
    std::vector<RoutingAlternative> taken =
        RoutingAlternatives(routing, QString(), QStringLiteral("0020"), QStringLiteral("232501"), QStringLiteral("7"));
    ASSERT_EQ(taken.size(), 2u);
    EXPECT_EQ(taken[0].text, QStringLiteral("0020 - Alt. 1 - Dreiing side 1"));
    EXPECT_EQ(taken[1].text, QStringLiteral("0020 - Alt. 2 - Dreiing alternativ"));
    EXPECT_EQ(taken[1].sequence, QStringLiteral("000000 2"));

    // Confirmation 00012347 selects row 4, operation 0030, whose capacity is 8 and not 7.
    taken = RoutingAlternatives(routing, QStringLiteral("00012347"), QString(), QStringLiteral("232501"),
                                QStringLiteral("7"));
    EXPECT_TRUE(taken.empty());   // the operation runs on machine 8

    // Lists of different lengths are read as far as they go.
    routing.Capacities = QStringLiteral("SAG1");
    routing.Descriptions.clear();
    // With a single capacity, row 4 has none and is taken; the missing description leaves the text
    // ending in "- ".
    taken = RoutingAlternatives(routing, QStringLiteral("00012347"), QString(), QStringLiteral("232501"),
                                QStringLiteral("7"));
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0].text, QStringLiteral("0030 - Alt. 1 - "));
}

TEST(OutsideNames, OnlyPlainNamesMayBecomeFileNames)
{
    for (const char *name : {"A123456_0020_7_03.DNC", "les meg.pdf", "Ordre 7.txt", "æøå.DFD"})
        EXPECT_TRUE(IsPlainName(QString::fromUtf8(name))) << name;
    // Rejected are empty names, parent references, either slash, a drive colon, "..", and control
    // characters.
    for (const char *name : {"", "..", "../x", "a/b", "a\\b", "C:x", "x..y", "a\rb", "a\nb", "\t"})
        EXPECT_FALSE(IsPlainName(QString::fromUtf8(name))) << name;
    // Trailing separators of either kind are dropped before the last folder is taken.
    EXPECT_EQ(LastFolderName(QStringLiteral("C:\\CNC\\M7\\")), QStringLiteral("M7"));
    EXPECT_EQ(LastFolderName(QStringLiteral("/data/NC/M7//")), QStringLiteral("M7"));
    EXPECT_EQ(BaseNameOf(QStringLiteral("/a/b/123456_0020_X.DNC")), QStringLiteral("123456_0020_X"));
}

TEST(DocumentList, ShortEntriesAreReadToTheirEnd)
{
    // Entries are separated by "+", and the trailing empty one is dropped. Fields are read by
    // position: object id sixth, file name eighth. "D2;PRD" leaves the later fields empty.
    const std::vector<DocumentListEntry> entries =
        ParseDocumentList(QStringLiteral("D1;TCM;000;01;Skisse;OBJ1;PDF;skisse.pdf+D2;PRD+"));
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].fileName, QStringLiteral("skisse.pdf"));
    EXPECT_EQ(entries[0].objectId, QStringLiteral("OBJ1"));
    EXPECT_EQ(entries[1].type, QStringLiteral("PRD"));
    EXPECT_TRUE(entries[1].part.isEmpty());
    EXPECT_TRUE(entries[1].fileName.isEmpty());
    EXPECT_TRUE(ParseDocumentList(QString()).empty());
}

TEST(DocumentList, ProgramPartsAreNotDocumentation)
{
    for (const char *part : {"P01", "P11", "P99"})
        EXPECT_TRUE(IsProgramDocumentPart(QString::fromUtf8(part))) << part;
    // Only "P" with two digits from 01 to 99 counts as a program part.
    for (const char *part : {"P00", "PXY", "P1", "P100", "Q11", "", "P1A"})
        EXPECT_FALSE(IsProgramDocumentPart(QString::fromUtf8(part))) << part;
    EXPECT_TRUE(DocumentationEntries(QStringLiteral("D1;PRD;P11;00;Program;O;DNC;p.DNC")).empty());
    // Of the two entries only the second, with part P00, counts as documentation.
    EXPECT_EQ(DocumentationEntries(QStringLiteral("D1;PRD;P11;00;P;O;DNC;p.DNC+D2;TCM;P00;00;S;O;PDF;s.pdf")).size(),
              1u);
}

TEST(DocumentList, ViewedFileNameTakesTheEntrysExtension)
{
    DocumentListEntry entry;
    entry.description = QStringLiteral("Tegning: side 1");
    entry.fileName = QStringLiteral("t.v2.PDF");
    // The name is order_operation_description, with the colon turned into a blank, plus the
    // extension after the last dot of the file name.
    EXPECT_EQ(ViewedDocumentName(QStringLiteral("1000001"), QStringLiteral("0020"), entry),
              QStringLiteral("1000001_0020_Tegning  side 1.PDF"));
}

TEST(DropDownSetup, OnlyTheFirstPdfRowGetsTheTab)
{
    const std::vector<UpeRow> rows{{QStringLiteral("A"), QStringLiteral("P11"), QStringLiteral("DNC"),
                                    QStringLiteral("W"), QStringLiteral("7"), QStringLiteral("P")},
                                   {QStringLiteral("B"), QString(), QStringLiteral("pdf"), QString(), QString(), QString()},
                                   {QString(), QStringLiteral("skipped"), QString(), QString(), QString(), QString()},
                                   {QStringLiteral("C"), QStringLiteral("P11"), QStringLiteral("DNC"),
                                    QStringLiteral("W"), QString(), QStringLiteral("F")}};
    const QString text = BuildUpeText(rows);
    // Machine "7" follows the work centre after "/". The first pdf row is joined by a tab instead
    // of "\r", the row with an empty label is skipped, and C's empty machine leaves no "/".
    EXPECT_EQ(text, QStringLiteral("A;P11;DNC;W/7;P\tB;;pdf;;\rC;P11;DNC;W;F\r"));

    // Parsing reads the tab as a line break again, giving three rows.
    const std::vector<UpeRow> back = ParseUpeText(text);
    ASSERT_EQ(back.size(), 3u);
    EXPECT_EQ(back[0].machine, QStringLiteral("7"));
    EXPECT_EQ(back[1].extension, QStringLiteral("pdf"));
    EXPECT_EQ(back[2].identifier, QStringLiteral("F"));

    // A PDF row first: the empty text becomes a tab.
    EXPECT_EQ(BuildUpeText({rows[1]}), QStringLiteral("\tB;;pdf;;\r"));
}

TEST(DropDownSetup, SeparatorsInCellsCannotSplitTheLines)
{
    const std::vector<UpeRow> rows{{QStringLiteral("A;B"), QStringLiteral("P\r11"), QStringLiteral("DN\nC"),
                                    QStringLiteral("W/X"), QStringLiteral("7\t"), QStringLiteral("P;")}};
    const QString text = BuildUpeText(rows);
    // ";", "\r", "\n", "\t" and "/" are removed from the cells, so the row still parses as one.
    EXPECT_EQ(text, QStringLiteral("AB;P11;DNC;WX/7;P\r"));
    const std::vector<UpeRow> back = ParseUpeText(text);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].workCenter, QStringLiteral("WX"));
    EXPECT_EQ(back[0].machine, QStringLiteral("7"));
}

} // namespace
} // namespace zelt::test
