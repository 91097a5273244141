/*
 * Builds and keeps a pallet's routing in the cell database: its ordered operations in
 * PalettOperasjoner and, for each, the cell machines that can run it in AlternativeMaskiner,
 * filled from an SAP order routing. BuildRouting clears the old routing, inserts the open
 * operations from the current one on, trims it at the first operation no cell machine can run,
 * then downloads each remaining machine's NC program from that machine's library and registers its
 * tools. Other methods move part data between storage records (Palett 100 and up) and physical
 * pallets as fixtures arrive and leave, and delete storage records with their dependent rows. Run,
 * SelectNumber and Failed only record errors in m_lastError; ReportFailure is what shows them.
 */
#include "Routing.h"

#include "Clock.h"
#include "Common.h"
#include "Cp1252.h"
#include "DBUtil.h"
#include "NetShare.h"
#include "PalettDB.h"
#include "Platform.h"
#include "SapModul.h"
#include "ToolScan.h"
#include "Util.h"

#include <QFileInfo>
#include <QStringList>

namespace zelt {

namespace {

const QString ProgramSection = QStringLiteral("Program");
const QString RoutingCaption = QStringLiteral("Order Routing");

QString Number(int value)
{
    return QString::number(value);
}

// The entries of a ";"-separated routing list; an empty text holds none.
QStringList ListEntries(const QString &list)
{
    // Empty text gives no entries rather than one empty entry; a trailing ";" still yields a last
    // empty entry.
    return list.isEmpty() ? QStringList() : list.split(QLatin1Char(';'));
}

QString EntryAt(const QStringList &entries, qsizetype index)
{
    // Lists of unequal length read without error: a missing entry is empty, so a missing status is
    // not "COMPLETED" and a missing work center becomes 0.
    return index < entries.size() ? entries.at(index).trimmed() : QString();
}

// Example: " 0020 " gives 20, while "abc" and an empty text give 0.
int IntegerOrZero(const QString &text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? value : 0;
}

QString DocumentPartSetting()
{
    return ReadIniUpper(ProgramSection, QStringLiteral("DocPart"), QStringLiteral("CNC"));
}

QString DocumentExtensionSetting()
{
    return ReadIniUpper(ProgramSection, QStringLiteral("DocExt"), QStringLiteral("DNC"));
}

// Example: fixture 3, individual 1 gives "3/1".
QString FixtureText(int fixture, int individual)
{
    return Number(fixture) + QLatin1Char('/') + Number(individual);
}

} // namespace

QString MachineProgramLibrary(const QString &machine)
{
    // The machine text is appended straight to the configured path; with the default, machine
    // "0007" gives a folder ending in M0007, followed by a separator.
    const QString library = ReadIniPath(ProgramSection, QStringLiteral("ProgramBibliotek"),
                                        QStringLiteral("Y:\\PROD-FORBEREDE\\PARTPROGRAM\\BIBLIOTEK\\TILVIRKNING\\M"));
    return WithTrailingSeparator(NativeDrivePath(library + machine));
}

void SetPartFields(Query &row, const FilRetur &result)
{
    // Status 1 marks a record holding an order's operation; FixtureArrived moves part data only
    // from storage records with this status. Innlagt is restamped on every write.
    row.SetField(QStringLiteral("Status"), 1);
    row.SetField(QStringLiteral("Ordre"), result.OrderNo);
    row.SetField(QStringLiteral("Operasjon"), result.OpNo);
    row.SetField(QStringLiteral("SerieNr"), result.SerialNo);
    row.SetField(QStringLiteral("Material"), result.MaterialID);
    row.SetField(QStringLiteral("Batch"), result.BatchNo);
    row.SetField(QStringLiteral("DokumentNr"), result.DocumentNumber);
    row.SetField(QStringLiteral("DokumentVer"), result.DocumentVersion);
    row.SetField(QStringLiteral("DokumentNavn"), result.AttachmentName);
    row.SetField(QStringLiteral("Maskineringstid"), result.MachiningTime);
    row.SetField(QStringLiteral("Innlagt"), AppClock().Now());
    row.SetField(QStringLiteral("Stopp"), 0);
}

TRoutingModul::TRoutingModul(TDBModule &db, TSAPDataModul &sap, QObject *parent)
    : QObject(parent)
    , m_db(db)
    , m_sap(sap)
{
    setObjectName(QStringLiteral("RoutingModul"));
}

TRoutingModul::~TRoutingModul() = default;

bool TRoutingModul::Run(const QString &sql)
{
    if (m_db.Execute(sql))
        return true;
    return Failed(m_db.Command.LastError());
}

bool TRoutingModul::SelectNumber(const QString &sql, int &value)
{
    Query query(m_db.InternBase, sql);
    if (!query.Open())
        return Failed(query.LastError());
    value = query.Eof() || query.FieldAt(0).isNull() ? 0 : int(query.FieldAt(0).toDouble());
    return true;
}

// Returns false so a failing path can record its error and return in one statement.
bool TRoutingModul::Failed(const QString &error)
{
    m_lastError = error;
    return false;
}

bool TRoutingModul::ReportFailure()
{
    // Shows the error last recorded, whichever call recorded it, and returns false.
    ShowMessageBox(RoutingCaption, m_lastError);
    return false;
}

bool TRoutingModul::ReportFailure(const QString &error)
{
    m_lastError = error;
    return ReportFailure();
}

int TRoutingModul::MachineOfWorkCenter(int workCenter)
{
    int machine = 0;
    // Min picks the lowest machine when several share the work center. A failed query leaves 0,
    // the same as a work center with no machine; the error is only recorded.
    SelectNumber(QStringLiteral("Select Min(MaskNo) From Maskiner Where WorkCenter = ") + Number(workCenter), machine);
    return machine;
}

int TRoutingModul::MachineOfWorkCenter(const QString &workCenter, int defaultMachine)
{
    // Example: "000123" looks up work center 123; "0" or "abc" skip the lookup, and an unknown
    // work center also falls back to defaultMachine.
    const int number = IntegerOrZero(workCenter);
    const int machine = number > 0 ? MachineOfWorkCenter(number) : 0;
    return machine > 0 ? machine : defaultMachine;
}

bool TRoutingModul::BuildRouting(int pallet, int side, const QString &order, const QString &currentOperation,
                                 const OrderRouting &routing)
{
    const QString p = Number(pallet);
    // These deletes do not filter on Side, so the old routing goes for every side of the pallet.
    if (!Run(QStringLiteral("Delete From AlternativeMaskiner Where Palett = ") + p)
        || !Run(QStringLiteral("Delete From PalettOperasjoner Where Palett = ") + p))
        return ReportFailure();

    const QStringList operations = ListEntries(routing.OpNos);
    const QStringList workCenters = ListEntries(routing.WorkcenterIDs);
    const QStringList sequences = ListEntries(routing.SequenceNos);
    const QStringList statuses = ListEntries(routing.Statuses);
    const QString current = currentOperation.trimmed();
    // The routing starts with the current operation: what SAP lists before it is done
    // or done elsewhere.
    bool started = false;
    int number = 0;
    QString lastOperation;
    for (qsizetype i = 0; i < operations.size(); ++i) {
        const QString operation = EntryAt(operations, i);
        // Once the current operation is met, started stays true. If it never appears, nothing is
        // inserted, TrimRouting finds nothing to cut and returns true, and there is nothing to
        // download.
        started = started || operation == current;
        if (!started || EntryAt(statuses, i) == QLatin1String("COMPLETED"))
            continue;
        const int workCenter = IntegerOrZero(EntryAt(workCenters, i));
        // A work center with no cell machine gives 0 and is kept here; TrimRouting later cuts the
        // routing at such an operation.
        const int machine = MachineOfWorkCenter(workCenter);
        // Machines numbered FirstOutsideMachine and up never enter the routing.
        if (machine >= FirstOutsideMachine)
            continue;
        // Alternative sequences of one operation follow each other and share its row.
        const bool newOperation = number == 0 || operation != lastOperation;
        if (newOperation) {
            ++number;
            lastOperation = operation;
        }
        if (!InsertRoutingEntry(pallet, side, number, newOperation, machine, workCenter, operation,
                                EntryAt(sequences, i)))
            return ReportFailure();
    }
    const bool remains = TrimRouting(pallet, side);
    if (remains)
        DownloadRoutingPrograms(pallet, side, order);
    return remains;
}

bool TRoutingModul::InsertRoutingEntry(int pallet, int side, int number, bool newOperation, int machine,
                                       int workCenter, const QString &operation, const QString &sequence)
{
    const QString key = Number(pallet) + QStringLiteral(", ") + Number(side) + QStringLiteral(", ") + Number(number);
    // The operation is stored as an integer, so "0020" becomes 20.
    const QString op = Number(IntegerOrZero(operation));
    // The operation row is written only for the first of its sequences; later ones add
    // alternatives under the same Nummer.
    if (newOperation
        && !Run(QStringLiteral("Insert Into PalettOperasjoner (Palett, Side, Nummer, Operasjon) Values (") + key
                + QStringLiteral(", ") + op + QLatin1Char(')')))
        return false;
    int existing = 0;
    // Two sequences on one machine, or two work centers both with no cell machine, give a single
    // alternative row: the count finds the first and the insert is skipped, which still counts as
    // success.
    if (!SelectNumber(QStringLiteral("Select Count(*) From AlternativeMaskiner Where Palett = ") + Number(pallet)
                          + QStringLiteral(" And Side = ") + Number(side) + QStringLiteral(" And Nummer = ")
                          + Number(number) + QStringLiteral(" And MaskNo = ") + Number(machine),
                      existing))
        return false;
    return existing > 0
        || Run(QStringLiteral("Insert Into AlternativeMaskiner (Palett, Side, Nummer, MaskNo, WorkCenter, Operasjon, "
                              "SekvensNr) Values (")
               + key + QStringLiteral(", ") + Number(machine) + QStringLiteral(", ") + Number(workCenter)
               + QStringLiteral(", ") + op + QStringLiteral(", ") + SqlQuote(sequence) + QLatin1Char(')'));
}

bool TRoutingModul::TrimRouting(int pallet, int side)
{
    const QString p = Number(pallet);
    const QString operationsSql = QStringLiteral("Select * From PalettOperasjoner Where Palett = ") + p
        + QStringLiteral(" And Side = ") + Number(side) + QStringLiteral(" Order By Nummer");
    Query operations(m_db.InternBase, operationsSql);
    if (!operations.Open())
        return ReportFailure(operations.LastError());
    // cut becomes the Nummer of the first operation, in order, whose alternatives have no machine
    // above 0, and the loop stops there.
    int cut = 0;
    for (; !operations.Eof() && cut == 0; operations.Next()) {
        const int number = operations.FieldInt(QStringLiteral("Nummer"));
        int machine = 0;
        // An operation with no alternative rows gets NULL from Max, read as 0, so it too sets the
        // cut.
        if (!SelectNumber(QStringLiteral("Select Max(MaskNo) From AlternativeMaskiner Where Palett = ") + p
                              + QStringLiteral(" AND Nummer = ") + Number(number),
                          machine))
            return ReportFailure();
        if (machine <= 0)
            cut = number;
    }
    if (cut == 0)
        return true;

    // The cut operation and all after it go, so the routing ends with the last operation the cell
    // can run.
    if (!Run(QStringLiteral("Delete From AlternativeMaskiner Where Palett = ") + p + QStringLiteral(" AND Nummer >= ")
             + Number(cut))
        || !Run(QStringLiteral("Delete From PalettOperasjoner Where Palett = ") + p + QStringLiteral(" AND Nummer >= ")
                + Number(cut)))
        return ReportFailure();
    // Closing and reopening re-reads what is left after the deletes.
    operations.Close();
    Query alternatives(m_db.InternBase, QStringLiteral("Select * From AlternativeMaskiner Where Palett = ") + p
                                            + QStringLiteral(" And Side = ") + Number(side)
                                            + QStringLiteral(" And Nummer = ") + Number(cut - 1));
    if (!operations.Open() || !alternatives.Open())
        return ReportFailure(operations.LastError() + alternatives.LastError());
    // Example: operations 1, 2, 3 where 2 has only machine 0: cut is 2, operations 2 and 3 go,
    // operation 1 keeps its alternatives and the result is true. With cut 1, everything goes,
    // number 0 has no alternatives, and "Order Routing 0-0" is shown with false.
    const bool remains = operations.RecordCount() > 0 && alternatives.RecordCount() > 0;
    if (!remains)
        ShowMessageBox(QStringLiteral("Order Routing ") + Number(operations.RecordCount()) + QLatin1Char('-')
                           + Number(alternatives.RecordCount()),
                       QStringLiteral("Neste operasjon er ikke i denne cellen!"));
    return remains;
}

void TRoutingModul::DownloadRoutingPrograms(int pallet, int side, const QString &order)
{
    Query alternatives(m_db.InternBase, QStringLiteral("Select * From AlternativeMaskiner Where Palett = ")
                                            + Number(pallet) + QStringLiteral(" And Side = ") + Number(side)
                                            + QStringLiteral(" Order By MaskNo"));
    // A failed open is shown, and the loop does not run because the query is not open.
    if (!alternatives.Open())
        ReportFailure(alternatives.LastError());
    // dropRow yields false when its delete fails, so a row that cannot be deleted is passed too
    // rather than tried again forever.
    while (alternatives.IsOpen() && !alternatives.Eof()) {
        // A deleted row takes the cursor to the next one; a row that stays is passed.
        if (!DownloadProgram(alternatives, pallet, side, order))
            alternatives.Next();
    }
    // The download pointed the SAP module at each machine's library; this gives it
    // back its own folder.
    m_sap.ReadSapSettings();
}

bool TRoutingModul::DownloadProgram(Query &alternative, int pallet, int side, const QString &order)
{
    // Deletes the current row and yields true; a failed delete is shown and yields false.
    const auto dropRow = [&] {
        return alternative.Delete() || ReportFailure(alternative.LastError());
    };
    const int machine = alternative.FieldInt(QStringLiteral("MaskNo"));
    // Alternatives without a cell machine, such as the machine 0 rows BuildRouting keeps, are
    // deleted rather than downloaded.
    if (machine < 1)
        return dropRow();

    // Example: machine 7 gives "0007", used both for the library folder and for the request.
    const QString machineText = ZeroPad(machine, 4);
    m_sap.SetFolder(MachineProgramLibrary(machineText));
    DocumentRequest request;
    request.FileRequired = true;
    request.LocalLookup = true;
    request.OrderNo = order;
    // Fixed widths: operation 20 gives "0020", work center 123 gives "000123".
    request.OpNo = ZeroPad(alternative.FieldInt(QStringLiteral("Operasjon")), 4);
    request.Extension = DocumentExtensionSetting();
    request.DocumentPart = DocumentPartSetting();
    request.Machine = machineText;
    request.WorkCenter = ZeroPad(alternative.FieldInt(QStringLiteral("WorkCenter")), 6);
    QString responseType;
    QString message;
    FilRetur result;
    m_sap.FetchDocument(request, responseType, message, result);
    // A true result from CheckResponse is taken as failure, and the alternative is deleted, so
    // that machine drops out of the routing.
    if (m_sap.CheckResponse(message, responseType))
        return dropRow();

    // The first returned file is taken as the program.
    const FilReturFile &file = result.Files[0];
    const QString program = DecodeCp1252(file.Content);
    alternative.Edit();
    // completeBaseName drops only the last suffix: "P100.A.DNC" gives "P100.A".
    alternative.SetField(QStringLiteral("FilNavn"), QFileInfo(file.Name).completeBaseName());
    alternative.SetField(QStringLiteral("Fil"), program);
    // The alternative's latest start is set a week from now.
    alternative.SetField(QStringLiteral("SenesteStart"), AppClock().Now().addDays(7));
    alternative.SetField(QStringLiteral("Maskineringstid"), result.MachiningTime);
    alternative.SetField(QStringLiteral("Klar"), program.isEmpty() ? 0 : 1);
    if (!alternative.Post())
        return ReportFailure(alternative.LastError());
    // An empty program is still posted before its row is deleted.
    if (program.isEmpty())
        return dropRow();
    // Tools are registered under the row's operation number and machine; a failure is shown but
    // the row stays.
    if (!RegisterProgramTools(m_db, ProgramLines(program), pallet, side,
                              alternative.FieldInt(QStringLiteral("Nummer")), machine))
        ReportFailure(m_db.Command.LastError());
    // false tells the caller the row stays, so the cursor must be advanced.
    return false;
}

bool TRoutingModul::DeleteStorageRecord(int pallet, const QString &barcode, const QString &order,
                                        const QString &operation)
{
    // A nonzero pallet is used as given; with 0 the record is looked up by barcode when one is
    // given, else by order and operation.
    int number = pallet;
    if (number == 0) {
        QString condition;
        if (!barcode.isEmpty()) {
            // Strekkode holds numbers; a barcode that is none holds no storage record.
            bool numeric = false;
            // Example: "00123" matches Strekkode 123; "12a" returns true at once, since no record
            // can hold it.
            const qint64 code = barcode.trimmed().toLongLong(&numeric);
            if (!numeric)
                return true;
            condition = QStringLiteral("Strekkode = ") + QString::number(code);
        } else {
            condition = QStringLiteral("Ordre = ") + SqlQuote(order) + QStringLiteral(" And Operasjon = ")
                + SqlQuote(operation);
        }
        // The lowest match is taken; no match gives 0, which counts as success below.
        if (!SelectNumber(QStringLiteral("Select Min(Palett) From Palett Where Palett >= 100 And ") + condition, number))
            return false;
    }
    // Below 100 means a physical pallet or no match: nothing is deleted and the call succeeds.
    if (number < 100)
        return true;
    const QString n = Number(number);
    // Dependent rows go before the record itself; && stops at the first failed delete, leaving its
    // error recorded but not shown.
    return Run(QStringLiteral("Delete From PalettTools Where Palett = ") + n)
        && Run(QStringLiteral("Delete From AlternativeMaskiner Where Palett = ") + n)
        && Run(QStringLiteral("Delete From PalettOperasjoner Where Palett = ") + n)
        && Run(QStringLiteral("Delete From Palett Where Palett = ") + n);
}

bool TRoutingModul::FetchOperation(const QString &workCenter, const QString &order, const QString &operation,
                                   FilRetur &result, QString &errorText)
{
    DocumentRequest request;
    // Asks for the operation's data only, by order, operation and work center, with no program
    // file.
    request.FileRequired = false;
    request.LocalLookup = true;
    request.OrderNo = order;
    request.OpNo = operation;
    request.Extension = DocumentExtensionSetting();
    request.DocumentPart = DocumentPartSetting();
    request.WorkCenter = workCenter;
    request.MachineSuffix = QStringLiteral("R");
    QString responseType;
    QString message;
    m_sap.FetchDocument(request, responseType, message, result);
    if (responseType == QLatin1String("S"))
        return true;
    // A failure must read as one even when SAP gave no message.
    errorText = message.isEmpty() ? QStringLiteral("Ingen svar fra SAP for ordre ") + order
                                        + QStringLiteral(", operasjon ") + operation
                                  : message;
    return false;
}

bool TRoutingModul::WritePartData(int pallet, const QString &comment, const FilRetur &result, QString &errorText)
{
    Query row(m_db.InternBase, QStringLiteral("Select * From Palett Where Palett = ") + Number(pallet));
    if (!row.Open()) {
        errorText = row.LastError();
        return false;
    }
    if (row.Eof()) {
        errorText = QStringLiteral("Palett ikke funnet ifm. nedlasting fra SAP");
        return false;
    }
    row.Edit();
    SetPartFields(row, result);
    // Normal priority; unlike the arrived-part write, Individ and SenesteStart are left as they
    // are.
    row.SetField(QStringLiteral("Prioritet"), 1);
    row.SetField(QStringLiteral("Kommentar"), comment);
    row.SetField(QStringLiteral("Fikstur"), result.FixtureNo);
    if (row.Post())
        return true;
    errorText = row.LastError();
    return false;
}

bool TRoutingModul::TransferFromSap(const QString &workCenter, const QString &order, const QString &operation,
                                    int pallet, const QString &comment, QString &errorText, int &fixtureNo)
{
    // Zeroed first, so a failed transfer reports no fixture.
    fixtureNo = 0;
    FilRetur result;
    if (!FetchOperation(workCenter, order, operation, result, errorText) || !WritePartData(pallet, comment, result, errorText))
        return false;
    fixtureNo = result.FixtureNo;
    return true;
}

QString TRoutingModul::FixtureArrived(int pallet, int fixture, int individual, const QString &workCenter)
{
    // The pallet takes the fixture and status 0 first; part data, if any, follow. An empty return
    // means success, other text is the error.
    if (!Run(QStringLiteral("Update Palett Set Fikstur = ") + Number(fixture) + QStringLiteral(", Individ = ")
             + Number(individual) + QStringLiteral(", Status = 0 Where Palett = ") + Number(pallet)))
        return m_lastError;
    // Storage records are ordered by number and only the first is used.
    Query stored(m_db.InternBase, QStringLiteral("Select * From Palett Where Palett > 99 And Fikstur = ")
                                      + Number(fixture) + QStringLiteral(" And Individ = ") + Number(individual)
                                      + QStringLiteral(" Order By Palett"));
    if (!stored.Open())
        return stored.LastError();
    // No storage record holds this fixture and individual, so nothing more is done.
    if (stored.Eof())
        return QString();

    const QString order = stored.FieldText(QStringLiteral("Ordre"));
    const QString operation = stored.FieldText(QStringLiteral("Operasjon"));
    // Only a record with status 1 and both order and operation carries a part; any other, such as
    // a free-fixture record made by FixtureLeft, is simply deleted.
    if (stored.FieldInt(QStringLiteral("Status")) == 1 && !order.isEmpty() && !operation.isEmpty()) {
        // The storage record is the only trace of the registered part: it goes only once
        // the part is on the pallet. The fixture is checked before anything is written,
        // so a part meant for another fixture is never made ready on this one.
        FilRetur result;
        QString errorText;
        if (!FetchOperation(workCenter, order, operation, result, errorText))
            return errorText;
        // Example: fixture 3 on the pallet against fixture 5 from SAP gives "Fiksturavvik,
        // Palett=3, SAP=5", and the storage record stays.
        if (result.FixtureNo != fixture)
            return QStringLiteral("Fiksturavvik, Palett=") + Number(fixture) + QStringLiteral(", SAP=")
                + Number(result.FixtureNo);
        if (!WritePartData(pallet, QStringLiteral("Fra lager med del"), result, errorText))
            return errorText;
    }
    // Deleting by number skips the lookup; a failed delete returns its recorded error.
    return DeleteStorageRecord(stored.FieldInt(QStringLiteral("Palett"))) ? QString() : m_lastError;
}

QString TRoutingModul::FixtureLeft(int pallet, int fixture, int individual)
{
    const QString p = Number(pallet);
    int target = 0;
    // Read before the update below overwrites BufferTil.
    if (!SelectNumber(QStringLiteral("Select Max(BufferTil) From Palett Where Palett = ") + p, target))
        return m_lastError;
    // Example: a target of 40 is kept for the free-fixture record, while 32 or less becomes 0.
    if (target <= 32)
        target = 0;
    // The pallet loses fixture and status and stays where it is, since its target becomes its
    // current position.
    if (!Run(QStringLiteral("Update Palett Set Fikstur = 0, Individ = 0, Status = 0, BufferTil = BufferNaa Where Palett = ")
             + p))
        return m_lastError;

    int holder = 0;
    if (!SelectNumber(QStringLiteral("Select Max(Palett) From Palett Where Fikstur = ") + Number(fixture)
                          + QStringLiteral(" And Individ = ") + Number(individual) + QStringLiteral(" And Palett >= 100"),
                      holder))
        return m_lastError;
    // A storage record already holding this fixture and individual is enough; no second one is
    // made.
    if (holder >= 100)
        return QString();

    // NextStorageNumber is given every row, physical pallets included.
    Query allRows(m_db.InternBase, QStringLiteral("Select Palett From Palett"));
    const int number = NextStorageNumber(allRows);
    if (!allRows.LastError().isEmpty())
        return allRows.LastError();
    // Storage numbers end at 255; a fixture without one would be written as pallet 0.
    if (number == 0)
        return QStringLiteral("Ingen ledig lagerplass (100-255) for fikstur ") + FixtureText(fixture, individual);
    // The new record stands for the free fixture at status 0, carries the pallet's former target
    // and a comment such as "Ledig fikstur 3/1".
    const QString insert = QStringLiteral("Insert Into Palett (Palett, BufferNaa, BufferTil, Fikstur, Individ, Status, "
                                          "Kommentar, Dato) Values (")
        + Number(number) + QStringLiteral(", 0, ") + Number(target) + QStringLiteral(", ") + Number(fixture)
        + QStringLiteral(", ") + Number(individual) + QStringLiteral(", 0, ")
        + SqlQuote(QStringLiteral("Ledig fikstur ") + FixtureText(fixture, individual)) + QStringLiteral(", ")
        + m_db.Dialect().DateTime(AppClock().Now()) + QLatin1Char(')');
    return Run(insert) ? QString() : m_lastError;
}

} // namespace zelt
