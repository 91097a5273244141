/*
 * Tests the simulator's cell state. The line-based text description is parsed into a SimState,
 * with errors that name their line. The same state then produces the files the simulated control
 * hands out: folder listings, log time fields, the cross-reference file and the tool data files.
 * Each test builds its state either by parsing text or with PutFile and checks the output bytes.
 */
#include "SimState.h"

#include "Telegram.h"

#include <QTemporaryDir>
#include <QFile>

#include <gtest/gtest.h>

namespace zelt::sim {
namespace {

TEST(SimState, ReadsEveryStatement)
{
    // "file ... < big.mpf" reads its contents from a file named relative to the folder given as
    // the second argument of ParseSimState.
    QTemporaryDir dir;
    QFile local(dir.filePath(QStringLiteral("big.mpf")));
    ASSERT_TRUE(local.open(QIODevice::WriteOnly));
    local.write("N10 G0\r\n");
    local.close();

    // This covers every keyword, and shows that: the station word "mounting" puts the pallet at
    // place 2, while a numeric station is the place itself; "\n" escapes in inline file text are
    // decoded, and an '=' after the first one stays part of the text; the xref key is upper-cased;
    // "times" feeds spindleSeconds from its second number; and a "fault" line is stored without
    // its keyword.
    const QString text = QStringLiteral(
        "# comment\n"
        "machine M5266\nhost ZELT1\nmode 201\ncycle-ms 100\ntransport-ms 50\nstart-delay-ms 25\n"
        "pallet 5 at mounting fixture 12 individual 3\n"
        "pallet 8 at 100\n"
        "chip 9 1 2\n"
        "folder \\MPF.DIR\\EMPTY.DIR\n"
        "file \\MPF.DIR\\A.MPF = N10\\nM30 = end\\n\n"
        "file f:\\dh\\LOG\\X.TXT nc = x\n"
        "file \\MPF.DIR\\BIG.MPF < big.mpf\n"
        "tool 3 103 duplo 2 count 5 time 7 state 6\n"
        "xref w01 \\LOG\n"
        "times 1 2 3\n"
        "fault fail C_DELETE_M -250\n");
    SimState state;
    QString error;
    ASSERT_TRUE(ParseSimState(text, dir.path(), state, &error)) << error.toStdString();
    EXPECT_EQ(state.machineId, QStringLiteral("M5266"));
    EXPECT_EQ(state.hosts, QStringList{QStringLiteral("ZELT1")});
    EXPECT_EQ(state.machineMode, 201);
    EXPECT_EQ(state.cycleMs, 100);
    EXPECT_EQ(state.transportMs, 50);
    EXPECT_EQ(state.startDelayMs, 25);
    EXPECT_EQ(state.places.value(2), 5);
    EXPECT_EQ(state.places.value(100), 8);
    EXPECT_EQ(state.chips.value(5).fixture, 12);
    EXPECT_EQ(state.chips.value(9).individual, 2);
    EXPECT_EQ(state.files.value(QStringLiteral("\\MPF.DIR\\A.MPF")).contents, QByteArray("N10\nM30 = end\n"));
    EXPECT_TRUE(state.files.value(QStringLiteral("\\LOG\\X.TXT")).inNc);  // the server root is dropped
    EXPECT_EQ(state.files.value(QStringLiteral("\\MPF.DIR\\BIG.MPF")).contents, QByteArray("N10 G0\r\n"));
    // Folder lookups ignore case, and a leading "F:\DH" root and a trailing backslash are both
    // dropped.
    EXPECT_TRUE(FolderExists(state, QStringLiteral("\\mpf.dir\\empty.dir")));
    EXPECT_TRUE(FolderExists(state, QStringLiteral("F:\\DH\\MPF.DIR\\")));
    ASSERT_EQ(state.tools.size(), 1);
    EXPECT_EQ(state.tools.first().state, 6);
    EXPECT_EQ(state.xref.value(QStringLiteral("W01")), QStringLiteral("\\LOG"));
    EXPECT_EQ(state.spindleSeconds, 2);
    EXPECT_EQ(state.commands, QStringList{QStringLiteral("fail C_DELETE_M -250")});
}

// The sample cell that scripts/run, the start-up bench and the package hand to cncsim: it
// must read, with the fixtures the sample orders of sim/sap/data ask for on its chips.
TEST(SimState, TheSampleCellReads)
{
    // SAMPLE_CELL_STATE is a path supplied at build time. Its relative file references are
    // resolved against the current folder.
    QFile file(QStringLiteral(SAMPLE_CELL_STATE));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    SimState state;
    QString error;
    ASSERT_TRUE(ParseSimState(QString::fromUtf8(file.readAll()), QStringLiteral("."), state, &error)) << error.toStdString();
    EXPECT_EQ(state.places.value(2), 1);
    EXPECT_EQ(state.places.value(3), 2);
    const QList<std::pair<int, int>> fixtures{{1, 31}, {2, 32}, {3, 21}, {4, 11}};
    for (const auto &[pallet, fixture] : fixtures)
        EXPECT_EQ(state.chips.value(pallet).fixture, fixture) << "pallet " << pallet;
    EXPECT_TRUE(state.files.contains(FileKey(QStringLiteral("\\WKS.DIR\\PALETT.WPD\\PALETTINN.MPF"))));
}

TEST(SimState, ErrorsNameTheLine)
{
    const struct
    {
        const char *text;
        const char *error;
    } cases[] = {
        {"mode x", "line 1: a number was expected"},
        {"\nbogus 1", "line 2: unknown keyword bogus"},
        {"pallet 1 on buffer", "line 1: expected: pallet P at STATION"},
        {"pallet 1 at roof", "line 1: bad pallet or station"},
        {"file \\A.MPF ~ x", "line 1: expected: file PATH [nc] = TEXT or file PATH [nc] < FILE"},
        {"file \\A.MPF < missing.txt", "line 1: cannot read missing.txt"},
        {"tool 1 2 colour 3", "line 1: unknown tool field colour"},
        {"tool 1 2 duplo", "line 1: expected: INTERNAL TNO [duplo D] [count C] [time T] [state S]"},
        {"tool 1 2 count x", "line 1: expected: INTERNAL TNO [duplo D] [count C] [time T] [state S]"},
        {"tool 0 2", "line 1: expected: INTERNAL TNO [duplo D] [count C] [time T] [state S]"},
    };
    for (const auto &c : cases) {
        SimState state;
        QString error;
        EXPECT_FALSE(ParseSimState(QString::fromLatin1(c.text), QStringLiteral("/nonexistent"), state, &error)) << c.text;
        EXPECT_EQ(error, QLatin1String(c.error));
    }
}

TEST(SimState, FolderListingHasHeaderKindsAndSubfolders)
{
    SimState state;
    // SimFile fields are path, contents, time and whether the file lies in the NC.
    PutFile(state, SimFile{QStringLiteral("\\MPF.DIR\\A.MPF"), "abc", 7, false});
    PutFile(state, SimFile{QStringLiteral("\\MPF.DIR\\B.MPF"), "", 8, true});
    PutFile(state, SimFile{QStringLiteral("\\MPF.DIR\\SUB.DIR\\C.MPF"), "", 9, false});
    // Folders match in any case. The listing has a header, each subfolder as DR with size and time
    // 0, and each file as FN when it lies in the NC or FM otherwise, with its content length and
    // time. Lines end in CR LF, so splitting on '\n' leaves the '\r'. Files inside subfolders are
    // not listed.
    const QList<QByteArray> lines = FolderListing(state, QStringLiteral("\\mpf.dir")).split('\n');
    EXPECT_EQ(lines.value(0), QByteArray("Name,Type,Size,Time\r"));
    EXPECT_TRUE(lines.contains("SUB.DIR,DR,0,0\r"));
    EXPECT_TRUE(lines.contains("A.MPF,FM,3,7\r"));
    EXPECT_TRUE(lines.contains("B.MPF,FN,0,8\r"));
    EXPECT_FALSE(FolderListing(state, QStringLiteral("\\MPF.DIR")).contains("C.MPF"));
}

TEST(SimState, TimeFieldsReadBackAsTheyWereCounted)
{
    // LogStatusTime reads a field back as a fraction of a day, so multiplying by 86400 gives the
    // seconds again. 36000000 seconds spans many days.
    for (const qint64 seconds : {0LL, 59LL, 3599LL, 3600LL, 443159LL, 36000000LL}) {
        const QString field = TimeField(seconds);
        EXPECT_NEAR(LogStatusTime(field) * 86400.0, double(seconds), 1e-6) << field.toStdString();
    }
    // 3723 seconds is 1 h 2 min 3 s: the hours come first unpadded, then two-digit minutes and
    // seconds.
    EXPECT_EQ(TimeField(3723), QStringLiteral("10203"));
}

// The supervisor finds a folder's short name by scanning for NUL "WPD" NUL, then the short
// name, NULs, and the folder's name without extension.
TEST(SimState, CrossReferenceFileAnswersTheLookup)
{
    const QByteArray line = CrossReferenceFile({{QStringLiteral("W01"), QStringLiteral("\\LOG\\MASKIN.DIR")},
                                                {QStringLiteral("W02"), QStringLiteral("\\LOG\\ORDRE.DIR")}});
    // The explicit size keeps the NULs; built from a plain literal, the marker would stop at its
    // first NUL.
    const QByteArray marker("\0WPD\0", 5);
    QStringList pairs;
    for (qsizetype at = line.indexOf(marker); at >= 0; at = line.indexOf(marker, at + 1)) {
        qsizetype cursor = at + marker.size();
        const QByteArray shortName = line.mid(cursor, line.indexOf('\0', cursor) - cursor);
        cursor += shortName.size();
        while (cursor < line.size() && line[cursor] == '\0')
            ++cursor;
        const QByteArray longName = line.mid(cursor, line.indexOf('\0', cursor) - cursor);
        pairs.append(QString::fromLatin1(shortName + '=' + longName));
    }
    // The long name is the folder name without its path and ".DIR". The whole file holds a single
    // line end.
    EXPECT_EQ(pairs, (QStringList{QStringLiteral("W01=MASKIN"), QStringLiteral("W02=ORDRE")}));
    EXPECT_EQ(line.count('\n'), 1);
}

TEST(SimState, ToolFilesUseTheControlVariables)
{
    // SimTool fields go in the order of the tool statement: internal number 7, T number 101, duplo
    // 2, count 50, time 120, state 4. Each maps to the control variable indexed by the internal
    // number.
    const QByteArray tools = ToolDataFile({SimTool{7, 101, 2, 50, 120, 4}});
    for (const char *line : {"$TC_TP1[7]=2", "$TC_TP2[7]=\"101\"", "$TC_TP8[7]=4", "$TC_MOP2[7,1]=120", "$TC_MOP4[7,1]=50"})
        EXPECT_TRUE(tools.contains(line)) << line;
    // The nominal life file has a header line, then each internal number padded to three digits,
    // with CR LF line ends.
    EXPECT_EQ(NominalLifeFile({SimTool{7, 7}}), QByteArray("; T      V   M\r\n007\r\n"));
}

} // namespace
} // namespace zelt::sim
