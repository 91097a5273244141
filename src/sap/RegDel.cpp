/*
 * Registers a part that has arrived at the cell as a storage record, numbered from 100, that holds
 * its scanned barcode, and provides the dialog that collects the barcode, priority and placement
 * comment. RegisterArrivedPart finds or creates the record, asks SAP for the part's operation by
 * barcode, writes it onto the record, then requests the order's routing and hands it to
 * TRoutingModul::BuildRouting. The form only gathers input and calls RegisterArrivedPart after it
 * has closed. The SAP and routing modules must be set through SetModules first; the database
 * module falls back to the single instance.
 */
#include "RegDel.h"

#include "Clock.h"
#include "Common.h"
#include "Cursor.h"
#include "DBUtil.h"
#include "OperatorDialog.h"
#include "PalettDB.h"
#include "Routing.h"
#include "SapModul.h"
#include "Util.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace zelt {

namespace {

// Title of the window and of every message the helpers below show.
const QString Caption = QStringLiteral("Registrere del");
const QString ProgramSection = QStringLiteral("Program");

// The storage record that holds the barcode; 0 when none does. Only storage numbers
// count: a physical pallet that carries the barcode is no record of the part.
bool StorageRecordOfBarcode(TDBModule &db, int barcode, int &number)
{
    // Min picks the lowest record when several share the barcode; with no match the aggregate is
    // NULL, which is read as 0.
    Query query(db.InternBase, QStringLiteral("Select Min(Palett) From Palett Where Palett >= 100 And Palett <= 255 "
                                              "And Strekkode = ")
                                   + QString::number(barcode));
    // A failed query is shown and returns false, leaving number unchanged, so the caller stops.
    if (!query.Open()) {
        ShowMessageBox(Caption, query.LastError());
        return false;
    }
    number = query.FieldAt(0).isNull() ? 0 : query.FieldAt(0).toInt();
    return true;
}

// A new storage record for the barcode; 0 when none could be made (shown).
int NewStorageRecord(TDBModule &db, int barcode)
{
    // The rows from 100 up, in number order, go to NextStorageNumber, which gives 0 when no number
    // is free. Its query error is checked first, so a failed read is not reported as a full store.
    Query records(db.InternBase, QStringLiteral("Select * From Palett Where Palett >= 100 Order By Palett"));
    const int number = NextStorageNumber(records);
    if (!records.LastError().isEmpty()) {
        ShowMessageBox(Caption, records.LastError());
        return 0;
    }
    if (number == 0) {
        ShowMessageBox(Caption, QStringLiteral("Ingen ledig lagerplass (100-255) for delen!"));
        return 0;
    }
    // The new record holds only its number, the barcode, zero buffer positions and the current
    // time; the part data are written by WriteArrivedPart once SAP has answered.
    if (!db.Execute(QStringLiteral("Insert Into Palett (Palett, Strekkode, BufferNaa, BufferTil, Dato) Values (")
                    + QString::number(number) + QStringLiteral(", ") + QString::number(barcode)
                    + QStringLiteral(", 0, 0, ") + db.Dialect().DateTime(AppClock().Now()) + QLatin1Char(')'))) {
        ShowMessageBox(Caption, db.Command.LastError());
        return 0;
    }
    return number;
}

// Writes the operation from SAP onto the storage record; false when the record is gone
// or could not be written (shown).
bool WriteArrivedPart(TDBModule &db, int number, const FilRetur &result, const ArrivedPart &part)
{
    Query row(db.InternBase, QStringLiteral("Select * From Palett Where Palett = ") + QString::number(number));
    // An open query with no row means the record was deleted after it was found or made; a query
    // that did not open falls through to the error below.
    if (row.Open() && row.Eof()) {
        ShowMessageBox(QStringLiteral("Tornell ZELT"), QStringLiteral("Palett ") + QString::number(number)
                                                          + QStringLiteral(" har forsvunnet!"));
        return false;
    }
    if (row.IsOpen()) {
        row.Edit();
        SetPartFields(row, result);
        row.SetField(QStringLiteral("SenesteStart"), result.LatestStart);
        row.SetField(QStringLiteral("Prioritet"), part.priority);
        row.SetField(QStringLiteral("Kommentar"), part.comment);
        row.SetField(QStringLiteral("Fikstur"), result.FixtureNo);
        // Fikstur takes SAP's number but Individ is zeroed; FixtureArrived matches storage records
        // by both together.
        row.SetField(QStringLiteral("Individ"), 0);
        if (row.Post())
            return true;
    }
    ShowMessageBox(Caption, row.LastError());
    return false;
}

} // namespace

// Example: " 0042 " gives 42, while "0", "-5", "12a" and an empty text give 0, so 0 also means no
// usable barcode.
int BarcodeNumber(const QString &barcode)
{
    bool ok = false;
    const int number = barcode.trimmed().toInt(&ok);
    return ok && number > 0 ? number : 0;
}

bool RegisterArrivedPart(TDBModule &db, TSAPDataModul &sap, TRoutingModul &routing, const ArrivedPart &part)
{
    // A barcode of 0 ends the registration without a message; the form keeps OK disabled for such
    // text.
    const int barcode = BarcodeNumber(part.barcode);
    int number = 0;
    if (barcode == 0 || !StorageRecordOfBarcode(db, barcode, number))
        return false;
    // StorageRecordOfBarcode gives 0 when no record holds the barcode, so a number below 100 means
    // this call must make the record.
    const bool created = number < 100;
    if (created && (number = NewStorageRecord(db, barcode)) == 0)
        return false;

    CursorOverride wait(Qt::WaitCursor);
    DocumentRequest request;
    request.FileRequired = false;
    request.LocalLookup = true;
    // The lookup goes by barcode alone, with no order or operation, and asks for no program file.
    request.Barcode = part.barcode.trimmed();
    request.Extension = ReadIniUpper(ProgramSection, QStringLiteral("DocExt"), QStringLiteral("DNC"));
    request.DocumentPart = ReadIniUpper(ProgramSection, QStringLiteral("DocPart"), QStringLiteral("CNC"));
    request.WorkCenter = ReadIniUpper(ProgramSection, QStringLiteral("WorkCenter"), QStringLiteral("123456"));
    request.MachineSuffix = QStringLiteral("R");
    QString responseType;
    QString message;
    FilRetur result;
    sap.FetchDocument(request, responseType, message, result);
    // Any response type other than "S" counts as failure.
    if (responseType != QLatin1String("S")) {
        // A record this registration did not make keeps its part and routing: a second
        // scan of a registered part that SAP does not answer must not lose the first.
        if (created)
            routing.DeleteStorageRecord(number);
        // The wait cursor ends before SAP's response is checked and shown.
        wait.Release();
        sap.CheckResponse(message, responseType);
        return false;
    }
    // WriteArrivedPart has already shown its own failure.
    if (!WriteArrivedPart(db, number, result, part))
        return false;

    OrderRouting lists;
    // The routing is requested by the order number SAP returned for the barcode.
    sap.RequestOrderRouting(QString(), result.OrderNo, responseType, message, lists);
    if (responseType != QLatin1String("S")) {
        wait.Release();
        sap.CheckResponse(message, responseType);
        return false;
    }
    // Side 1 and SAP's current operation: BuildRouting starts the routing at that operation and
    // returns false when no part of it can run in the cell.
    return routing.BuildRouting(number, 1, result.OrderNo, result.OpNo, lists);
}

TRegDelForm::TRegDelForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("RegDelForm"));
    setWindowTitle(Caption);
    setWindowModality(Qt::ApplicationModal);
    m_prioritering = new QComboBox(this);
    m_prioritering->setObjectName(QStringLiteral("Prioritering"));
    // Item index is the priority value ArrivedPart expects: 0 urgent, 1 normal, 2 not prioritised.
    m_prioritering->addItems({QStringLiteral("Haster"), QStringLiteral("Vanlig"), QStringLiteral("Uprioritert")});
    m_kommentar = new QLineEdit(this);
    m_kommentar->setObjectName(QStringLiteral("Kommentar"));
    m_strekkode = new QLineEdit(this);
    m_strekkode->setObjectName(QStringLiteral("Strekkode"));
    m_strekkode->setMinimumWidth(260);
    const OkCancelButtons buttons = AddOkCancelButtons(*this);
    m_ok = buttons.ok;
    m_ok->setDefault(true);

    auto *fields = new QFormLayout;
    fields->addRow(QStringLiteral("Prioritet:"), m_prioritering);
    fields->addRow(QStringLiteral("Hvor er delen plassert:"), m_kommentar);
    fields->addRow(QStringLiteral("Angi strekkode for ankommet del:"), m_strekkode);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addLayout(buttons.row);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(m_strekkode, &QLineEdit::textChanged, this, &TRegDelForm::StrekkodeChange);
    connect(m_ok, &QPushButton::clicked, this, &TRegDelForm::OKClick);
    // Run once here so OK starts disabled for the empty barcode field.
    StrekkodeChange();
}

TRegDelForm::~TRegDelForm() = default;

void TRegDelForm::SetModules(TSAPDataModul *sap, TRoutingModul *routing, TDBModule *db)
{
    m_sap = sap;
    m_routing = routing;
    m_db = db;
}

void TRegDelForm::Open()
{
    show();
    raise();
    activateWindow();
}

void TRegDelForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Reset on each showing, so a reopened window never carries the previous part's barcode or
    // comment.
    m_kommentar->clear();
    m_strekkode->clear();
    m_prioritering->setCurrentIndex(1);
    m_kommentar->setFocus();
}

void TRegDelForm::StrekkodeChange()
{
    m_ok->setEnabled(BarcodeNumber(m_strekkode->text()) > 0);
}

void TRegDelForm::OKClick()
{
    ArrivedPart part;
    part.barcode = m_strekkode->text();
    // currentIndex is -1 only with nothing selected; normal priority is used then.
    part.priority = m_prioritering->currentIndex() >= 0 ? m_prioritering->currentIndex() : 1;
    part.comment = m_kommentar->text();
    // The window goes first, so that SAP's messages are not hidden behind it.
    accept();
    // A database module given to SetModules wins, else the single instance. Missing modules end
    // here with a message, after the window has already closed.
    TDBModule *db = m_db ? m_db : DBModule();
    if (!db || !m_sap || !m_routing) {
        ShowMessageBox(Caption, QStringLiteral("Databasen eller SAP er ikke tilgjengelig"));
        return;
    }
    RegisterArrivedPart(*db, *m_sap, *m_routing, part);
}

} // namespace zelt
