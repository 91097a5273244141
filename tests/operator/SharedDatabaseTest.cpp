// Two supervisors of two cells on one database: each starts, lines its cell up with its
// own control and stops without touching a row of the other cell.
#include "CellTestbed.h"

#include "Clock.h"
#include "Database.h"
#include "Oppstart.h"
#include "TestDatabase.h"
#include "TornellU.h"

#include <gtest/gtest.h>

namespace zelt::test {
namespace {

// Positions reach the database through the start-up's comparison only (the link's
// synchronisation loses its reports).
const QString Sim = QStringLiteral("machine M5266\nfault drop C_SYNCH_M\ntransport-ms 200\nfolder \\MPF.DIR\n");

const QString Question = QStringLiteral("DB/Maskin uoverenstemmelse");

// Every row of the tables a supervisor writes, for one machine and its pallets, as text.
QStringList Rows(CellTestbed &bed, int machine, int firstStation, const QString &pallets)
{
    const QStringList statements = {
        QStringLiteral("Select * From Palett Where Palett In (%1) Order By Palett").arg(pallets),
        QStringLiteral("Select * From Buffer Where Buffer Between %1 And %2 Order By Buffer").arg(firstStation).arg(firstStation + 3),
        QStringLiteral("Select * From Maskiner Where MaskNo = %1").arg(machine),
        QStringLiteral("Select * From MaskinTid Where MaskNo = %1 Order By Start").arg(machine),
        QStringLiteral("Select * From MaskinTilstand Where MaskNo = %1 Order By Start").arg(machine),
        QStringLiteral("Select * From AktiveMeldinger Where MaskNo = %1 Order By Melding").arg(machine),
    };
    QStringList rows;
    for (const QString &sql : statements) {
        Query query(bed.Db(), sql);
        EXPECT_TRUE(query.Open()) << sql.toStdString() << query.LastError().toStdString();
        for (query.First(); !query.Eof(); query.Next()) {
            QStringList fields;
            for (int i = 0; i < query.FieldNames().size(); ++i)
                fields << query.FieldAt(i).toString();
            rows << fields.join(QLatin1Char('|'));
        }
    }
    return rows;
}

class SharedDatabaseTest : public ::testing::TestWithParam<SqlEngine>
{
};

TEST_P(SharedDatabaseTest, TwoCellsOnOneDatabaseTouchNoneOfEachOthersRows)
{
    // Cell A: machine 7 on stations 17 to 20; cell B: machine 8 on stations 21 to 24, so
    // that A's changer (20) is the station number just at B's offset.
    CellTestbed::Options a;
    a.machine = 7;
    a.stationOffset = 16;
    a.simState = Sim + QStringLiteral("pallet 3 at changer fixture 30 individual 1\npallet 4 at mounting fixture 40 individual 1\n");
    CellTestbed cellA(GetParam(), a);
    cellA.AddCellRows();
    cellA.Run("Insert Into Palett (Palett, BufferNaa, BufferTil, Fikstur, Individ, Status, MaskNo) Values (3, 20, 17, 30, 1, 1, 7)");
    cellA.Run("Insert Into Palett (Palett, BufferNaa, BufferTil, Fikstur, Individ, Status, MaskNo) Values (4, 18, 18, 40, 1, 3, 7)");
    cellA.Run("Insert Into AktiveMeldinger (MaskNo, Melding, Dato, Slett) Values (7, 'Maskin med feilmelding', '2026-03-02 09:00:00', 0)");

    CellTestbed::Options b;
    b.machine = 8;
    b.stationOffset = 20;
    b.connectionString = cellA.ConnectionString();
    b.simState = Sim + QStringLiteral("pallet 11 at machine fixture 50 individual 2\n");
    CellTestbed cellB(GetParam(), b);
    cellB.Run("Insert Into Palett (Palett, BufferNaa, BufferTil, Fikstur, Individ, Status, MaskNo) Values (12, 21, 21, 60, 1, 2, 8)");

    const QStringList rowsOfA = Rows(cellA, 7, 17, QStringLiteral("3, 4"));
    cellB.Op().AnswerCaption(Question, IdYes);
    cellB.Show();
    EXPECT_TRUE(cellB.Op().WasShown(QStringLiteral("DB/Maskin uoverenstemmelse")));
    EXPECT_EQ(cellB.Int("Select BufferNaa From Palett Where Palett = 11"), 21);
    EXPECT_EQ(cellB.Int("Select BufferNaa From Palett Where Palett = 12"), 0);
    EXPECT_EQ(cellB.Int("Select Count(*) From Buffer Where MaskNo = 8"), 4);
    cellB.Stop();
    EXPECT_EQ(Rows(cellA, 7, 17, QStringLiteral("3, 4")), rowsOfA) << "cell B changed a row of cell A";

    const QStringList rowsOfB = Rows(cellB, 8, 21, QStringLiteral("11, 12"));
    SetAppClock(&cellA.Clock());
    SetOperator(&cellA.Op());
    cellA.Show();
    EXPECT_FALSE(cellA.Op().WasShown(QStringLiteral("DB/Maskin uoverenstemmelse")));
    EXPECT_EQ(cellA.Int("Select BufferTil From Palett Where Palett = 3"), 20) << "A's own pending move is cancelled";
    cellA.Stop();
    EXPECT_EQ(Rows(cellB, 8, 21, QStringLiteral("11, 12")), rowsOfB) << "cell A changed a row of cell B";
    SetAppClock(&cellB.Clock());
    SetOperator(&cellB.Op());
}

// A restart cancels the pending moves of the cell's own physical pallets only: a pallet
// at the station just below the cell's first one belongs to another cell.
TEST_P(SharedDatabaseTest, TheStartCancelsPendingMovesOfItsOwnStationsOnly)
{
    CellTestbed::Options options;
    options.stationOffset = 20;
    CellTestbed cell(GetParam(), options);
    cell.Run("Insert Into Palett (Palett, BufferNaa, BufferTil) Values (1, 20, 17)");
    cell.Run("Insert Into Palett (Palett, BufferNaa, BufferTil) Values (2, 21, 23)");
    cell.Run("Insert Into Palett (Palett, BufferNaa, BufferTil) Values (3, 24, 22)");
    cell.Run("Insert Into Palett (Palett, BufferNaa, BufferTil) Values (4, 25, 26)");
    cell.Run("Insert Into Palett (Palett, BufferNaa, BufferTil) Values (120, 22, 0)");
    cell.Start();
    EXPECT_EQ(cell.Int("Select BufferTil From Palett Where Palett = 1"), 17);
    EXPECT_EQ(cell.Int("Select BufferTil From Palett Where Palett = 2"), 21);
    EXPECT_EQ(cell.Int("Select BufferTil From Palett Where Palett = 3"), 24);
    EXPECT_EQ(cell.Int("Select BufferTil From Palett Where Palett = 4"), 26);
    EXPECT_EQ(cell.Int("Select BufferTil From Palett Where Palett = 120"), 0) << "storage records keep theirs";
}

ZELT_INSTANTIATE_ENGINES(SharedDatabaseTest);

} // namespace
} // namespace zelt::test
