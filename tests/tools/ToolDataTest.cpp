/*
 * Tests the parsing of the control's tool data: single assignment lines, whole magazine files and
 * single tool files. Because the loaders delete the file they read, file tests either copy a
 * fixture or write bytes into the fixture's temporary folder. WritableSlots keeps only the slots
 * that Writable accepts, which the tests compare with the usable tools.
 */
#include "ToolData.h"

#include "FileUtil.h"
#include "ToolFixtures.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace zelt {
namespace {

TEST(ToolData, ParsesAssignmentLines)
{
    struct Case { const char *line; const char *name; int index1; int index2; int value; };
    // The table shows these rules. A value keeps one decimal as tenths, so 45.5 gives 455. Quotes
    // around a number and a trailing ' comment are ignored. An unreadable value or unreadable
    // indexes read 0 while the rest of the line is still taken. A line lacking brackets in order
    // before "=", or starting with ', gives an empty name.
    const Case cases[] = {
        {"$TC_MOP4[12,1]=250", "$TC_MOP4", 12, 1, 250},
        {"$TC_MOP2[12,1]=45.5 'rest", "$TC_MOP2", 12, 1, 455},
        {"$TC_TP2[3]=\"17\"", "$TC_TP2", 3, 0, 17},
        {"  $TC_TP8[3]=6  ' state", "$TC_TP8", 3, 0, 6},
        {"$TC_TP8[3]=-1", "$TC_TP8", 3, 0, -1},
        {"$TC_MOP4[1,1]=12345678901234", "$TC_MOP4", 1, 1, 1234567890},  // ten characters at most
        {"$TC_MOP4[1,1]=99999999999", "$TC_MOP4", 1, 1, 0},              // ten digits overflow: unreadable
        {"$TC_TP2[4]=ABC", "$TC_TP2", 4, 0, 0},
        {"$TC_TP2[4]=", "$TC_TP2", 4, 0, 0},
        {"$TC_TP2[x,y]=5", "$TC_TP2", 0, 0, 5},
        {"$TC_TP2[6", "", 0, 0, 0},
        {"$TC_TP2]=5[", "", 0, 0, 0},
        {"M17", "", 0, 0, 0},
        {"", "", 0, 0, 0},
        {"'$TC_TP2[1]=5", "", 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        const ToolDataLine line = ParseToolDataLine(QString::fromLatin1(c.line));
        EXPECT_EQ(line.name, QString::fromLatin1(c.name));
        EXPECT_EQ(line.index1, c.index1);
        EXPECT_EQ(line.index2, c.index2);
        EXPECT_EQ(line.value, c.value);
    }
}

class ToolDataFileTest : public ::testing::Test
{
protected:
    QString Copy(const QString &name) { return test::CopyToolFixture(name, m_dir.path()); }
    QString Write(const QString &name, const QByteArray &bytes)
    {
        // QFile closes when it leaves scope at the return, so the bytes are on disk before the
        // caller loads the path.
        const QString path = m_dir.path() + '/' + name;
        QFile file(path);
        // EXPECT rather than ASSERT, because gtest's ASSERT cannot be used in a function that
        // returns a value; a failed open still returns the path.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
    QTemporaryDir m_dir;
};

std::vector<MagazineToolSlot> WritableSlots(const MagazineToolTable &table)
{
    std::vector<MagazineToolSlot> writable;
    for (const MagazineToolSlot &slot : table.tools) {
        if (slot.Writable())
            writable.push_back(slot);
    }
    return writable;
}

TEST_F(ToolDataFileTest, MagazineFileGivesTheUsableToolsAndIsDeleted)
{
    const QString file = Copy("magazine.txt");
    MagazineToolTable table;
    QString error;
    ASSERT_TRUE(LoadMagazineToolTable(file, table, error)) << error.toStdString();
    // The loader removes the magazine file once it has read it.
    EXPECT_FALSE(QFile::exists(file));

    const std::vector<MagazineToolSlot> writable = WritableSlots(table);
    ASSERT_EQ(writable.size(), 2u);
    EXPECT_EQ(writable[0].InterntTNo, 1);
    EXPECT_EQ(writable[0].TNo, 12);
    EXPECT_EQ(writable[0].DuploNo, 1);
    EXPECT_EQ(writable[0].Vekslinger, 250);
    EXPECT_EQ(writable[0].Tid, 455);
    // State 1026 lacks the bit of value 4: enabled in a magazine load; time life only.
    EXPECT_EQ(writable[1].InterntTNo, 5);
    EXPECT_EQ(writable[1].TNo, 5);
    EXPECT_EQ(writable[1].Vekslinger, 0);
    EXPECT_EQ(writable[1].Tid, 30);

    // Disabled (state 6), without life, and never given a state: all kept out.
    EXPECT_EQ(table.tools[1].InterntTNo, 2);
    EXPECT_TRUE(table.tools[1].disabled);
    EXPECT_EQ(table.tools[2].Vekslinger, 0);
    EXPECT_EQ(table.tools[3].TNo, 7);
    EXPECT_TRUE(table.tools[3].disabled);
    // Unknown variables and broken lines claim no slot.
    EXPECT_EQ(table.tools[5].InterntTNo, 0);
}

TEST_F(ToolDataFileTest, AtMost299ToolsOfAMagazineAreKept)
{
    QByteArray text;
    for (int tool = 1; tool <= 320; ++tool) {
        // Each tool gets the number tool+1000, state 2 and 10 changes, so every one of the 320
        // tools would be usable.
        text += QStringLiteral("$TC_TP2[%1]=%2\r\n$TC_TP8[%1]=2\r\n$TC_MOP4[%1,1]=10\r\n").arg(tool).arg(tool + 1000).toLatin1();
    }
    MagazineToolTable table;
    QString error;
    ASSERT_TRUE(LoadMagazineToolTable(Write("big.txt", text), table, error));
    EXPECT_EQ(WritableSlots(table).size(), 299u);
    EXPECT_EQ(table.tools[298].InterntTNo, 299);
    // Tools 300 to 320 all land in slot 299, each overwriting the one before, and the slot gets no
    // internal number, which keeps it out of the writable slots.
    EXPECT_EQ(table.tools[299].InterntTNo, 0);
    EXPECT_EQ(table.tools[299].TNo, 1320);   // the last tool's data, never written out
}

TEST_F(ToolDataFileTest, LaterLinesOverwriteAndEdgesOtherThanOneAreIgnored)
{
    MagazineToolTable table;
    QString error;
    // Tool 9 takes slot 0. Its TNo is set to 3 and then 4, the edge-2 value of 70 is ignored, and
    // its state goes from 2 to 4 to 0, leaving it not disabled.
    const QString file = Write("m.txt", "$TC_TP2[9]=3\n$TC_TP8[9]=2\n$TC_MOP4[9,2]=70\n$TC_MOP4[9,1]=5\n"
                                        "$TC_TP2[9]=4\n$TC_TP8[9]=4\n$TC_TP8[9]=0\n");
    ASSERT_TRUE(LoadMagazineToolTable(file, table, error));
    EXPECT_EQ(table.tools[0].TNo, 4);
    EXPECT_EQ(table.tools[0].Vekslinger, 5);
    EXPECT_FALSE(table.tools[0].disabled);
}

TEST_F(ToolDataFileTest, UnreadableMagazineFileIsReported)
{
    MagazineToolTable table;
    // A slot filled before the call shows that a failed load still clears the table.
    table.tools[0].InterntTNo = 5;
    QString error;
    EXPECT_FALSE(LoadMagazineToolTable(m_dir.path() + "/missing.txt", table, error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(WritableSlots(table).empty());
    EXPECT_EQ(table.tools[0].InterntTNo, 0);
}

TEST_F(ToolDataFileTest, SingleToolFiles)
{
    struct Case { const char *file; bool valid; bool usable; };
    const Case cases[] = {
        {"tool_load.txt", true, true},
        {"tool_unload.txt", true, false},   // state 1026 disables a single tool
        {"tool_invalid.txt", false, true},  // no duplo number
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        const QString file = Copy(c.file);
        SingleToolRecord tool;
        QString error;
        ASSERT_TRUE(ReadSingleToolFile(file, tool, error));
        EXPECT_FALSE(QFile::exists(file));
        EXPECT_EQ(tool.valid, c.valid);
        EXPECT_EQ(tool.usable, c.usable);
        // All three fixtures give the same tool number, internal number and changes.
        EXPECT_EQ(tool.TNo, 44);
        EXPECT_EQ(tool.InterntTNo, 7);
        EXPECT_EQ(tool.Vekslinger, 80);
    }
    SingleToolRecord tool;
    QString error;
    ASSERT_TRUE(ReadSingleToolFile(Copy("tool_load.txt"), tool, error));
    EXPECT_EQ(tool.DuploNo, 1);
    EXPECT_EQ(tool.Tid, 125);
    EXPECT_EQ(tool.stateBits, 2);
}

TEST_F(ToolDataFileTest, SingleToolWithoutLifeOrUnreadable)
{
    SingleToolRecord tool;
    QString error;
    // This file sets no changes and no time, so the tool is valid but has no life and is not
    // usable.
    ASSERT_TRUE(ReadSingleToolFile(Write("t.txt", "$TC_TP1[3]=1\r\n$TC_TP2[3]=8\r\n$TC_TP8[3]=2\r\n"), tool, error));
    EXPECT_TRUE(tool.valid);
    EXPECT_FALSE(tool.usable);

    EXPECT_FALSE(ReadSingleToolFile(m_dir.path() + "/missing.txt", tool, error));
    EXPECT_FALSE(error.isEmpty());
    // A failed read leaves the record invalid, although the previous call had made it valid.
    EXPECT_FALSE(tool.valid);
}

TEST_F(ToolDataFileTest, OtherEncodingsAndBinaryContentAreOnlyUnknownLines)
{
    QByteArray bytes = "\xEF\xBB\xBF$TC_TP2[1]=5\r\n";   // a byte order mark spoils the first name
    // The explicit length keeps the embedded NUL among the seven bytes; this line has brackets and
    // "=" but still claims no slot.
    bytes += QByteArray("\x00\x01\xFF[]=\n", 7);
    bytes += "$TC_TP2[2]=\"\xC3\xB8" "6\"\n$TC_TP8[2]=2\n$TC_MOP4[2,1]=3\n";
    MagazineToolTable table;
    QString error;
    ASSERT_TRUE(LoadMagazineToolTable(Write("enc.txt", bytes), table, error));
    const std::vector<MagazineToolSlot> writable = WritableSlots(table);
    ASSERT_EQ(writable.size(), 1u);
    EXPECT_EQ(writable[0].InterntTNo, 2);
    // The quoted value, with non-ASCII bytes before its digit, still reads as 6.
    EXPECT_EQ(writable[0].TNo, 6);
}

} // namespace
} // namespace zelt
