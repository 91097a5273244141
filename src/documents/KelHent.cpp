/*
 * Drives the retrieval frame: a tab widget of seven TKelFrame pages, whose transfer buttons each
 * start one Transfer method that reads and checks the page's fields, obtains a document from SAP
 * through TSAPDataModul, from a local file or from an FTP server, and hands it to the m_onDocument
 * callback. Each Transfer method begins with CommonStart, which needs a SAP module from
 * SetSapModule and lets m_onBeforeTransfer refuse, and emits TransferEnded through a TransferScope
 * on every return. SetupFrame reads the folders and servers the transfers use and resets the
 * stations, so SetStations must follow it. At a mounting station a scanned barcode may instead be
 * a pallet mark, stored in the Palett table.
 */
#include "KelHent.h"

#include "AskDlg.h"
#include "Common.h"
#include "Cursor.h"
#include "DBUtil.h"
#include "Dialog.h"
#include "FileUtil.h"
#include "FtpMod.h"
#include "KelGrunnF.h"
#include "Kvittering.h"
#include "Operator.h"
#include "Platform.h"
#include "ProdLogg.h"
#include "SapModul.h"
#include "TabVis.h"
#include "TempKat.h"
#include "UpeUnit.h"
#include "Util.h"
#include "VelgDlg.h"
#include "VelgDoks.h"
#include "VelgDok.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>

namespace zelt {

namespace {

const QString ProgramSection = QStringLiteral("Program");
const QString FetchCaption = QStringLiteral("Hente dokument");
const QString FileCaption = QStringLiteral("Hente fil");
const QString DownloadCaption = QStringLiteral("Laste ned fil");
const QString NoHandler = QStringLiteral("Ingen behandlingsrutine tilgjengelig!");
constexpr int DefaultVisiblePages = 2;
// How long a pallet-mark receipt stays up, in seconds, passed to ShowReceipt.
constexpr int ReceiptSeconds = 5;
// Tab pictures are drawn at this size; the page's picture label is 64 square and centres its
// content, so the pixmap sits in the middle of it.
constexpr int PictureSize = 48;

QString Quoted(const QString &text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// The text counts as a number only when toInt reports success; an empty text gives false.
bool IsNumber(const QString &text)
{
    bool ok = false;
    text.toInt(&ok);
    return ok;
}

// True when the mask matches a file, so that an empty pick means the operator cancelled.
bool HasMatchingFiles(const QString &mask)
{
    // The mask is split into its folder and its wildcard name so the name can serve as a name
    // filter, e.g. "C:/P/12_*.DNC" lists "C:/P" with the filter "12_*.DNC".
    const QFileInfo info(mask);
    return !QDir(info.path()).entryList({info.fileName()}, QDir::Files).isEmpty();
}

// A file dialog filter of the choice's extension followed by all files.
QString ExtensionFilter(const QString &extension)
{
    // E.g. the extension "NC" gives "NC-filer (*.NC);;Alle filer (*.*)", so the dialog opens on
    // the choice's own files.
    return extension + QStringLiteral("-filer (*.") + extension + QStringLiteral(");;Alle filer (*.*)");
}

// The ask window's text question, for the production log.
AskTextHook AskTextOf(TAskForm *ask)
{
    // Without an ask window the hook is empty; otherwise it holds the raw pointer, so the window
    // must outlive the production-log call that uses it.
    if (!ask)
        return {};
    return [ask](const QString &caption, const QString &prompt, QString &answer) {
        return ask->AskText(caption, prompt, answer);
    };
}

} // namespace

// Announces the end of a transfer on every way out of it.
class TKelHentFrame::TransferScope
{
public:
    explicit TransferScope(TKelHentFrame &frame) : m_frame(frame) {}
    // Emitting from the destructor covers every early return as well as the normal end; each
    // Transfer method creates one scope as its first statement.
    ~TransferScope() { emit m_frame.TransferEnded(); }
    // Copying is removed so a transfer's end is announced exactly once.
    TransferScope(const TransferScope &) = delete;
    TransferScope &operator=(const TransferScope &) = delete;

private:
    TKelHentFrame &m_frame;
};

// Lets SAP ask the operator to pick from a list: the preselected text is looked up among the split
// items, giving -1 when absent, and the chooser answers the picked index or -1 when the operator
// cancelled. The lambda holds the form by reference, so the form must outlive the SAP module's use
// of it.
void ServeDocumentChooser(TSAPDataModul &sap, TVelgDokForm &choice)
{
    sap.SetDocumentChooser([&choice](const QString &caption, const QString &listText, const QString &preselect) {
        const int preselected = int(SplitItemList(listText).indexOf(preselect));
        const ListChoice chosen = choice.ChooseFromList(caption, listText, preselected);
        return chosen.chosen ? chosen.index : -1;
    });
}

TKelHentFrame::TKelHentFrame(QWidget *parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("KelHentFrame"));
    m_pages = new QTabWidget(this);
    m_pages->setObjectName(QStringLiteral("HentPageControl"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_pages);
    // Pages and menu are built before currentChanged is connected, so adding the first tab does
    // not run PageChanged during construction.
    BuildPages();
    BuildMenu();
    connect(m_pages, &QTabWidget::currentChanged, this, &TKelHentFrame::PageChanged);
}

TKelHentFrame::~TKelHentFrame() = default;

void TKelHentFrame::SetSapModule(TSAPDataModul *sap)
{
    m_sap = sap;
}

void TKelHentFrame::SetStations(int mountingStation, int machineStation)
{
    // SetupFrame sets both back to 0, so stations given before it are lost; a zero mounting
    // station turns pallet-mark reading off, and a zero station skips the missing-mark check.
    m_mountingStation = mountingStation;
    m_machineStation = machineStation;
}

// Each tab is a plain widget named for tests, holding a TKelFrame that fills it; the help lines
// become the frame's heading.
TKelFrame *TKelHentFrame::AddPage(const char *name, const QString &caption, const QStringList &help, int picture)
{
    auto *page = new QWidget(m_pages);
    page->setObjectName(QLatin1String(name));
    auto *frame = new TKelFrame(page);
    auto *pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    pageLayout->addWidget(frame);
    frame->SetHeading(help);
    // The picture number is read as a QStyle::StandardPixmap value and drawn from the current
    // style.
    frame->SetPicture(style()->standardIcon(QStyle::StandardPixmap(picture)).pixmap(PictureSize, PictureSize));
    m_pages->addTab(page, caption);
    return frame;
}

void TKelHentFrame::BuildPages()
{
    m_barPage = AddPage("TabSapBar", QStringLiteral("Strekkode"),
                        {QString(), QStringLiteral("Her kan du laste ned en fil fra SAP."),
                         QStringLiteral("Les av strekkoden og trykk på knappen nederst i bildet."),
                         QStringLiteral("Hvis du har problem med å lese av strekkoden,"),
                         QStringLiteral("gå til fliken ordre og last ned filen derfra.")},
                        QStyle::SP_FileDialogDetailedView);
    m_strekkode = m_barPage->AddField(QStringLiteral("Strekkode"), QStringLiteral("Strekkode:"));

    m_orderPage = AddPage("TabSapOrder", QStringLiteral("Ordre"),
                          {QStringLiteral("Her kan du laste ned en fil fra SAP."),
                           QStringLiteral("Oppgi ordre og operasjon og trykk på knappen nederst i bildet."),
                           QStringLiteral("Ordre og operasjon finnes i produksjonsunderlaget."),
                           QStringLiteral("Ordre finner du helt øverst på siden (utskriften)."),
                           QStringLiteral("Operasjon finner du helt til venstre på aktuell linje (utskrift).")},
                          QStyle::SP_FileDialogListView);
    m_ordre = m_orderPage->AddField(QStringLiteral("Ordre"), QStringLiteral("Ordre:"));
    m_operasjon = m_orderPage->AddField(QStringLiteral("Operasjon"), QStringLiteral("Operasjon:"));

    m_docPage = AddPage("TabSapDoc", QStringLiteral("Dokument"),
                        {QStringLiteral("Her kan du laste ned en fil fra SAP."),
                         QStringLiteral("Dette skal kun gjøres i de tilfellene du har behov for en fil "),
                         QStringLiteral("for å bruke denne som grunnlag for å lage en annen fil."),
                         QStringLiteral("Oppgi dokumentnummer og trykk på knappen nederst i bildet.")},
                        QStyle::SP_FileDialogContentsView);
    m_dokumentNr = m_docPage->AddField(QStringLiteral("DokumentNr"), QStringLiteral("Dokumentnr.:"));
    m_dokumentVer = m_docPage->AddField(QStringLiteral("DokumentVer"), QStringLiteral("Versjon:"));

    m_materialPage = AddPage("TabMaterial", QStringLiteral("Material"),
                             {QString(), QStringLiteral("Her kan du laste ned en fil fra nettverket."),
                              QStringLiteral("Oppgi materialnummer, operasjon og programnummer for aktuell fil."),
                              QStringLiteral("Trykk på knappen nederst i bildet for å overføre filen.")},
                             QStyle::SP_DriveNetIcon);
    m_material = m_materialPage->AddField(QStringLiteral("Material"), QStringLiteral("Materialnr.:"));
    m_operasjonM = m_materialPage->AddField(QStringLiteral("OperasjonM"), QStringLiteral("Operasjon:"));
    m_programNr = m_materialPage->AddField(QStringLiteral("ProgramNr"), QStringLiteral("Programnr.:"));

    m_filePage = AddPage("TabFil", QStringLiteral("Fil"),
                         {QString(), QStringLiteral("Her kan du laste ned en fil fra nettverket."),
                          QStringLiteral("Når du trykker på knappen nederst i bildet så får du "),
                          QStringLiteral("frem en dialogboks hvor du kan velge aktuell fil.")},
                         QStyle::SP_DirOpenIcon);

    m_testPage = AddPage("TabTestfil", QStringLiteral("Testfil"),
                         {QStringLiteral("Her kan ansvarlig programmerer laste ned en testfil fra nettverket."),
                          QStringLiteral("Programmererens brukernavn og passord må oppgis."),
                          QStringLiteral("Hvis du ikke angir filnavn så vil du få opp en dialogboks "),
                          QStringLiteral("hvor du kan velge hvilken fil som skal overføres."),
                          QStringLiteral("Trykk på knappen nederst i bildet for å utføre overføringen.")},
                         QStyle::SP_ComputerIcon);
    m_bruker = m_testPage->AddField(QStringLiteral("Bruker"), QStringLiteral("Brukernavn:"));
    m_passordFelt = m_testPage->AddField(QStringLiteral("Passord"), QStringLiteral("Passord:"));
    m_passordFelt->setEchoMode(QLineEdit::Password);
    m_testFilNavn = m_testPage->AddField(QStringLiteral("TestFilNavn"), QStringLiteral("Filnavn:"));

    m_serialPage = AddPage("TabSNo", QStringLiteral("Serienr."),
                           {QStringLiteral("Test av nytt merkeprogram for Sic merkemaskin."),
                            QStringLiteral("Oppgi serienummer og trykk overfør."),
                            QStringLiteral("Filen C:\\SicMarkTestFil.txt lastes da ned til merkemaskinen.")},
                           QStyle::SP_FileIcon);
    m_serienr = m_serialPage->AddField(QStringLiteral("Serienr"), QStringLiteral("Serienummer:"));

    connect(m_barPage, &TKelFrame::TransferClicked, this, &TKelHentFrame::TransferBarcode);
    connect(m_orderPage, &TKelFrame::TransferClicked, this, &TKelHentFrame::TransferOrder);
    connect(m_docPage, &TKelFrame::TransferClicked, this, &TKelHentFrame::TransferDocument);
    connect(m_materialPage, &TKelFrame::TransferClicked, this, &TKelHentFrame::TransferMaterial);
    connect(m_filePage, &TKelFrame::TransferClicked, this, &TKelHentFrame::TransferFile);
    connect(m_testPage, &TKelFrame::TransferClicked, this, &TKelHentFrame::TransferTestFile);
    connect(m_serialPage, &TKelFrame::TransferClicked, this, &TKelHentFrame::TransferSerialNo);
    // Only the three SAP pages forward a click on their picture, to the same signal as the SOAP
    // menu item.
    for (TKelFrame *sapPage : {m_barPage, m_orderPage, m_docPage})
        connect(sapPage, &TKelFrame::PictureClicked, this, &TKelHentFrame::SoapMessagesWanted);

    // Return in a field moves focus to the next field of the same page; the last field of a page
    // is not chained.
    ChainReturn(m_ordre, m_operasjon);
    ChainReturn(m_dokumentNr, m_dokumentVer);
    ChainReturn(m_material, m_operasjonM);
    ChainReturn(m_operasjonM, m_programNr);
    ChainReturn(m_bruker, m_passordFelt);
    ChainReturn(m_passordFelt, m_testFilNavn);
}

void TKelHentFrame::BuildMenu()
{
    m_tabPopupMenu = new QMenu(this);
    m_tabPopupMenu->setObjectName(QStringLiteral("TabPopupMenu"));
    const auto addItem = [this](const char *name, const QString &caption) {
        QAction *action = m_tabPopupMenu->addAction(caption);
        action->setObjectName(QLatin1String(name));
        return action;
    };
    // The visibility dialog edits the tab widget directly; without that dialog the item does
    // nothing.
    connect(addItem("Synligefliker1", QStringLiteral("Synlige fliker")), &QAction::triggered, this,
            [this] {
                if (m_dialogs.pageVisibility)
                    m_dialogs.pageVisibility->EditPageVisibility(*m_pages, DefaultVisiblePages);
            });
    connect(addItem("SOAP1", QStringLiteral("SOAP")), &QAction::triggered, this, &TKelHentFrame::SoapMessagesWanted);
    // Each toggle writes the state to the ini file; ReadFrameSettings sets it under a signal
    // blocker so that reading it does not write it back.
    m_sekvensnr = addItem("Sekvensnr1", QStringLiteral("Sekvensnr"));
    m_sekvensnr->setCheckable(true);
    connect(m_sekvensnr, &QAction::toggled, this, [](bool on) {
        WriteIniBool(QStringLiteral("Questions"), QStringLiteral("Sekvensnr"), on);
    });
    // This item's state is not written to the ini file here; it starts unchecked and is read by
    // PasswordChoiceOn.
    m_passord = addItem("Passord1", QStringLiteral("Passord"));
    m_passord->setCheckable(true);
    connect(addItem("Valgboks", QStringLiteral("Valgboks")), &QAction::triggered, this,
            &TKelHentFrame::EditChoiceSetup);

    // The menu opens on a right click anywhere on the tab widget, at the clicked point mapped to
    // screen coordinates.
    m_pages->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_pages, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { m_tabPopupMenu->popup(m_pages->mapToGlobal(at)); });
}

ListChoice TKelHentFrame::Choose(const QString &caption, const QString &listText, int preselect)
{
    return m_dialogs.documentChoice ? m_dialogs.documentChoice->ChooseFromList(caption, listText, preselect) : ListChoice{};
}

void TKelHentFrame::ShowReceipt(const QString &caption, const QString &text, int seconds)
{
    if (m_dialogs.receipt)
        m_dialogs.receipt->ShowReceipt(caption, text, seconds);
}

void TKelHentFrame::ChainReturn(QLineEdit *from, QLineEdit *to)
{
    // The target field is the connection's context, so the chain ends when that field is
    // destroyed.
    connect(from, &QLineEdit::returnPressed, to, [to] { to->setFocus(); });
}

void TKelHentFrame::EditChoiceSetup()
{
    // A changed setup is only confirmed with a request to restart; the pages' choice boxes are not
    // refilled here.
    if (m_dialogs.choiceSetup && m_dialogs.choiceSetup->EditChoices())
        ShowMessageBox(QStringLiteral("Valgboks"), QStringLiteral("Restart programmet for å aktivere endringene!"), this);
}

bool TKelHentFrame::SequenceChoiceOn() const
{
    return m_sekvensnr->isChecked();
}

bool TKelHentFrame::PasswordChoiceOn() const
{
    return m_passord->isChecked();
}

void TKelHentFrame::ClearFields()
{
    // The search is recursive, so every field of every page is emptied, the password field
    // included.
    for (QLineEdit *field : findChildren<QLineEdit *>())
        field->clear();
}

// Changing tab empties the fields of all pages, so no typed value, such as a password, carries
// over to another page; focus then goes to the first field found on the new page, and the file
// page has none.
void TKelHentFrame::PageChanged(int)
{
    ClearFields();
    if (QWidget *page = m_pages->currentWidget()) {
        const QList<QLineEdit *> fields = page->findChildren<QLineEdit *>();
        if (!fields.isEmpty())
            fields.first()->setFocus();
    }
}

void TKelHentFrame::ShowFirstPage(bool focus)
{
    // The blocker keeps the index change from running PageChanged, which would move focus even
    // when focus is false.
    const QSignalBlocker blocker(m_pages);
    m_pages->setCurrentIndex(0);
    ClearFields();
    if (focus)
        m_strekkode->setFocus();
}

void TKelHentFrame::SetupFrame(bool fileRequired, bool focus, const QString &choiceText)
{
    // Stations are cleared for each setup; SetStations afterwards gives them again.
    m_mountingStation = 0;
    m_machineStation = 0;
    ShowFirstPage(focus);
    m_fileRequired = fileRequired;

    // The choice text is split in two: the barcode and order pages share one part and the other
    // five pages another, with the UPEDOK program setting passed along.
    const FrameChoiceTexts texts =
        SplitFrameChoices(choiceText, ReadIniString(ProgramSection, QStringLiteral("UPEDOK"), QString(), true));
    m_barPage->SetChoices(texts.barcodeAndOrder);
    m_orderPage->SetChoices(texts.barcodeAndOrder);
    for (TKelFrame *page : {m_docPage, m_materialPage, m_filePage, m_testPage, m_serialPage})
        page->SetChoices(texts.otherPages);

    ReadFrameSettings();
    EmptyWorkFolders();
}

void TKelHentFrame::ReadFrameSettings()
{
    const QString katalog = QStringLiteral("Katalog");
    const QString cimbusFolder = ReadIniPath(QStringLiteral("Cimbus"), katalog, QString());
    const QString machineFolder = ReadIniPath(QStringLiteral("Maskin1"), katalog, cimbusFolder);
    // The program folder falls back to Maskin1's folder, which falls back to Cimbus's; the test
    // folder name defaults to the last folder name of the machine folder.
    m_programFolder = ReadIniPath(ProgramSection, katalog, machineFolder);
    m_testFolderName = ReadIniString(ProgramSection, QStringLiteral("TestKatalog"), LastFolderName(machineFolder));
    const QString fileServer = ReadIniString(ProgramSection, QStringLiteral("FilServer"), QString());
    m_ftpServer = ReadIniString(ProgramSection, QStringLiteral("FtpServer"), fileServer);
    m_domain = ReadIniString(ProgramSection, QStringLiteral("Domain"), QString());
    if (!m_domain.isEmpty())
        m_domain += QLatin1Char('\\');
    const QSignalBlocker blocker(m_sekvensnr);
    m_sekvensnr->setChecked(ReadIniBool(QStringLiteral("Questions"), QStringLiteral("Sekvensnr"), false));
}

void TKelHentFrame::EmptyWorkFolders()
{
    // The work folder is created before it is emptied, so it exists for the documents written
    // later.
    const QString workFolder = NativeDefaultPath(QStringLiteral("C:\\Brya\\Underlag\\"));
    QDir().mkpath(workFolder);
    DeleteFilesInFolder(workFolder);
    // The temporary folder falls back to the system's when the configured one is
    // missing; that one holds other programs' files and is never emptied.
    const QString temp = TempFolder();
    // Canonical paths are compared so that two spellings of the system's temporary folder still
    // count as the same folder.
    if (QDir(temp).canonicalPath() != QDir(SystemTempFolder()).canonicalPath())
        DeleteFilesInFolder(temp);
}

// Without a SAP module no transfer can run, so this is the first check of each Transfer method.
bool TKelHentFrame::CommonStart(const TKelFrame &page, bool documentationSkipsHost, DocumentChoice &choice)
{
    if (!m_sap) {
        ShowStyledMessageBox(this, FetchCaption, QStringLiteral("SAP-modulen er ikke gitt til dokumentrammen"), MbIconError);
        return false;
    }
    choice = page.GetChoice();
    // The hook may refuse a transfer by work centre and code; with no hook everything passes, and
    // the barcode and order pages pass true so that a documentation choice never asks it.
    if (!m_onBeforeTransfer || (documentationSkipsHost && choice.documentation))
        return true;
    return m_onBeforeTransfer(choice.workCenter, choice.code);
}

bool TKelHentFrame::RefuseInput(QLineEdit *field, const QString &text)
{
    ShowMessageBox(FetchCaption, text, this);
    field->setFocus();
    return false;
}

// Starts a barcode transfer as if typed: the choice index is clamped by SelectChoice, and the
// field keeps the barcode until TransferBarcode clears it after a delivery.
void TKelHentFrame::TransferBarcodeFrom(int choiceIndex, const QString &barcode)
{
    m_barPage->SelectChoice(choiceIndex);
    m_strekkode->setText(barcode);
    TransferBarcode();
}

QStringList TKelHentFrame::BarcodeChoiceLabels() const
{
    return m_barPage->ChoiceLabels();
}

void TKelHentFrame::TransferBarcode()
{
    const TransferScope scope(*this);
    DocumentChoice choice;
    if (!CommonStart(*m_barPage, true, choice))
        return;
    const QString text = m_strekkode->text();
    // Text read as a valid pallet mark is handled and ends the transfer; otherwise the transfer
    // stops when the station still lacks a mark.
    if (ReadPalletMarks(text.trimmed()) || !CheckPalletMarks(choice.code))
        return;
    // The first word is the barcode, and any rest is passed to ChooseSequence as an already given
    // sequence number.
    const FirstWord barcode = SplitFirstWord(text);
    if (barcode.word.isEmpty()) {
        RefuseInput(m_strekkode, QStringLiteral("Strekkode må oppgis først!"));
        return;
    }
    if (barcode.word.size() > 10) {
        RefuseInput(m_strekkode, QStringLiteral("Strekkoden kan maksimalt være 10 tegn!"));
        return;
    }
    QString sequence;
    QString password;
    // A sequence typed after the barcode skips the routing question; the password question still
    // depends on the Passord menu item.
    if (!ChooseSequence(true, barcode.rest, QString(), QString(), barcode.word, choice.machine, choice.workCenter,
                        sequence, password))
        return;
    DocumentRequest request = RequestForChoice(choice, m_fileRequired);
    // The barcode request never goes out with an empty password: when none was asked, "*" is sent.
    request.Password = password.isEmpty() ? QStringLiteral("*") : password;
    request.SequenceNo = sequence;
    request.Barcode = barcode.word;
    FilRetur answer;
    if (!Fetch(request, answer))
        return;
    // This runs with the first answer, before any password retry below.
    OpenMiaDocument(*m_sap, choice.workCenter, choice.machine, answer.DocumentList, choice.extension, answer.SerialNo,
                    answer.OrderNo);
    if (answer.PasswordRequired) {
        // A second fetch is made with the same request and the operator's password; a cancelled or
        // empty password ends the transfer.
        if (!AskDocumentPassword(request.Password) || request.Password.isEmpty() || !Fetch(request, answer))
            return;
    }
    const DocumentViewContext context{NativeDefaultPath(QStringLiteral("C:\\Brya\\Underlag\\")), answer.OrderNo,
                                      answer.OpNo, choice.machine, choice.workCenter};
    // When ShowDocuments returns true no program is delivered, but the production log is still
    // written.
    if (ShowDocuments(m_dialogs.documents, *m_sap, choice.documentation, choice.extension, context, answer)) {
        WriteProductionLog(this, AskTextOf(m_dialogs.ask), answer);
        return;
    }
    // A program that was not put on the pallet is not recorded as about to be machined.
    if (!DeliverProgram(choice.code, answer))
        return;
    // The field is cleared only after a delivered program, so a failed transfer keeps the barcode
    // for another try.
    m_strekkode->clear();
    WriteProductionLog(this, AskTextOf(m_dialogs.ask), answer);
}

bool TKelHentFrame::ReadPalletMarks(const QString &text)
{
    // Without a mounting station, or with fewer than 3 characters, the text is always a barcode.
    if (m_mountingStation == 0 || text.size() < 3)
        return false;
    const PalletMark mark = ParsePalletMark(text);
    if (mark.kind == PalletMark::None)
        return false;
    // E.g. first 12 and second 3 give 1203; the fixture mark stores the two parts separately
    // instead.
    const int code = mark.second + 100 * mark.first;
    const QString n = QString::number(mark.second);
    struct MarkTexts
    {
        QString caption;
        QString invalid;
    };
    // Indexed by mark.kind, so the entries must follow the PalletMark values with None first.
    static const MarkTexts texts[] = {
        {},
        {QStringLiteral("Palettnummer avlest"), QStringLiteral("Ugyldig palettnummer avlest: ")},
        {QStringLiteral("DockLock avlest"), QStringLiteral("Ugyldig DockLock avlest: ")},
        {QStringLiteral("Fikstur og individ avlest"), QStringLiteral("Ugyldig FiksturID avlest: ")},
        {QStringLiteral("Support avlest"), QStringLiteral("Ugyldig Support avlest: ")},
    };
    const MarkTexts &shown = texts[mark.kind];
    if (!mark.valid) {
        // After the error the text is read as an ordinary barcode.
        ShowStyledMessageBox(this, shown.caption, shown.invalid + text, MbIconError);
        return false;
    }
    switch (mark.kind) {
    case PalletMark::Pallet: {
        TDBModule *database = m_database ? m_database : DBModule();
        // The pallet expected at the mounting station is read from the database; with no database
        // 0 is found, so any read pallet is shown as a mismatch.
        const int found = database ? database->SelectInt(QStringLiteral("Select Palett From Palett Where BufferNaa = ")
                                                         + QString::number(m_mountingStation))
                                   : 0;
        // On a mismatch both numbers are shown and nothing is stored.
        if (found != mark.second) {
            ShowStyledMessageBox(this, shown.caption,
                                 QStringLiteral("Palett ") + n + QStringLiteral(" avlest.") + QLatin1Char('\r')
                                     + QStringLiteral("Palett ") + QString::number(found) + QStringLiteral(" funnet."),
                                 MbIconError);
        } else if (StoreMark(QStringLiteral("PalettID = ") + QString::number(code), shown.caption)) {
            ShowReceipt(QStringLiteral("Palett ") + n, shown.caption, ReceiptSeconds);
        }
        break;
    }
    case PalletMark::DockLock:
        if (StoreMark(QStringLiteral("DockLock = ") + QString::number(code), shown.caption))
            ShowReceipt(QStringLiteral("DockLock ") + n, shown.caption, ReceiptSeconds);
        break;
    case PalletMark::Fixture:
        // The fixture's first part and the individual are written to two columns rather than as
        // one code.
        if (StoreMark(QStringLiteral("Fikstur = ") + QString::number(mark.first) + QStringLiteral(", Individ = ") + n,
                      shown.caption))
            ShowReceipt(QStringLiteral("Fikstur ") + QString::number(mark.first) + QStringLiteral(", individ ") + n,
                        shown.caption, ReceiptSeconds);
        break;
    case PalletMark::Support:
        if (StoreMark(QStringLiteral("Support = ") + QString::number(code), shown.caption))
            ShowReceipt(QStringLiteral("Support ") + n, shown.caption, ReceiptSeconds);
        break;
    case PalletMark::None:
        break;
    }
    // Any valid mark answers true, even when storing failed or the pallet did not match, so the
    // barcode transfer stops either way.
    return true;
}

bool TKelHentFrame::StoreMark(const QString &assignments, const QString &caption)
{
    TDBModule *database = m_database ? m_database : DBModule();
    // The mark is written to the row of the pallet now at the mounting station; the assignments
    // come from ReadPalletMarks' own numbers.
    const QString sql = QStringLiteral("Update Palett Set ") + assignments + QStringLiteral(" Where BufferNaa = ")
        + QString::number(m_mountingStation);
    if (database && database->Execute(sql))
        return true;
    // A receipt for a mark that was not stored would send the pallet on without it.
    ShowStyledMessageBox(this, caption,
                         QStringLiteral("Kan ikke lagre avlesingen: ")
                             + (database ? database->Command.LastError() : QStringLiteral("ingen database")),
                         MbIconError);
    return false;
}

bool TKelHentFrame::CheckPalletMarks(const QString &code)
{
    // Codes "P", "F" or a number are checked at the mounting station, every other code at the
    // machine station.
    const bool atMountingStation = code == QLatin1String("P") || code == QLatin1String("F") || IsNumber(code);
    const int station = atMountingStation ? m_mountingStation : m_machineStation;
    TDBModule *database = m_database ? m_database : DBModule();
    if (station == 0 || !database)
        return true;
    static const std::pair<const char *, const char *> marks[] = {{"PalettID", "Palett ikke avlest"},
                                                                  {"DockLock", "DockLock ikke avlest"},
                                                                  {"Fikstur", "Fikstur ikke avlest"},
                                                                  {"Individ", "Individ ikke avlest"},
                                                                  {"Support", "Support ikke avlest"}};
    QString missing;
    // One count per column; each column with a null value adds a line, e.g. missing PalettID and
    // Support give two lines after the heading.
    for (const auto &[column, text] : marks) {
        const QString sql = QStringLiteral("Select Count(*) From Palett Where BufferNaa = ") + QString::number(station)
            + QStringLiteral(" And ") + QLatin1String(column) + QStringLiteral(" Is Null");
        if (database->SelectInt(sql) > 0)
            missing += QLatin1Char('\r') + QString::fromUtf8(text);
    }
    if (missing.isEmpty())
        return true;
    ShowStyledMessageBox(this, QStringLiteral("Manglende avlesing av strekkode"),
                         QStringLiteral("Følgende er ikke avlest:") + missing, MbIconError);
    return false;
}

// machine and workCenter are taken by value, so the SAP defaults filled in below stay local to the
// routing question.
bool TKelHentFrame::ChooseSequence(bool askSequence, const QString &preset, const QString &operationFilter,
                                   const QString &order, const QString &barcode, QString machine, QString workCenter,
                                   QString &sequence, QString &password)
{
    // The sequence starts as the preset and the password as empty, so an empty password means none
    // was asked.
    sequence = preset;
    password.clear();
    // Routing is asked only when the caller allows it, the Sekvensnr menu item is on and no
    // sequence was typed.
    if (askSequence && SequenceChoiceOn() && preset.isEmpty()) {
        QString responseType;
        QString message;
        OrderRouting routing;
        {
            CursorOverride wait(Qt::WaitCursor);
            m_sap->RequestOrderRouting(barcode, order, responseType, message, routing);
        }
        if (m_sap->CheckResponse(message, responseType))
            return false;
        // An empty work centre or machine falls back to the SAP module's settings before the
        // alternatives are filtered.
        if (workCenter.isEmpty())
            workCenter = m_sap->Settings().WorkCenter;
        if (machine.isEmpty())
            machine = m_sap->Settings().Machine;
        const std::vector<RoutingAlternative> taken =
            RoutingAlternatives(routing, barcode, operationFilter, workCenter, machine);
        // One alternative is taken without asking; none leaves the sequence empty; several are
        // offered, and a cancel ends the transfer.
        if (taken.size() == 1) {
            sequence = taken.front().sequence;
        } else if (taken.size() > 1) {
            QStringList texts;
            for (const RoutingAlternative &alternative : taken)
                texts << alternative.text;
            const ListChoice chosen = Choose(QStringLiteral("Velg alternativ"), texts.join(QLatin1Char(';')), 0);
            if (!chosen.chosen)
                return false;
            sequence = taken[size_t(chosen.index)].sequence;
        }
    }
    // The password question follows only when the Passord menu item is checked; a refused question
    // ends the transfer.
    return !PasswordChoiceOn() || AskDocumentPassword(password);
}

bool TKelHentFrame::AskDocumentPassword(QString &password)
{
    // Without an ask window this answers false, so a needed password ends the transfer.
    return m_dialogs.ask && m_dialogs.ask->AskPassword(FetchCaption, QStringLiteral("Angi passord for aktuelt dokument:"), password);
}

bool TKelHentFrame::Fetch(const DocumentRequest &request, FilRetur &answer)
{
    QString responseType;
    QString message;
    {
        // The wait cursor lasts only for the request and is gone before CheckResponse can show a
        // message; a true CheckResponse counts as a failure.
        CursorOverride wait(Qt::WaitCursor);
        m_sap->FetchDocument(request, responseType, message, answer);
    }
    return !m_sap->CheckResponse(message, responseType);
}

bool TKelHentFrame::HandDocument(const QString &code, int fileIndex, const FilRetur &answer)
{
    if (!m_onDocument) {
        ShowMessageBox(FetchCaption, NoHandler, this);
        return false;
    }
    return m_onDocument(code, fileIndex, answer);
}

bool TKelHentFrame::DeliverProgram(const QString &code, const FilRetur &answer)
{
    if (!m_onDocument) {
        ShowMessageBox(FetchCaption, NoHandler, this);
        return false;
    }
    const int fileIndex = ChooseProgramFile(answer);
    // Index 0 means the operator cancelled the choice, and nothing is handed on.
    return fileIndex > 0 && m_onDocument(code, fileIndex, answer);
}

int TKelHentFrame::ChooseProgramFile(const FilRetur &answer)
{
    // A file slot counts as present when it has a name or content.
    const auto present = [&answer](int i) {
        const FilReturFile &file = answer.Files[size_t(i)];
        return !file.Name.isEmpty() || !file.Content.isEmpty();
    };
    // Without the VelgFil setting, or when the second slot is empty, the first file is taken
    // without asking.
    if (!ReadIniBool(ProgramSection, QStringLiteral("VelgFil"), true) || !present(1))
        return 1;
    QStringList names;
    const bool byDescription = answer.DocumentType == QLatin1String("TCM");
    // The first two slots are always listed and the third only when present; TCM documents are
    // listed by description instead of name.
    for (int i = 0; i < 3 && (i < 2 || present(i)); ++i)
        names << (byDescription ? answer.Files[size_t(i)].Description : answer.Files[size_t(i)].Name);
    const ListChoice chosen = Choose(QStringLiteral("Velg dokument"), names.join(QLatin1Char(';')), 0);
    // The handler counts files from 1, e.g. picking the second item answers 2.
    return chosen.chosen ? chosen.index + 1 : 0;
}

void TKelHentFrame::TransferOrder()
{
    const TransferScope scope(*this);
    DocumentChoice choice;
    if (!CommonStart(*m_orderPage, true, choice))
        return;
    const QString order = m_ordre->text().trimmed();
    const FirstWord operation = SplitFirstWord(m_operasjon->text());
    if (order.isEmpty() || operation.word.isEmpty()) {
        // Focus goes to the order field when it is empty, otherwise to the operation field.
        RefuseInput(order.isEmpty() ? m_ordre : m_operasjon, QStringLiteral("Både ordre og operasjon må oppgis først!"));
        return;
    }
    if (order.size() > 7) {
        RefuseInput(m_ordre, QStringLiteral("Ordre kan maksimalt være 7 tegn!"));
        return;
    }
    if (operation.word.size() > 4) {
        RefuseInput(m_operasjon, QStringLiteral("Operasjon kan maksimalt være 4 tegn!"));
        return;
    }
    QString sequence;
    QString password;
    // The operation word filters the routing alternatives, and any rest of the operation text is a
    // given sequence number.
    if (!ChooseSequence(true, operation.rest, operation.word, order, QString(), choice.machine, choice.workCenter,
                        sequence, password))
        return;
    DocumentRequest request = RequestForChoice(choice, m_fileRequired);
    request.Password = password;
    request.SequenceNo = sequence;
    request.OrderNo = order;
    request.OpNo = operation.word;
    FilRetur answer;
    if (!Fetch(request, answer))
        return;
    const DocumentViewContext context{NativeDefaultPath(QStringLiteral("C:\\Brya\\Underlag\\")), order,
                                      operation.word, choice.machine, choice.workCenter};
    // Unlike a barcode transfer, no production log is written and the fields are not cleared.
    if (!ShowDocuments(m_dialogs.documents, *m_sap, choice.documentation, choice.extension, context, answer))
        DeliverProgram(choice.code, answer);
}

void TKelHentFrame::TransferDocument()
{
    const TransferScope scope(*this);
    DocumentChoice choice;
    // False: here a documentation choice is still put to the before-transfer hook.
    if (!CommonStart(*m_docPage, false, choice))
        return;
    const QString number = m_dokumentNr->text().trimmed();
    if (number.isEmpty()) {
        RefuseInput(m_dokumentNr, QStringLiteral("Dokumentnummer må oppgis først!"));
        return;
    }
    QString sequence;
    QString password;
    // No routing question here; only the password question may follow.
    if (!ChooseSequence(false, QString(), QString(), QString(), QString(), choice.machine, choice.workCenter, sequence,
                        password))
        return;
    // A document asked for by its number must come with its file.
    DocumentRequest request = RequestForChoice(choice, true);
    request.Password = password;
    request.Version = m_dokumentVer->text().trimmed();
    request.DocumentNumber = number;
    FilRetur answer;
    if (Fetch(request, answer))
        HandDocument(choice.code, 1, answer);
}

bool TKelHentFrame::ReadLocalFile(const QString &path, FilRetur &answer)
{
    QByteArray contents;
    if (!ReadFileBytes(path, contents)) {
        ShowMessageBox(FileCaption, QStringLiteral("Kan ikke lese ") + Quoted(path), this);
        return false;
    }
    // The rest of the answer keeps what InitDocumentResult filled in before.
    answer.Files[0].Content = contents;
    answer.Files[0].Name = BaseNameOf(path);
    return true;
}

void TKelHentFrame::TransferMaterial()
{
    const TransferScope scope(*this);
    DocumentChoice choice;
    if (!CommonStart(*m_materialPage, false, choice))
        return;
    const QString material = m_material->text().trimmed();
    const QString operation = m_operasjonM->text().trimmed();
    const QString program = m_programNr->text().trimmed();
    if (material.isEmpty() || operation.isEmpty()) {
        RefuseInput(material.isEmpty() ? m_material : m_operasjonM,
                    QStringLiteral("Både material og operasjon må oppgis først!"));
        return;
    }
    // The typed values become a file name in the program folder.
    for (const auto &[value, field] : {std::pair{material, m_material}, {operation, m_operasjonM}, {program, m_programNr}}) {
        if (!value.isEmpty() && !IsPlainName(value)) {
            RefuseInput(field, UnsafeNameText(value));
            return;
        }
    }
    FilRetur answer;
    m_sap->InitDocumentResult(choice.documentPart, choice.extension, answer, choice.workCenter);
    answer.MaterialID = material;
    answer.OpNo = operation;
    // E.g. material "A1234567", operation "0010" and machine number "M5" give the program folder
    // plus "123456_0010_M5_"; a program "7" then adds "7" and the choice's extension.
    const QString stem = WithTrailingSeparator(m_programFolder) + material.mid(1, 6) + QLatin1Char('_') + operation
        + QLatin1Char('_') + m_sap->Settings().MachineNumber + QLatin1Char('_');
    QString path;
    if (!program.isEmpty()) {
        path = stem + program + QLatin1Char('.') + choice.extension;
    } else {
        const QString mask = stem + QStringLiteral("*.DNC");
        // Without a program number the newest DNC file of the mask is picked; an empty pick with
        // matching files means a cancel.
        path = m_sap->PickNewestFile(mask);
        if (path.isEmpty() && HasMatchingFiles(mask))
            return;   // the operator cancelled the choice among several files
        // With no matching file the mask itself is kept, so the message below names the mask.
        if (path.isEmpty())
            path = mask;
    }
    if (!QFileInfo::exists(path)) {
        ShowMessageBox(FileCaption, QStringLiteral("Filen ") + Quoted(path) + QStringLiteral(" eksisterer ikke"), this);
        return;
    }
    if (ReadLocalFile(path, answer))
        HandDocument(choice.code, 1, answer);
}

void TKelHentFrame::TransferFile()
{
    const TransferScope scope(*this);
    DocumentChoice choice;
    if (!CommonStart(*m_filePage, false, choice))
        return;
    FilRetur answer;
    m_sap->InitDocumentResult(choice.documentPart, choice.extension, answer, choice.workCenter);
    Prompt prompt;
    prompt.kind = PromptKind::OpenFile;
    prompt.caption = FileCaption;
    prompt.filter = ExtensionFilter(choice.extension);
    // The dialog opens in the FilKatalog folder, falling back to the program folder.
    prompt.defaultText = ReadIniPath(ProgramSection, QStringLiteral("FilKatalog"), m_programFolder);
    const Answer chosen = Operator().Ask(prompt, this);
    if (!chosen.Accepted() || chosen.text.isEmpty())
        return;
    if (ReadLocalFile(chosen.text, answer))
        HandDocument(choice.code, 1, answer);
}

TFtpModul &TKelHentFrame::Ftp()
{
    // A module set from outside takes precedence; otherwise one own module is made on first use,
    // parented to the frame, and reused.
    if (m_ftp)
        return *m_ftp;
    if (!m_ownFtp)
        m_ownFtp = new TFtpModul(this);
    return *m_ownFtp;
}

void TKelHentFrame::TransferTestFile()
{
    const TransferScope scope(*this);
    DocumentChoice choice;
    if (!CommonStart(*m_testPage, false, choice))
        return;
    const QString user = m_bruker->text().trimmed();
    // The user name is trimmed but the password is taken exactly as typed.
    const QString password = m_passordFelt->text();
    if (user.isEmpty() || password.isEmpty()) {
        RefuseInput(user.isEmpty() ? m_bruker : m_passordFelt, QStringLiteral("Både bruker og passord må oppgis først!"));
        return;
    }
    const QString fileName = m_testFilNavn->text().trimmed();
    if (!fileName.isEmpty() && !IsPlainName(fileName)) {
        RefuseInput(m_testFilNavn, UnsafeNameText(fileName));
        return;
    }
    QString folder;
    const QString publicServer = ReadIniString(ProgramSection, QStringLiteral("PubFtpServer"), QString());
    // The public server always uses its pub folder; any other server asks for the program type,
    // and without that dialog the transfer ends silently.
    if (!publicServer.isEmpty() && m_ftpServer == publicServer) {
        folder = QStringLiteral("/pub/");
    } else {
        if (!m_dialogs.programKind)
            return;
        const int kind = m_dialogs.programKind->AskThreeWay(QStringLiteral("Overføre program"), QStringLiteral("Hvilken programtype skal overføres?"),
                                     QStringLiteral("Til godkj."), QStringLiteral("Utvikling"), QStringLiteral("Avbryt"));
        // Yes selects the approval folder, No the development folder, and any other answer ends
        // the transfer.
        if (kind == IdYes)
            folder = QStringLiteral("/partprogram/Bibliotek/Tilvirkning/Til_Godkjenning/");
        else if (kind == IdNo)
            folder = QStringLiteral("/partprogram/Utvikling/Tilvirkning/");
        else
            return;
    }
    FilRetur answer;
    m_sap->InitDocumentResult(choice.documentPart, choice.extension, answer, choice.workCenter);
    if (folder.contains(QLatin1String("Til_Godkjenning"))) {
        QString given;
        if (!m_dialogs.ask || !m_dialogs.ask->AskText(QStringLiteral("Hente IPG-data fra SAP"), QStringLiteral("Angi strekkode eller ordre/opr.:"), given))
            return;
        // The test file itself comes from the FTP server: SAP gives the part's data only.
        DocumentRequest request = RequestForChoice(choice, m_fileRequired);
        request.LocalLookup = false;
        // A slash separates order and operation, e.g. "1234567/0010" gives order "1234567" and
        // operation "0010"; text without one is a barcode.
        if (given.contains(QLatin1Char('/'))) {
            request.OrderNo = given.section(QLatin1Char('/'), 0, 0).trimmed();
            request.OpNo = given.section(QLatin1Char('/'), 1).trimmed();
        } else {
            request.Barcode = given.trimmed();
        }
        if (!Fetch(request, answer))
            return;
    }

    TFtpModul &ftp = Ftp();
    ftp.SetHost(m_ftpServer);
    ftp.SetUserName(m_domain + user);
    ftp.SetPassword(password);
    // The user name carries the domain prefix read in ReadFrameSettings.
    if (!ftp.Connect()) {
        ShowMessageBox(QStringLiteral("Kople til ") + m_ftpServer,
                       QStringLiteral("Tilkopling feilet:") + QLatin1Char('\r') + ftp.LastError(), this);
        // Disconnecting also after a failed log-on makes the module forget the password.
        ftp.Disconnect();
        return;
    }
    // The test folder name is appended to the chosen base folder.
    ftp.SetFolder(folder + m_testFolderName);
    const QString remoteName = fileName.isEmpty() ? ChooseRemoteFile(ftp) : fileName;
    QByteArray contents;
    const bool fetched = !remoteName.isEmpty() && DownloadTestFile(ftp, remoteName, contents);
    // The connection is closed before the document is handed on, whether or not the download
    // succeeded.
    ftp.Disconnect();
    if (!fetched)
        return;
    answer.Files[0].Content = contents;
    answer.Files[0].Name = BaseNameOf(remoteName);
    // ProgramID is cleared so no SAP program identity goes with a file that came from the FTP
    // server.
    answer.ProgramID.clear();
    HandDocument(choice.code, 1, answer);
}

QString TKelHentFrame::ChooseRemoteFile(TFtpModul &ftp)
{
    QStringList names;
    {
        CursorOverride wait(Qt::WaitCursor);
        names = ftp.ListFiles();
    }
    // An error text with an empty list is reported; an empty list without one still opens the
    // chooser with no items.
    if (names.isEmpty() && !ftp.LastError().isEmpty()) {
        ShowMessageBox(DownloadCaption, ftp.LastError(), this);
        return QString();
    }
    const ListChoice chosen = Choose(QStringLiteral("Velg dokument"), names.join(QLatin1Char(';')), 0);
    return chosen.chosen ? chosen.item : QString();
}

bool TKelHentFrame::DownloadTestFile(TFtpModul &ftp, const QString &name, QByteArray &contents)
{
    // A name chosen from the server's list is outside input as much as a typed one.
    if (!IsPlainName(name)) {
        ShowMessageBox(DownloadCaption, UnsafeNameText(name), this);
        return false;
    }
    const QString local = TempFolder() + QStringLiteral("FtpFil.txt");
    // The fixed local name is removed first so a leftover from an earlier download cannot be read
    // as this one; a file that will not go stops the download.
    QFile::remove(local);
    if (QFileInfo::exists(local)) {
        ShowMessageBox(QStringLiteral("Adgangsproblem"), local + QStringLiteral(" lar seg ikke slette"), this);
        return false;
    }
    CursorOverride wait(Qt::WaitCursor);
    const bool downloaded = ftp.Download(name, local);
    // The cursor is restored before any message box appears.
    wait.Release();
    if (!downloaded || !QFileInfo::exists(local) || !ReadFileBytes(local, contents)) {
        ShowMessageBox(DownloadCaption, QStringLiteral("Feil med nedlasting av ") + name, this);
        return false;
    }
    return true;
}

void TKelHentFrame::TransferSerialNo()
{
    const TransferScope scope(*this);
    DocumentChoice choice;
    if (!CommonStart(*m_serialPage, false, choice))
        return;
    FilRetur answer;
    m_sap->InitDocumentResult(choice.documentPart, choice.extension, answer, choice.workCenter);
    if (!ReadLocalFile(TSAPDataModul::TestDocumentFile(), answer))
        return;
    // The serial number is taken as typed, untrimmed, and the file is always named SicMarkTestFil.
    answer.SerialNo = m_serienr->text();
    answer.Files[0].Name = QStringLiteral("SicMarkTestFil");
    HandDocument(choice.code, 1, answer);
}

} // namespace zelt
