#pragma once
// Routing: the routing module TRoutingModul: an order's operations into rows of the cell database.
#include <QObject>
#include <QString>

namespace zelt {

class Query;
class TDBModule;
class TSAPDataModul;
struct FilRetur;
struct OrderRouting;

// Machine numbers from here up in Maskiner mark work centres whose operations the
// cell's routing leaves out.
inline constexpr int FirstOutsideMachine = 9000;

// The program library of a machine (its number as four digits), where the local
// program look-up of the SAP module searches: [Program] ProgramBibliotek (the plant's
// library share by default) followed by "M", the machine and a separator, in this
// platform's form.
QString MachineProgramLibrary(const QString &machine);

// Sets on a pallet row being edited what every registration of a part from SAP writes:
// Status 1, the order, operation, serial number, material, batch, document number,
// version and name, the machining time, Innlagt now and Stopp 0.
void SetPartFields(Query &row, const FilRetur &result);

// Turns what SAP knows about a part into rows of the cell database: the operations of
// an order's routing that remain to be done in this cell, with one alternative-machine
// row and NC program per machine that can do each; and keeps the storage records of
// parts and fixtures that are off the machine, moving them onto a physical pallet when
// the fixture arrives and back into storage when it leaves.
class TRoutingModul : public QObject
{
    Q_OBJECT

public:
    TRoutingModul(TDBModule &db, TSAPDataModul &sap, QObject *parent = nullptr);
    ~TRoutingModul() override;

    // The lowest machine of the work centre; 0 when the cell knows none.
    int MachineOfWorkCenter(int workCenter);
    // The same for a work centre given as text; the default when the text is no number
    // above 0 or the cell knows no machine for it.
    int MachineOfWorkCenter(const QString &workCenter, int defaultMachine);

    // Writes the routing of a pallet side from the current operation on, trims it at
    // the first operation outside the cell and downloads the programs; true when
    // operations remain in the cell.
    bool BuildRouting(int pallet, int side, const QString &order, const QString &currentOperation,
                      const OrderRouting &routing);

    // Cuts the routing of the pallet at its first operation that no machine of the
    // cell can do; true when operations remain. Shows "Neste operasjon er ikke i denne
    // cellen!" when none remains.
    bool TrimRouting(int pallet, int side);

    // Fetches the NC program of every alternative machine of the pallet side from SAP;
    // an alternative without a program is dropped.
    void DownloadRoutingPrograms(int pallet, int side, const QString &order);

    // Deletes a storage record with its routing and tools: by number, else the lowest
    // one holding the barcode, else the one of the order and operation. Numbers below
    // 100 (the cell's pallets) are never deleted. False on a database failure.
    bool DeleteStorageRecord(int pallet, const QString &barcode = QString(), const QString &order = QString(),
                             const QString &operation = QString());

    // Writes an operation's order data from SAP onto the pallet's row.
    bool TransferFromSap(const QString &workCenter, const QString &order, const QString &operation, int pallet,
                         const QString &comment, QString &errorText, int &fixtureNo);

    // A fixture reported on a pallet: the pallet carries it, and a part stored on it
    // goes onto the pallet. The error text, empty on success.
    QString FixtureArrived(int pallet, int fixture, int individual, const QString &workCenter);

    // A fixture taken off a pallet: the pallet is cleared and the fixture gets a
    // storage record unless one holds it already. The error text, empty on success.
    QString FixtureLeft(int pallet, int fixture, int individual);

    // The database error of the last operation that failed.
    QString LastError() const { return m_lastError; }

private:
    bool Run(const QString &sql);
    bool SelectNumber(const QString &sql, int &value);
    bool Failed(const QString &error);
    // Shows the database error in a box; always false.
    bool ReportFailure();
    bool ReportFailure(const QString &error);
    bool InsertRoutingEntry(int pallet, int side, int number, bool newOperation, int machine, int workCenter,
                            const QString &operation, const QString &sequence);
    bool DownloadProgram(Query &alternative, int pallet, int side, const QString &order);
    bool FetchOperation(const QString &workCenter, const QString &order, const QString &operation,
                        FilRetur &result, QString &errorText);
    bool WritePartData(int pallet, const QString &comment, const FilRetur &result, QString &errorText);

    TDBModule &m_db;
    TSAPDataModul &m_sap;
    QString m_lastError;
};

} // namespace zelt
