/*
 * Checks how the cell settings are read from an ini file kept in a temporary folder: the default
 * of every reader, what each single key turns into, and that the settings in force change only
 * when the file is read again. SetUp points the settings file into the folder before any key is
 * written, and TearDown clears both the path and the settings in force so that the next test
 * starts from defaults. A last test checks the pure rule that derives the four station numbers
 * from the offset.
 */
#include "CellSettings.h"

#include "Util.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using namespace zelt;

namespace {

// The cell settings read from a settings file of the test's own.
class CellSettingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.isValid());
        // Set before any WriteIniString, so every write lands in the temporary folder and not in a
        // shared settings file.
        SetSettingsFilePath(m_folder.path() + QStringLiteral("/Brya.ini"));
    }
    void TearDown() override
    {
        SetSettingsFilePath(QString());
        // The settings in force are shared by the whole process through CurrentCellSettings, so a
        // test that calls ReadCellSettings would otherwise leave its values for later tests.
        SetCellSettings(CellSettings{});
    }
    void Set(const QString &section, const QString &key, const QString &value)
    {
        // An ASSERT in a void helper ends only the helper, so a failed write is reported but the
        // calling test carries on.
        ASSERT_TRUE(WriteIniString(section, key, value));
    }

    QTemporaryDir m_folder;
};

TEST_F(CellSettingsTest, AnEmptyFileGivesEachReadersDefault)
{
    const CellSettings cell = ReadCellSettingsFile();
    EXPECT_EQ(cell.machineNumber, 0);
    EXPECT_EQ(cell.machineText, QString());
    // The two work centre defaults differ; one names the Maskiner row and the other the SAP side,
    // so they cannot share one value.
    EXPECT_EQ(cell.workCenter, "232501") << "the machine's row in Maskiner";
    EXPECT_EQ(cell.sapWorkCenter, "010329") << "order data and SAP";
    EXPECT_EQ(cell.stationOffset, 0);
    EXPECT_EQ(cell.palletNumbers.palettOfs, 0);
    EXPECT_EQ(cell.palletNumbers.palettMin, 1);
    EXPECT_EQ(cell.palletNumbers.palettMax, 99);
    EXPECT_EQ(cell.palletInProgram, "\\WKS.DIR\\PALETT.WPD\\PALETTINN.MPF");
    EXPECT_EQ(cell.palletOutProgram, "\\WKS.DIR\\PALETT.WPD\\PALETTUT.MPF");
    EXPECT_EQ(cell.chipCheck, 0);
    EXPECT_FALSE(cell.contactCheck);
    EXPECT_FALSE(cell.fetchLatestProgram);
    EXPECT_EQ(cell.latestProgramDocPart, "XP1");
    EXPECT_EQ(cell.latestProgramDocExt, "DNC");
    EXPECT_EQ(cell.waitAlarm.afterMinutes, 15);
    EXPECT_EQ(cell.waitAlarm.repeatMinutes, 60);
    EXPECT_TRUE(cell.eventDriven);
    // The defaults of a value nobody read are the same as those of an empty file.
    const CellSettings unread;
    EXPECT_EQ(unread.workCenter, cell.workCenter);
    EXPECT_EQ(unread.sapWorkCenter, cell.sapWorkCenter);
    EXPECT_EQ(unread.palletInProgram, cell.palletInProgram);
    EXPECT_EQ(unread.palletOutProgram, cell.palletOutProgram);
}

TEST_F(CellSettingsTest, EachKeyReachesItsValue)
{
    const struct
    {
        const char *section;
        const char *key;
        const char *value;
        std::function<bool(const CellSettings &)> read;
    } cases[] = {
        {"Program", "MaskNo", "7", [](const CellSettings &c) { return c.machineNumber == 7 && c.machineText == "7"; }},
        {"Program", "MaskNo", "m7", [](const CellSettings &c) { return c.machineNumber == 0 && c.machineText == "M7"; }},
        {"Program", "WorkCenter", "ab12",
         [](const CellSettings &c) { return c.workCenter == "AB12" && c.sapWorkCenter == "ab12"; }},
        {"Program", "BufferOfs", "20", [](const CellSettings &c) { return c.stationOffset == 20; }},
        {"Program", "PalettOfs", "10", [](const CellSettings &c) { return c.palletNumbers.palettOfs == 10; }},
        {"Program", "PalettMin", "3", [](const CellSettings &c) { return c.palletNumbers.palettMin == 3; }},
        {"Program", "PalettMax", "4", [](const CellSettings &c) { return c.palletNumbers.palettMax == 4; }},
        {"Palett", "PalettTransportPath", "\\prg\\",
         [](const CellSettings &c) {
             return c.palletInProgram == "\\PRG\\PALETTINN.MPF" && c.palletOutProgram == "\\PRG\\PALETTUT.MPF";
         }},
        {"Palett", "PalettInnProgram", "inn.mpf",
         [](const CellSettings &c) { return c.palletInProgram == "\\WKS.DIR\\PALETT.WPD\\INN.MPF"; }},
        {"Palett", "PalettUtProgram", "ut.mpf",
         [](const CellSettings &c) { return c.palletOutProgram == "\\WKS.DIR\\PALETT.WPD\\UT.MPF"; }},
        {"Program", "BalluffSjekk", "2", [](const CellSettings &c) { return c.chipCheck == 2; }},
        {"Cimbus", "KontaktSjekk", "True", [](const CellSettings &c) { return c.contactCheck; }},
        {"Program", "LastNedSisteVersjonFraSap", "1", [](const CellSettings &c) { return c.fetchLatestProgram; }},
        {"Program", "DocPart", "cnc", [](const CellSettings &c) { return c.latestProgramDocPart == "CNC"; }},
        {"Program", "DocExt", "nc", [](const CellSettings &c) { return c.latestProgramDocExt == "NC"; }},
        {"Program", "VentAlarmMinutter", "30", [](const CellSettings &c) { return c.waitAlarm.afterMinutes == 30; }},
        {"Program", "VentAlarmGjentaMinutter", "120",
         [](const CellSettings &c) { return c.waitAlarm.repeatMinutes == 120; }},
        // Never an alarm on every tick.
        {"Program", "VentAlarmMinutter", "0", [](const CellSettings &c) { return c.waitAlarm.afterMinutes == 15; }},
        {"Program", "VentAlarmGjentaMinutter", "-5",
         [](const CellSettings &c) { return c.waitAlarm.repeatMinutes == 60; }},
        {"Program", "Hendelsesstyrt", "0", [](const CellSettings &c) { return !c.eventDriven; }},
        {"Program", "Hendelsesstyrt", "2", [](const CellSettings &c) { return c.eventDriven; }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(QStringLiteral("[%1] %2=%3").arg(c.section, c.key, c.value).toStdString());
        // The file is removed before each case so no key from an earlier case leaks into the next
        // reading.
        QFile::remove(m_folder.path() + QStringLiteral("/Brya.ini"));
        Set(QString::fromLatin1(c.section), QString::fromLatin1(c.key), QString::fromLatin1(c.value));
        // Each case reads the file directly and judges the result with its own predicate, since
        // one key can set more than one field.
        EXPECT_TRUE(c.read(ReadCellSettingsFile()));
    }
}

// Nothing reads the file behind the value's back: a changed file counts from the next
// reading (the start-up, or the settings window's save).
TEST_F(CellSettingsTest, TheValueInForceChangesOnlyWhenTheFileIsReadAgain)
{
    Set("Program", "BufferOfs", "4");
    ReadCellSettings();
    Set("Program", "BufferOfs", "8");
    // The second write has not been read yet, so offset 4 is still in force and the machine
    // station is 4 + 1 = 5.
    EXPECT_EQ(CurrentCellSettings().stationOffset, 4);
    EXPECT_EQ(CurrentCellSettings().Stations().machine, 5);
    ReadCellSettings();
    EXPECT_EQ(CurrentCellSettings().stationOffset, 8);
}

// Each station is the offset plus a fixed tag from 1 to 4, in the order machine, mounting, buffer,
// changer; for example, offset 20 gives 21, 22, 23 and 24.
TEST(CellStationsRules, TheFourPlacesFollowTheOffset)
{
    const struct
    {
        int offset;
        CellStations stations;
    } cases[] = {{0, {1, 2, 3, 4}}, {4, {5, 6, 7, 8}}, {20, {21, 22, 23, 24}}};
    for (const auto &c : cases) {
        const CellStations stations = StationsOf(c.offset);
        EXPECT_EQ(stations.machine, c.stations.machine) << c.offset;
        EXPECT_EQ(stations.mounting, c.stations.mounting) << c.offset;
        EXPECT_EQ(stations.buffer, c.stations.buffer) << c.offset;
        EXPECT_EQ(stations.changer, c.stations.changer) << c.offset;
        for (int tag = 1; tag <= 4; ++tag)
            EXPECT_EQ(stations.Station(tag), c.offset + tag);
    }
}

} // namespace
