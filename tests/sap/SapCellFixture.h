#pragma once

#include "SapTestSupport.h"

#include "FakeClock.h"
#include "SapModul.h"
#include "ScriptedOperator.h"
#include "TestDatabase.h"

#include <QStringList>

#include <memory>

namespace zelt {
class TDBModule;
class TRoutingModul;
}

namespace zelt::test {

// The rows of a statement, each as its columns joined by "|" (NULL as nothing).
QStringList RowTexts(TDBModule &db, const QString &sql);

// A cell database on each engine and the SAP module pointed at sapsim, for the cell of
// the sample plant: machine 7 (the settings' machine, "0007") on work centre 232501,
// machine 12 on the same work centre, machine 8 of the neighbour cell on 232502, and
// the measuring work centre 900100 left out of routings (9500). The program library
// lies in the test's folder; the clock stands still and the operator is scripted.
class CellSapTest : public CellDatabaseTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    SapSim &Sim() { return SapSim::Instance(); }
    TRoutingModul &Routing() { return *m_routing; }

    QStringList Rows(const QString &sql) { return RowTexts(Db(), sql); }
    // Side|Nummer|Operasjon of the pallet's operation rows.
    QStringList Operations(int pallet);
    // Nummer|MaskNo|WorkCenter|Operasjon|SekvensNr of the pallet's alternatives.
    QStringList Alternatives(int pallet);
    // Fikstur|Individ|Status|Ordre|Operasjon|SerieNr|Material|Batch|DokumentNr|Kommentar.
    QStringList PartData(int pallet);

    // A stored part of order 1000003, operation 0020 (barcode 32346), with a routing.
    void StorePart(int pallet, int fixture, int individual);
    // One operation row, one alternative of machine 7 and one tool row of the pallet.
    void AddRoutingRows(int pallet);
    // How many rows of Palett and its three routing and tool tables hold the pallet.
    int RecordRows(int pallet);

    FakeClock m_clock{QDateTime(QDate(2026, 3, 2), QTime(10, 0))};
    ScriptedOperator m_operator;
    std::unique_ptr<SapSimSettings> m_simSettings;
    QString m_library;
    TSAPDataModul m_sap;
    std::unique_ptr<TRoutingModul> m_routing;
};

} // namespace zelt::test
