/*
 * Sets up the cell fixture and the helpers its tests use to read tables back as text. SetUp runs
 * the base set-up first and stops on a fatal failure. It then writes the work centre, machine and
 * library settings before the SAP module reads them, builds the routing module on the database and
 * that module, and fills the machine table. TearDown undoes this in reverse order. The readers
 * turn query rows into pipe-joined strings, so whole tables compare as string lists, and
 * StorePart, AddRoutingRows and RecordRows create and count a pallet's rows in its four tables.
 */
#include "SapCellFixture.h"

#include "DBUtil.h"
#include "Routing.h"

namespace zelt::test {

void CellSapTest::SetUp()
{
    CellDatabaseTest::SetUp();
    if (HasFatalFailure())
        return;
    m_simSettings = std::make_unique<SapSimSettings>(Folder());
    SetSetting(QStringLiteral("Program"), QStringLiteral("WorkCenter"), QStringLiteral("232501"));
    SetSetting(QStringLiteral("Program"), QStringLiteral("MaskNo"), QStringLiteral("0007"));
    m_library = Folder() + QStringLiteral("/library/");
    SetSetting(QStringLiteral("Program"), QStringLiteral("ProgramBibliotek"), m_library + QStringLiteral("M"));
    // The settings written above take effect for the module only from this read on.
    m_sap.ReadSapSettings();
    m_routing = std::make_unique<TRoutingModul>(Db(), m_sap);
    Run(QStringLiteral("Insert Into Maskiner (MaskNo, WorkCenter) Values (7, 232501)"));
    Run(QStringLiteral("Insert Into Maskiner (MaskNo, WorkCenter) Values (12, 232501)"));
    Run(QStringLiteral("Insert Into Maskiner (MaskNo, WorkCenter) Values (8, 232502)"));
    Run(QStringLiteral("Insert Into Maskiner (MaskNo, WorkCenter) Values (9500, 900100)"));
}

void CellSapTest::TearDown()
{
    // The routing module was built on Db() and m_sap, so it is released before the base tear-down.
    m_routing.reset();
    m_simSettings.reset();
    CellDatabaseTest::TearDown();
}

QStringList RowTexts(TDBModule &db, const QString &sql)
{
    Query query(db.InternBase, sql);
    // A failed open is reported with the statement and the query's error, and the function goes on
    // instead of returning early.
    EXPECT_TRUE(query.Open()) << sql.toStdString() << ": " << query.LastError().toStdString();
    QStringList rows;
    for (; !query.Eof(); query.Next()) {
        QStringList columns;
        for (int i = 0; i < query.FieldNames().size(); ++i)
            columns << (query.FieldAt(i).isNull() ? QString() : query.FieldAt(i).toString());
        rows << columns.join(QLatin1Char('|'));
    }
    return rows;
}

QStringList CellSapTest::Operations(int pallet)
{
    return Rows(QStringLiteral("Select Side, Nummer, Operasjon From PalettOperasjoner Where Palett = %1 "
                               "Order By Side, Nummer").arg(pallet));
}

QStringList CellSapTest::Alternatives(int pallet)
{
    return Rows(QStringLiteral("Select Nummer, MaskNo, WorkCenter, Operasjon, SekvensNr From AlternativeMaskiner "
                               "Where Palett = %1 Order By Nummer, MaskNo").arg(pallet));
}

QStringList CellSapTest::PartData(int pallet)
{
    return Rows(QStringLiteral("Select Fikstur, Individ, Status, Ordre, Operasjon, SerieNr, Material, Batch, "
                               "DokumentNr, Kommentar From Palett Where Palett = %1").arg(pallet));
}

void CellSapTest::StorePart(int pallet, int fixture, int individual)
{
    Run(QStringLiteral("Insert Into Palett (Palett, BufferNaa, Fikstur, Individ, Status, Ordre, Operasjon, Strekkode) "
                       "Values (%1, 0, %2, %3, 1, '1000003', '0020', 32346)")
            .arg(pallet).arg(fixture).arg(individual));
    AddRoutingRows(pallet);
}

void CellSapTest::AddRoutingRows(int pallet)
{
    Run(QStringLiteral("Insert Into PalettOperasjoner (Palett, Side, Nummer, Operasjon) Values (%1, 1, 1, 20)").arg(pallet));
    Run(QStringLiteral("Insert Into AlternativeMaskiner (Palett, Side, Nummer, MaskNo) Values (%1, 1, 1, 7)").arg(pallet));
    Run(QStringLiteral("Insert Into PalettTools (Palett, Side, Nummer, MaskNo, TNo) Values (%1, 1, 1, 7, 3)").arg(pallet));
}

int CellSapTest::RecordRows(int pallet)
{
    int rows = 0;
    // StorePart gives a pallet one row in each of these four tables, so a stored part counts 4 and
    // a removed one 0.
    for (const char *table : {"Palett", "PalettOperasjoner", "AlternativeMaskiner", "PalettTools"})
        rows += Db().SelectInt(QStringLiteral("Select Count(*) From %1 Where Palett = %2").arg(QLatin1String(table)).arg(pallet));
    return rows;
}

} // namespace zelt::test
