/*
 * Tests the tool library: the column layout of NominalLifeLine, reading one NomTotData row into a
 * ToolLibraryRecord, building the nominal life answer file from a request file, and the machine
 * number taken from the link settings. The fixture points section Tools at the same test database
 * as the cell and creates the tools schema there. It then seeds tools 7, 12 and 99 for machine 3
 * and tool 55 for machine 4. A ScriptedOperator member answers and records any box shown.
 */
#include "ToolLibrary.h"

#include "CellSchema.h"
#include "DBUtil.h"
#include "FileUtil.h"
#include "ScriptedOperator.h"
#include "TestDatabase.h"
#include "ToolFixtures.h"

#include <QFile>

#include <gtest/gtest.h>

namespace zelt {
namespace {

TEST(NominalLife, LineAlignsValuesUnderTheirColumns)
{
    // The tool number is padded with zeros to the digit count given by the second argument, so 7
    // with 3 gives 007. Each value is right-aligned to end at its column, here 10 and 14.
    EXPECT_EQ(NominalLifeLine(7, 3, 0, 120, 10, 14), QStringLiteral("007      0 120"));
    EXPECT_EQ(NominalLifeLine(5, 1, -2, -2, 40, 44), QStringLiteral("5") + QString(37, ' ') + "-2  -2");
    // A text already as long as the column is followed by the value without a space.
    EXPECT_EQ(NominalLifeLine(55, 12, -2, -2, 10, 14), QStringLiteral("000000000055-2-2"));
    // Columns of 0 put the number and both values side by side.
    EXPECT_EQ(NominalLifeLine(1, 1, 3, 4, 0, 0), QStringLiteral("134"));
}

// The tool library lives in a database of its own, reached through section "Tools".
class ToolLibraryTest : public test::CellDatabaseTest
{
protected:
    void SetUp() override
    {
        CellDatabaseTest::SetUp();
        SetSetting("Tools", "Kilde", "CONNECTIONBUILDER");
        // This is the same connection string as the cell database, so both schemas live in one
        // test database.
        SetSetting("Tools", "DataBase", test::TestConnectionString(Engine(), Folder()));
        QString error;
        ASSERT_TRUE(CreateSchema(Db().InternBase, SchemaKind::Tools, &error)) << error.toStdString();
        Run("Insert Into NomTotData (MaskNo, TNo, ToolMonitoring, NominalLifeTimeMinutes, NominalLifeTimeChanges) "
            "Values (3, 7, 1, 120, 900)");
        Run("Insert Into NomTotData (MaskNo, TNo, ToolMonitoring, NominalLifeTimeMinutes, NominalLifeTimeChanges) "
            "Values (3, 12, 2, 60, 500)");
        Run("Insert Into NomTotData (MaskNo, TNo, ToolMonitoring, NominalLifeTimeMinutes, NominalLifeTimeChanges) "
            "Values (3, 99, 0, 60, 500)");
        // Tool 55 exists for another machine only.
        Run("Insert Into NomTotData (MaskNo, TNo, ToolMonitoring, NominalLifeTimeMinutes, NominalLifeTimeChanges) "
            "Values (4, 55, 1, 60, 500)");
    }

    QString ReadOutput(const QString &path)
    {
        QString text;
        EXPECT_TRUE(ReadFileChars(path, text));
        return text;
    }

    test::ScriptedOperator m_operator;
};

TEST_P(ToolLibraryTest, LoadsEveryFieldWithWidthsAndTheToolTypeRule)
{
    // The values exceed their fields on purpose: 300 for an eight-bit code, 70000 for 16-bit
    // fields (it wraps to 4464), a 55-character description for 32 characters, and ToolType 0 to
    // take the first edge's type.
    Run("Insert Into NomTotData (MaskNo, TNo, Edges, ProbeCode, ToolStatus, SpeedLimit, Description, ToolType, "
        "Edge1ToolType, Edge1NosePosition, Edge1Length1Max, Edge2ClearanceAngleMin, Edge2Read2, Edge1Read2, "
        "Mes180Deg, LengthMax, NominalLifeTimeMinutes) Values (3, 40, 2, 300, 70000, 12000, "
        "'A description that is longer than thirty-two characters', 0, 500, 3, 12.5, -4.25, 1, 0, 1, 88.5, 70000)");
    Query query(Db().InternBase, ToolLibrarySql(3));
    ToolLibraryRecord record;
    QString error;
    ASSERT_TRUE(LoadToolLibraryRecord(query, 40, record, error)) << error.toStdString();
    EXPECT_EQ(record.TNo, 40);
    EXPECT_EQ(record.Edges, 2);
    EXPECT_EQ(record.ProbeCode, 44);                 // 300 kept to eight bits
    EXPECT_EQ(record.ToolStatus, std::int16_t(70000));
    EXPECT_EQ(record.NominalLifeTimeMinutes, 70000 % 65536);
    EXPECT_EQ(record.SpeedLimit, 12000);
    EXPECT_EQ(record.Description, QStringLiteral("A description that is longer tha"));
    EXPECT_EQ(record.Description.size(), 32);
    EXPECT_EQ(record.ToolType, 500);                 // 0 takes the first edge's type
    EXPECT_EQ(record.Edge1.NosePosition, 3);
    EXPECT_DOUBLE_EQ(record.Edge1.Length1Max, 12.5);
    EXPECT_DOUBLE_EQ(record.Edge2.ClearanceAngleMin, -4.25);
    EXPECT_TRUE(record.Edge2.Read2);
    EXPECT_FALSE(record.Edge1.Read2);
    EXPECT_TRUE(record.Mes180Deg);
    EXPECT_DOUBLE_EQ(record.LengthMax, 88.5);
    EXPECT_EQ(record.Edge1.ProfileNumber, 0);        // a NULL column reads 0

    // Tool 55 belongs only to machine 4, so the machine-3 query does not find it. The call returns
    // false with an empty error, and the record falls back to defaults such as ToolStatus 66 and
    // NominalLifeTimeChanges 1.
    EXPECT_FALSE(LoadToolLibraryRecord(query, 55, record, error));
    EXPECT_TRUE(error.isEmpty());
    EXPECT_EQ(record.TNo, 0);
    EXPECT_EQ(record.ToolStatus, 66);
    EXPECT_EQ(record.ToolMonitoring, 2);
    EXPECT_EQ(record.Edge1.NosePosition, 9);
    EXPECT_EQ(record.NominalLifeTimeChanges, 1);
}

TEST_P(ToolLibraryTest, NominalLifeFileAnswersFromTheLibrary)
{
    const QString input = test::CopyToolFixture("TNomLT0.txt", Folder());
    const QString output = Folder() + "/TNomLT.txt";
    QString error;
    ASSERT_TRUE(BuildNominalLifeFile(3, input, output, error)) << error.toStdString();
    // Tool 7 monitors time and gets its 120 minutes, with 0 changes. Tool 12 monitors changes and
    // gets 500, with 0 minutes. Tool 99, with monitoring 0, gets -1 for both, and tool 55, absent
    // for machine 3, gets -2.
    const QString expected = QStringLiteral(";NOMINAL TOOL LIVES\r\n"
                                            "; T      V   M\r\n"
                                            "007      0 120\r\n"
                                            "12     500   0\r\n"
                                            "99      -1  -1\r\n"
                                            "55      -2  -2\r\n"
                                            "000000000055-2-2\r\n");
    EXPECT_EQ(ReadOutput(output), expected);
    // No box is shown when the library answers.
    EXPECT_EQ(m_operator.Count(), 0);
}

TEST_P(ToolLibraryTest, NominalLifeColumnsFollowTheLastHeader)
{
    const QString input = Folder() + "/in.txt";
    ASSERT_TRUE(WriteTextFile(input, "7\r\n; V M\r\n7\r\n;no header V M\r\n7\r\n; XX\r\n7\r\n"));
    const QString output = Folder() + "/out.txt";
    QString error;
    ASSERT_TRUE(BuildNominalLifeFile(3, input, output, error));
    // Before any header, the columns end at 40 and 44. "; V M" moves them to the positions of V
    // and M, 3 and 5, where 120 no longer fits and follows the 0 directly. ";no header V M" is not
    // taken as a header and changes nothing. "; XX" is taken as a header without V or M, which
    // gives columns of 0.
    const QString expected = QStringLiteral("7") + QString(38, ' ') + "0 120\r\n"
                             "; V M\r\n"
                             "7 0120\r\n"
                             ";no header V M\r\n"
                             "7 0120\r\n"
                             "; XX\r\n"
                             "70120\r\n";
    EXPECT_EQ(ReadOutput(output), expected);
}

TEST_P(ToolLibraryTest, NominalLifeFailuresLeaveNoAnswer)
{
    const QString output = Folder() + "/TNomLT.txt";
    QString error;
    // A missing input file gives false and creates no output file.
    EXPECT_FALSE(BuildNominalLifeFile(3, Folder() + "/missing.txt", output, error));
    EXPECT_FALSE(QFile::exists(output));

    const QString input = test::CopyToolFixture("TNomLT0.txt", Folder());
    EXPECT_FALSE(BuildNominalLifeFile(3, input, Folder() + "/no/such/folder/TNomLT.txt", error));

    // A library that cannot be reached: the box of the connection helper, and no answer.
    SetSetting("Tools", "DataBase", "Provider=SQLite;Data Source=" + Folder() + "/no/such/folder/tools.db");
    error.clear();
    EXPECT_FALSE(BuildNominalLifeFile(3, input, output, error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(QFile::exists(output));
    EXPECT_TRUE(m_operator.WasShown("Database, connectionstring"));
}

TEST_P(ToolLibraryTest, LibraryMachineNumberComesFromTheLinkSettings)
{
    EXPECT_EQ(LibraryMaskNo(), 0);
    // Only a whole number, with surrounding spaces allowed, is taken. Anything else gives 0,
    // including an empty value, and so does the unset key checked before the loop.
    for (const auto &[text, expected] : {std::pair{"3", 3}, {" 12 ", 12}, {"M3", 0}, {"3;drop", 0}, {"", 0}}) {
        SetSetting("Cimbus", "MaskNo", text);
        EXPECT_EQ(LibraryMaskNo(), expected) << text;
    }
}

ZELT_INSTANTIATE_ENGINES(ToolLibraryTest);

} // namespace
} // namespace zelt
