/*
 * Tests the pallet number settings and the helpers built on them: conversion between database and
 * control numbers, the valid range, station names counted from an offset, and the display state,
 * picture and text of a pallet. The fixture points the settings file at a temporary folder before
 * each test. After each test it clears the path and puts back default pallet number settings, so
 * one test's values cannot leak into the next. Settings take effect only through ReadCellSettings,
 * which is why Configure writes the three values and then reads them.
 */
#include "PalettNr.h"

#include "CellSettings.h"

#include "Util.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace zelt;

namespace {

// Pallet number settings written into a settings file of the test's own and read as the
// start-up reads them.
class PalletNumberTest : public ::testing::Test
{
protected:
    // The settings file lives inside the temporary folder. If the folder could not be created, the
    // test stops here before anything is written.
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.isValid());
        SetSettingsFilePath(m_folder.path() + QStringLiteral("/Brya.ini"));
    }

    // Clearing the path and restoring PalletNumberSettings{} resets global state that the next
    // test would otherwise inherit.
    void TearDown() override
    {
        SetSettingsFilePath(QString());
        SetPalletNumberSettings(PalletNumberSettings{});
    }

    // Writes offset, minimum and maximum under the Program section, then reads them so the
    // conversions use them. A failed ASSERT_TRUE here returns from this helper only, and the test
    // goes on.
    void Configure(int offset, int minimum, int maximum)
    {
        ASSERT_TRUE(WriteIniString(QStringLiteral("Program"), QStringLiteral("PalettOfs"), QString::number(offset)));
        ASSERT_TRUE(WriteIniString(QStringLiteral("Program"), QStringLiteral("PalettMin"), QString::number(minimum)));
        ASSERT_TRUE(WriteIniString(QStringLiteral("Program"), QStringLiteral("PalettMax"), QString::number(maximum)));
        ReadCellSettings();
    }

    QTemporaryDir m_folder;
};

// With no settings file the defaults are offset 0 and range 1 to 99. With offset 0 both
// conversions return the number unchanged.
TEST_F(PalletNumberTest, DefaultsHoldWithoutSettings)
{
    ReadCellSettings();
    EXPECT_EQ(PalletNumbers().palettOfs, 0);
    EXPECT_EQ(PalletNumbers().palettMin, 1);
    EXPECT_EQ(PalletNumbers().palettMax, 99);
    EXPECT_EQ(ToControlPallet(7), 7);
    EXPECT_EQ(ToDatabasePallet(7), 7);
}

// Rewriting PalettOfs from 10 to 20 changes nothing until ReadCellSettings runs again: control 3
// maps to 13 before the read and to 23 after it.
TEST_F(PalletNumberTest, SettingsAreReadOnlyWhenAskedTo)
{
    Configure(10, 1, 99);
    ASSERT_TRUE(WriteIniString(QStringLiteral("Program"), QStringLiteral("PalettOfs"), QStringLiteral("20")));
    EXPECT_EQ(ToDatabasePallet(3), 13) << "a changed setting takes effect at the next start only";
    ReadCellSettings();
    EXPECT_EQ(ToDatabasePallet(3), 23);
}

TEST_F(PalletNumberTest, ConvertsBetweenDatabaseAndControlNumbers)
{
    Configure(10, 1, 99);
    // Database to control subtracts the offset only from numbers above it. With offset 10, 13
    // becomes 3 and 11 becomes 1, while 5, 10 and 0 are not above the offset and stay as they are.
    const struct { int database; int control; } toControl[] = {{13, 3}, {5, 5}, {10, 10}, {11, 1}, {0, 0}};
    for (const auto &c : toControl)
        EXPECT_EQ(ToControlPallet(c.database), c.control) << c.database;
    // Control to database adds the offset to positive numbers only: 3 becomes 13 and 89 becomes
    // 99, while 0 and -1 pass through unchanged.
    const struct { int control; int database; } toDatabase[] = {{3, 13}, {0, 0}, {-1, -1}, {89, 99}};
    for (const auto &c : toDatabase)
        EXPECT_EQ(ToDatabasePallet(c.control), c.database) << c.control;
}

TEST_F(PalletNumberTest, ValidPalletsLieBetweenMinimumAndMaximum)
{
    Configure(0, 2, 40);
    // Zero is valid only when acceptZero is true. Otherwise a number counts when it lies from
    // minimum to maximum inclusive. With range 2 to 40, 2 and 40 pass, 1 and 41 fail, and -1 fails
    // even when zero is accepted.
    const struct { bool acceptZero; int number; bool valid; } cases[] = {
        {true, 0, true}, {false, 0, false}, {false, 1, false}, {false, 2, true},
        {false, 40, true}, {false, 41, false}, {true, -1, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(IsValidPallet(c.acceptZero, c.number), c.valid) << c.acceptZero << " " << c.number;
    // With range 1 to 99, 100 is refused even when zero is accepted, and 99 is the last valid
    // number.
    Configure(0, 1, 99);
    EXPECT_FALSE(IsValidPallet(true, 100));
    EXPECT_TRUE(IsValidPallet(false, 99));
}

TEST(StationNames, CountedFromTheStationOffset)
{
    // Station 0 has a name of its own that differs by use. Offset+1 to offset+4 name four kinds of
    // place, which is 21 to 24 for offset 20. The offset itself (20), anything past offset+4 (25),
    // a number below the offset (1) and a negative station all give the same invalid text.
    const struct { int station; int offset; StationNameUse use; const char *name; } cases[] = {
        {0, 20, StationNameUse::CellPicture, "Fiksturlager"},
        {0, 20, StationNameUse::List, "Lager"},
        {21, 20, StationNameUse::List, "Maskinspindel"},
        {22, 20, StationNameUse::CellPicture, "Monteringsstasjon"},
        {23, 20, StationNameUse::List, "Buffer"},
        {24, 20, StationNameUse::List, "Palettveksler"},
        {1, 0, StationNameUse::List, "Maskinspindel"},
        {20, 20, StationNameUse::List, "Ugylgig lagringspunkt"},
        {25, 20, StationNameUse::CellPicture, "Ugylgig lagringspunkt"},
        {1, 20, StationNameUse::List, "Ugylgig lagringspunkt"},
        {-1, 0, StationNameUse::List, "Ugylgig lagringspunkt"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(StationName(c.station, c.offset, c.use), QString::fromLatin1(c.name)) << c.station << " " << c.offset;
}

TEST(PalletDisplay, StateFollowsStationPalletFixtureAndStatus)
{
    // An inactive station is state 1 whatever the pallet. An active station without a pallet is 2.
    // With fixture 0, status -1 gives 3 and any other status gives 4. With fixture 4, statuses 0
    // to 4 map to states 5 to 9, and status -1 falls back to 4.
    const struct { bool active; bool present; int fixture; int status; int state; } cases[] = {
        {false, true, 4, 1, 1},  {false, false, 0, 0, 1}, {true, false, 4, 1, 2},
        {true, true, 0, -1, 3},  {true, true, 0, 0, 4},   {true, true, 0, 3, 4},
        {true, true, 4, 0, 5},   {true, true, 4, 1, 6},   {true, true, 4, 2, 7},
        {true, true, 4, 3, 8},   {true, true, 4, 4, 9},   {true, true, 4, -1, 4},
    };
    for (const auto &c : cases)
        EXPECT_EQ(PalletDisplayState(c.active, c.present, c.fixture, c.status), c.state)
            << c.active << c.present << " fixture " << c.fixture << " status " << c.status;
}

TEST(PalletDisplay, PictureAndTextOfEveryState)
{
    // Each of states 1 to 9 has its own picture name and text. The texts hold non-ASCII letters,
    // so they are compared as UTF-8.
    const struct { int state; const char *picture; const char *text; } cases[] = {
        {1, "BStopp", "Deaktivert"},
        {2, "Buffer", "Ingen palett"},
        {3, "PStopp", "Palett sperret"},
        {4, "PTom", "Palett uten fikstur"},
        {5, "PFikstur", "Palett med bare fikstur"},
        {6, "PKlar", "Del klar for maskinering"},
        {7, "PStartet", "Maskinering påbegynt"},
        {8, "PFerdig", "Del ferdig maskinert"},
        {9, "PAvbrutt", "Maskinering avbrutt"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(PalletPictureName(c.state), QString::fromLatin1(c.picture)) << c.state;
        EXPECT_EQ(PalletDisplayText(c.state), QString::fromUtf8(c.text)) << c.state;
    }
    // Any state outside 1 to 9 gets the picture of state 1.
    for (int unknown : {0, -1, 10, 12})
        EXPECT_EQ(PalletPictureName(unknown), QStringLiteral("BStopp")) << unknown;
}

} // namespace
