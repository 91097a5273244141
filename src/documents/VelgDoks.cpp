/*
 * Shows the documents SAP lists for an order, or hands a DFD drawing to MIA. ParseDocumentList
 * splits SAP's list into entries, and DocumentationEntries drops the program parts.
 * TVelgDokumenterForm lets the operator tick entries; each ticked one is fetched from SAP, written
 * to the work folder and opened with the program associated with its file. StartMia instead writes
 * the drawing to MIA's folder and starts MIA with the path, serial number and order as arguments,
 * all read from the [MIA] settings.
 */
#include "VelgDoks.h"

#include "Common.h"
#include "Cursor.h"
#include "KelRegler.h"
#include "Operator.h"
#include "OperatorDialog.h"
#include "Platform.h"
#include "SapModul.h"
#include "Shell.h"
#include "Util.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace zelt {

namespace {

constexpr int ListFontPixels = 16;
const QString MiaSection = QStringLiteral("MIA");
const QString Drawing = QStringLiteral("DFD");

QString FieldAt(const QStringList &fields, qsizetype i)
{
    // A field missing at the end reads as empty, so a short entry still gives all eight fields.
    return i < fields.size() ? fields.at(i) : QString();
}

// One argument of a command line as the program start splits it: quoted when it holds
// a blank or a quote, so a value from SAP stays one argument.
QString CommandLineArgument(const QString &value)
{
    // A plain value is passed as it is; "a b" becomes "\"a b\"", 12"3 becomes "12"""3", and an
    // empty value becomes "" so the arguments after it keep their places.
    if (!value.isEmpty() && !value.contains(QLatin1Char(' ')) && !value.contains(QLatin1Char('"')))
        return value;
    QString quoted = value;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

DocumentRequest EntryRequest(const DocumentListEntry &entry, const QString &machine, const QString &workCenter)
{
    DocumentRequest request;
    request.FileRequired = true;
    request.LocalLookup = true;
    request.ObjectID = entry.objectId;
    request.Version = entry.version;
    request.DocumentNumber = entry.number;
    request.Extension = entry.extension;
    request.DocumentPart = entry.part;
    request.DocumentType = entry.type;
    request.Machine = machine;
    request.WorkCenter = workCenter;
    return request;
}

// Fetches one entry with the hourglass; a failure is shown and gives false.
bool FetchEntry(TSAPDataModul &sap, const DocumentListEntry &entry, const QString &machine, const QString &workCenter,
                FilRetur &answer)
{
    QString responseType;
    QString message;
    CursorOverride wait(Qt::WaitCursor);
    sap.FetchDocument(EntryRequest(entry, machine, workCenter), responseType, message, answer);
    // Released before any message box, so a SAP message is not shown under the hourglass.
    wait.Release();
    // Only the response type "S" counts as success; any other type shows SAP's message.
    if (responseType == QLatin1String("S"))
        return true;
    sap.ShowSapMessage(message, responseType);
    return false;
}

// Writes a document under a name from outside; a refused name or a failed write is
// shown with the caption and gives false, so that no older file of that name is opened.
bool WriteShownDocument(const QString &caption, const QString &folder, const QString &name, const QByteArray &contents)
{
    // The name is built from SAP's values, so one that is not a plain file name is refused before
    // anything is written.
    if (!IsPlainName(name)) {
        ShowStyledMessageBox(nullptr, caption, UnsafeNameText(name), MbIconError);
        return false;
    }
    if (!WriteDocumentFile(folder, name, contents)) {
        ShowStyledMessageBox(nullptr, caption,
                             QStringLiteral("Kan ikke skrive \"") + WithTrailingSeparator(folder) + name + QLatin1Char('"'),
                             MbIconError);
        return false;
    }
    return true;
}

} // namespace

std::vector<DocumentListEntry> ParseDocumentList(const QString &documentList)
{
    std::vector<DocumentListEntry> entries;
    // "a;b+c;d" gives two entries; empty parts between plus signs are skipped.
    for (const QString &text : documentList.split(QLatin1Char('+'), Qt::SkipEmptyParts)) {
        const QStringList fields = text.split(QLatin1Char(';'));
        entries.push_back({FieldAt(fields, 0), FieldAt(fields, 1), FieldAt(fields, 2), FieldAt(fields, 3),
                           FieldAt(fields, 4), FieldAt(fields, 5), FieldAt(fields, 6), FieldAt(fields, 7)});
    }
    return entries;
}

bool IsProgramDocumentPart(const QString &part)
{
    // "P05" and "P42" are program parts; "P00", "P5", "p05" and "Q05" are not.
    if (part.size() != 3 || part[0] != QLatin1Char('P') || !part[1].isDigit() || !part[2].isDigit())
        return false;
    return part.mid(1).toInt() > 0;
}

std::vector<DocumentListEntry> DocumentationEntries(const QString &documentList)
{
    std::vector<DocumentListEntry> kept;
    for (const DocumentListEntry &entry : ParseDocumentList(documentList)) {
        if (!IsProgramDocumentPart(entry.part))
            kept.push_back(entry);
    }
    return kept;
}

QString ViewedDocumentName(const QString &order, const QString &operation, const DocumentListEntry &entry)
{
    QString description = entry.description;
    description.replace(QLatin1Char(':'), QLatin1Char(' '));
    // The extension is taken from the last dot on, dot included: order 4711, operation 0010,
    // description "Plan: A" and file "x.tar.pdf" give "4711_0010_Plan  A.pdf". A file name without
    // a dot gives no extension.
    const qsizetype dot = entry.fileName.lastIndexOf(QLatin1Char('.'));
    const QString extension = dot < 0 ? QString() : entry.fileName.mid(dot);
    return order + QLatin1Char('_') + operation + QLatin1Char('_') + description + extension;
}

TVelgDokumenterForm::TVelgDokumenterForm(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("VelgDokumenterForm"));
    setWindowTitle(QStringLiteral("Velg dokumenter"));
    m_liste = new QListWidget(this);
    m_liste->setObjectName(QStringLiteral("Liste"));
    QFont larger = m_liste->font();
    larger.setPixelSize(ListFontPixels);
    m_liste->setFont(larger);
    m_endringsNr = new QLabel(this);
    m_endringsNr->setObjectName(QStringLiteral("EndringsNr"));
    larger.setBold(true);
    m_endringsNr->setFont(larger);

    m_ok = new QPushButton(QStringLiteral("OK"), this);
    m_ok->setObjectName(QStringLiteral("OK"));
    m_ok->setDefault(true);
    auto *velgAlle = new QPushButton(QStringLiteral("Velg alle"), this);
    velgAlle->setObjectName(QStringLiteral("VelgAlle"));
    auto *fjernAlle = new QPushButton(QStringLiteral("Fjern alle"), this);
    fjernAlle->setObjectName(QStringLiteral("FjernAlle"));
    auto *avbryt = new QPushButton(QStringLiteral("Avbryt"), this);
    avbryt->setObjectName(QStringLiteral("Avbryt"));
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_ok);
    buttons->addWidget(velgAlle);
    buttons->addWidget(fjernAlle);
    buttons->addStretch(1);
    buttons->addWidget(avbryt);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_liste, 1);
    layout->addWidget(m_endringsNr);
    layout->addLayout(buttons);
    resize(520, 380);

    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(avbryt, &QPushButton::clicked, this, &QDialog::reject);
    connect(velgAlle, &QPushButton::clicked, this, [this] { TickAll(true); });
    connect(fjernAlle, &QPushButton::clicked, this, [this] { TickAll(false); });
}

TVelgDokumenterForm::~TVelgDokumenterForm() = default;

void TVelgDokumenterForm::ViewDocuments(TSAPDataModul &sap, const QString &documentList, const QString &changeNo,
                                        const DocumentViewContext &context, FilRetur &caller)
{
    const std::vector<DocumentListEntry> entries = DocumentationEntries(documentList);
    m_liste->clear();
    QStringList items;
    for (const DocumentListEntry &entry : entries) {
        // Row i stands for entries[i], which the viewing loop at the end relies on.
        auto *item = new QListWidgetItem(entry.description + QLatin1Char('/') + entry.fileName, m_liste);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
        items << item->text();
    }
    m_liste->setCurrentRow(0);
    // Without entries OK cannot be clicked; the change number label shows only when there is one.
    m_ok->setEnabled(m_liste->count() > 0);
    m_endringsNr->setText(QStringLiteral("Endringsnr. ") + changeNo);
    m_endringsNr->setHidden(changeNo.isEmpty());
    if (entries.empty()) {
        ShowMessageBox(QStringLiteral("Dokumentasjon"), QStringLiteral("Ingen dokumenter ble funnet"), parentWidget());
        return;
    }
    // A single entry is ticked and viewed without asking.
    if (entries.size() == 1) {
        m_liste->item(0)->setCheckState(Qt::Checked);
    } else {
        Prompt prompt;
        prompt.kind = PromptKind::Choice;
        prompt.caption = windowTitle();
        prompt.text = changeNo.isEmpty() ? QString() : m_endringsNr->text();
        prompt.items = items;
        // When the operator does not confirm, no document is viewed.
        if (!TickThroughOperator(*this, *m_liste, prompt))
            return;
    }
    for (int i = 0; i < m_liste->count(); ++i) {
        if (m_liste->item(i)->checkState() == Qt::Checked)
            ViewEntry(sap, entries[size_t(i)], context, caller);
    }
}

void TVelgDokumenterForm::TickAll(bool ticked)
{
    for (int i = 0; i < m_liste->count(); ++i)
        m_liste->item(i)->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
}

void TVelgDokumenterForm::ViewEntry(TSAPDataModul &sap, const DocumentListEntry &entry,
                                    const DocumentViewContext &context, FilRetur &caller)
{
    const QString caption = QStringLiteral("Vise dokument feilet");
    FilRetur answer;
    if (!FetchEntry(sap, entry, context.machine, context.workCenter, answer))
        return;
    const QString name = ViewedDocumentName(context.order, context.operation, entry);
    if (!WriteShownDocument(caption, context.workFolder, name, answer.Files[0].Content))
        return;
    const int result = LaunchFile(WithTrailingSeparator(context.workFolder) + name, QString(), QString(),
                                  WindowMode::Normal);
    // LaunchFile's result of 32 or less counts as a failure and is shown with its text.
    if (result <= 32)
        ShowStyledMessageBox(this, caption, ShellErrorText(result), MbIconError);
    // Only a caller without a document number takes this entry's number and version, so the first
    // viewed document is the one recorded.
    if (caller.DocumentNumber.isEmpty()) {
        caller.DocumentNumber = entry.number;
        caller.DocumentVersion = entry.version;
    }
}

bool ShowDocuments(TVelgDokumenterForm *window, TSAPDataModul &sap, bool documentation, const QString &extension,
                   const DocumentViewContext &context, FilRetur &answer)
{
    // False means the choice is no documentation and was not handled here; true means it was, even
    // without a window.
    if (!documentation)
        return false;
    // A DFD choice goes straight to MIA with the attachment name instead of the selection window.
    if (extension.toUpper() == Drawing) {
        StartMia(answer.AttachmentName, context.order, answer, answer.SerialNo);
        return true;
    }
    if (window)
        window->ViewDocuments(sap, answer.DocumentList, answer.ChangeNo, context, answer);
    return true;
}

void OpenMiaDocument(TSAPDataModul &sap, const QString &workCenter, const QString &machine,
                     const QString &documentList, const QString &choiceExtension, const QString &serialNo,
                     const QString &order)
{
    const QString program = ReadIniPath(MiaSection, QStringLiteral("App"), QString());
    const QString folder = ReadIniPath(MiaSection, QStringLiteral("Sti"), QString());
    const QString extension = ReadIniUpper(MiaSection, QStringLiteral("Ext"), QString());
    // MIA is used only when all three settings are set, the program exists, and Ext matches the
    // choice's extension in any case; otherwise nothing happens and nothing is shown.
    if (program.isEmpty() || folder.isEmpty() || extension.isEmpty() || extension != choiceExtension.toUpper()
        || !QFileInfo::exists(program))
        return;
    // Only the first DFD entry is fetched; the loop ends after it whether the fetch succeeded or
    // not.
    for (const DocumentListEntry &entry : ParseDocumentList(documentList)) {
        if (entry.extension.toUpper() != Drawing)
            continue;
        FilRetur answer;
        if (FetchEntry(sap, entry, machine, workCenter, answer))
            StartMia(entry.fileName, order, answer, serialNo);
        return;
    }
}

void StartMia(const QString &fileName, const QString &order, const FilRetur &record, const QString &serialNo)
{
    const QString program = ReadIniPath(MiaSection, QStringLiteral("App"), QString());
    const QString folder = ReadIniPath(MiaSection, QStringLiteral("Sti"), QString());
    // Unlike OpenMiaDocument, a missing setting is reported here, because the caller has already
    // chosen MIA.
    if (program.isEmpty() || folder.isEmpty()) {
        ShowMessageBox(QStringLiteral("Starte MIA"), QStringLiteral("MIA er ikke konfigurert i Brya.ini"));
        return;
    }
    const QString caption = QStringLiteral("Starte MIA feilet");
    if (!WriteShownDocument(caption, folder, fileName, record.Files[0].Content))
        return;
    const QString path = WithTrailingSeparator(folder) + fileName;
    // Three arguments in the order path, serial number and order, each quoted as needed so that
    // blanks in SAP's values do not split them.
    const QString parameters = CommandLineArgument(path) + QLatin1Char(' ') + CommandLineArgument(serialNo)
        + QLatin1Char(' ') + CommandLineArgument(order);
    const int result = LaunchFile(program, parameters, QString(), WindowMode::Normal);
    if (result <= 32)
        ShowStyledMessageBox(nullptr, caption, ShellErrorText(result), MbIconError);
}

} // namespace zelt
