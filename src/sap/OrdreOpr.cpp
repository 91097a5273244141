/*
 * Registers an order and program by hand on a pallet, for when SAP cannot deliver one.
 * RegisterManualOrder asks for a program file first, stores the pallet query, machine and pallet,
 * clears the five fields and shows the dialog. Each edit re-checks ManualOrderComplete, so OK
 * stays disabled until every field holds non-blank text. OKClick closes the dialog and hands
 * everything to WriteManualOrder, which reads the file, writes the order and program onto the
 * pallet's row and registers the program's tools.
 */
#include "OrdreOpr.h"

#include "Clock.h"
#include "Common.h"
#include "Cp1252.h"
#include "Cursor.h"
#include "DBUtil.h"
#include "FileUtil.h"
#include "Operator.h"
#include "OperatorDialog.h"
#include "ToolScan.h"

#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace zelt {

namespace {

const QString Caption = QStringLiteral("Manuell ordre");

// A program registered by hand is planned as a short job due soon.
constexpr double ManualMachiningDays = 0.1;

} // namespace

// Whitespace alone counts as empty, so "  " in any of the five fields keeps the order incomplete.
bool ManualOrderComplete(const ManualOrder &order)
{
    for (const QString *field : {&order.orderNo, &order.opNo, &order.serialNo, &order.materialId, &order.batchNo}) {
        if (field->trimmed().isEmpty())
            return false;
    }
    return true;
}

bool WriteManualOrder(TDBModule &db, Query &palletQuery, int machine, int pallet, const QString &programFile,
                      const ManualOrder &order)
{
    // The wait cursor lasts until return and is released before each message box.
    CursorOverride wait(Qt::WaitCursor);
    QByteArray bytes;
    if (!ReadFileBytes(programFile, bytes)) {
        wait.Release();
        ShowMessageBox(Caption, QStringLiteral("Kan ikke lese filen ") + programFile);
        return false;
    }
    // Lines are decoded as Windows-1252 and each one ends in CR LF, the form in which a pallet's
    // Fil holds a program.
    const QStringList lines = ProgramLines(DecodeCp1252(bytes));
    QString program;
    for (const QString &line : lines)
        program += line + QStringLiteral("\r\n");

    // The query is closed and reopened so that Locate searches current rows.
    palletQuery.Close();
    bool written = false;
    // When no row has this pallet number, nothing is written and the method returns false without
    // a message.
    if (palletQuery.Open() && palletQuery.Locate(QStringLiteral("Palett"), pallet)) {
        const QDateTime now = AppClock().Now();
        palletQuery.Edit();
        palletQuery.SetField(QStringLiteral("FilNavn"), QFileInfo(programFile).completeBaseName());
        palletQuery.SetField(QStringLiteral("Fil"), program);
        // 0.1 day is 8,640 s, so the latest start is 2 h 24 min after now.
        palletQuery.SetField(QStringLiteral("SenesteStart"), now.addSecs(qint64(ManualMachiningDays * 86400)));
        palletQuery.SetField(QStringLiteral("Maskineringstid"), ManualMachiningDays);
        palletQuery.SetField(QStringLiteral("Status"), 1);
        // Document fields and the barcode are blanked, so no SAP document data from an earlier
        // part stays on the row.
        palletQuery.SetField(QStringLiteral("Strekkode"), 0);
        palletQuery.SetField(QStringLiteral("Ordre"), order.orderNo.trimmed());
        palletQuery.SetField(QStringLiteral("Operasjon"), order.opNo.trimmed());
        palletQuery.SetField(QStringLiteral("SerieNr"), order.serialNo.trimmed());
        palletQuery.SetField(QStringLiteral("Material"), order.materialId.trimmed());
        palletQuery.SetField(QStringLiteral("Batch"), order.batchNo.trimmed());
        palletQuery.SetField(QStringLiteral("MaskNo"), machine);
        palletQuery.SetField(QStringLiteral("Innlagt"), now);
        palletQuery.SetField(QStringLiteral("DokumentNr"), QString());
        palletQuery.SetField(QStringLiteral("DokumentVer"), QString());
        palletQuery.SetField(QStringLiteral("DokumentNavn"), QString());
        palletQuery.SetField(QStringLiteral("Prioritet"), 1);
        palletQuery.SetField(QStringLiteral("Stopp"), 0);
        written = palletQuery.Post();
    }
    // The error is taken before tool registration, which runs whatever the outcome of the write.
    const QString error = palletQuery.LastError();
    RegisterProgramTools(db, lines, pallet, 1, 0, machine);
    if (!error.isEmpty()) {
        wait.Release();
        ShowMessageBox(Caption, error);
        return false;
    }
    return written;
}

TOrdreOprForm::TOrdreOprForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("OrdreOprForm"));
    setWindowTitle(Caption);
    // Application-modal, so the operator finishes or cancels the entry before going back to the
    // main window.
    setWindowModality(Qt::ApplicationModal);
    auto *fields = new QFormLayout;
    m_orderNo = AddField("OrderNo");
    m_opNo = AddField("OpNo");
    m_serialNo = AddField("SerialNo");
    m_materialId = AddField("MaterialID");
    m_batchNo = AddField("BatchNo");
    fields->addRow(QStringLiteral("Ordrenummer:"), m_orderNo);
    fields->addRow(QStringLiteral("Operasjonsnummer:"), m_opNo);
    fields->addRow(QStringLiteral("Serienummer:"), m_serialNo);
    fields->addRow(QStringLiteral("Materialnummer:"), m_materialId);
    fields->addRow(QStringLiteral("Batchnummer:"), m_batchNo);
    m_valgtFil = new QLabel(this);
    m_valgtFil->setObjectName(QStringLiteral("ValgtFil"));
    fields->addRow(QStringLiteral("Valgt fil:"), m_valgtFil);
    const OkCancelButtons buttons = AddOkCancelButtons(*this);
    m_ok = buttons.ok;
    m_ok->setDefault(true);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Ordre skal kun registreres her hvis SAP er nede."), this));
    layout->addWidget(new QLabel(QStringLiteral("Alle felter må fylles ut før du kan trykke OK."), this));
    layout->addSpacing(8);
    layout->addLayout(fields);
    layout->addLayout(buttons.row);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(m_ok, &QPushButton::clicked, this, &TOrdreOprForm::OKClick);
    // Run once here so that OK starts disabled while all fields are empty.
    FieldChange();
}

TOrdreOprForm::~TOrdreOprForm() = default;

QLineEdit *TOrdreOprForm::AddField(const char *name)
{
    auto *edit = new QLineEdit(this);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setMinimumWidth(220);
    // Every keystroke re-checks the fields and switches OK on or off.
    connect(edit, &QLineEdit::textChanged, this, &TOrdreOprForm::FieldChange);
    return edit;
}

void TOrdreOprForm::RegisterManualOrder(Query &palletQuery, int machine, int pallet)
{
    Prompt choice;
    choice.kind = PromptKind::OpenFile;
    choice.caption = Caption;
    choice.defaultText = m_fileFolder;
    // The file dialog opens in m_fileFolder.
    const Answer answer = Operator().Ask(choice, parentWidget());
    // When the file choice is cancelled or empty, the dialog stays hidden and the earlier pallet
    // and file are kept.
    if (!answer.Accepted() || answer.text.isEmpty())
        return;
    m_file = answer.text;
    m_palletQuery = &palletQuery;
    m_machine = machine;
    m_pallet = pallet;
    // Clearing the fields triggers FieldChange, so OK is disabled again for the new entry.
    for (QLineEdit *edit : {m_orderNo, m_opNo, m_serialNo, m_materialId, m_batchNo})
        edit->clear();
    m_valgtFil->setText(QFileInfo(m_file).fileName());
    show();
    raise();
    activateWindow();
    m_orderNo->setFocus();
}

ManualOrder TOrdreOprForm::EnteredOrder() const
{
    return ManualOrder{m_orderNo->text(), m_opNo->text(), m_serialNo->text(), m_materialId->text(), m_batchNo->text()};
}

void TOrdreOprForm::FieldChange()
{
    m_ok->setEnabled(ManualOrderComplete(EnteredOrder()));
}

void TOrdreOprForm::OKClick()
{
    // OK counts only after RegisterManualOrder gave it a pallet and a file.
    const ManualOrder order = EnteredOrder();
    // Without a stored pallet query, OK does nothing, as it also does for incomplete fields.
    if (!ManualOrderComplete(order) || !m_palletQuery)
        return;
    // The dialog closes before the write, and WriteManualOrder shows its own errors.
    accept();
    TDBModule *db = DBModule();
    if (!db) {
        ShowMessageBox(Caption, QStringLiteral("Databasen er ikke tilgjengelig"));
        return;
    }
    WriteManualOrder(*db, *m_palletQuery, m_machine, m_pallet, m_file, order);
    // Clearing the query means a further OK needs a new RegisterManualOrder.
    m_palletQuery = nullptr;
}

} // namespace zelt
