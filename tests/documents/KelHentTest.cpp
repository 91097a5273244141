// The retrieval frame's pages against a real sapsim, a real FTP server and the
// operator seam.

#include "DocumentTestSupport.h"
#include "AskDlg.h"
#include "Dialog.h"
#include "KelGrunnF.h"
#include "KelHent.h"
#include "SapModul.h"
#include "SOAP.h"
#include "SapTestSupport.h"
#include "ScriptedOperator.h"
#include "FtpMod.h"
#include "Platform.h"
#include "Kvittering.h"
#include "TabVis.h"
#include "UpeUnit.h"
#include "VelgDoks.h"
#include "TempKat.h"
#include "Util.h"

#include <QAction>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

namespace zelt::test {
namespace {

// The mounting station's choices: two on the barcode and order pages, one on all pages.
const QString Choices = QStringLiteral("Del på monteringsstasjon klar for maskinering;P11;DNC;232501/7;P\r"
                                       "Del på fiksturstasjon klar for maskinering;P11;DNC;232501;F\n"
                                       "Last ned program direkte til styringen;P11;DNC;232501/7;\r");
// The credentials the TestFileTest server accepts; the test-file page takes them from its user and
// password fields.
const QString FtpUser = QStringLiteral("olan");
const QString FtpPassword = QStringLiteral("Sekret-Ftp-77");

// Records the files the desktop is asked to open.
class OpenedFiles : public QObject
{
    Q_OBJECT

public:
    // The handler for the "file" scheme receives QDesktopServices::openUrl calls by the slot name
    // "Open", so documents are recorded instead of opened on the desktop. The destructor unsets it
    // so that later tests see the default behaviour.
    OpenedFiles() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "Open"); }
    ~OpenedFiles() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
    QStringList paths;

public slots:
    void Open(const QUrl &url) { paths << url.toLocalFile(); }
};

// One call of the frame's OnDocument callback: the choice code, the file index and the document
// handed to the host.
struct HandedDocument
{
    QString code;
    int fileIndex = 0;
    FilRetur document;
};

class RetrievalFrameTest : public SapTest
{
protected:
    // The order matters. The settings for machine 7, work centre 232501 and the program folder are
    // written first, then ReadSapSettings picks them up. After that, the dialogs, the FTP module
    // and the callback are set, and SetupFrame runs last so it sees them all.
    void SetUp() override
    {
        SapTest::SetUp();
        SetSetting(QStringLiteral("Program"), QStringLiteral("MaskNo"), QStringLiteral("7"));
        SetSetting(QStringLiteral("Program"), QStringLiteral("WorkCenter"), QStringLiteral("232501"));
        SetSetting(QStringLiteral("Program"), QStringLiteral("Katalog"), ProgramFolder());
        QDir().mkpath(ProgramFolder());
        m_sap.ReadSapSettings();
        m_frame.SetSapModule(&m_sap);
        ServeDocumentChooser(m_sap, m_choice);
        m_frame.SetDialogs({&m_ask, &m_choice, &m_receipt, &m_choiceSetup, &m_programKind, &m_pageVisibility, &m_documents});
        m_frame.SetFtpModule(&m_ftp);
        // Records every handed document. The return value lets a test make the host refuse a
        // program by setting m_accept to false.
        m_frame.SetOnDocument([this](const QString &code, int fileIndex, const FilRetur &document) {
            m_handed.push_back({code, fileIndex, document});
            return m_accept;
        });
        m_frame.SetupFrame(false, false, Choices);
    }

    QString ProgramFolder() const { return Folder() + QStringLiteral("/nc"); }
    // The configured Windows default path is turned into this platform's form. It ends in a
    // separator, so file names are appended to it directly.
    QString WorkFolder() const { return NativeDefaultPath(QStringLiteral("C:\\Brya\\Underlag\\")); }

    template <class T>
    T *Find(const char *name) const
    {
        return m_frame.findChild<T *>(QLatin1String(name));
    }
    QLineEdit *Field(const char *name) const { return Find<QLineEdit>(name); }
    void ShowPage(const char *name) { m_frame.PageControl()->setCurrentWidget(Find<QWidget>(name)); }
    TKelFrame *PageFrame(const char *name) const { return Find<QWidget>(name)->findChild<TKelFrame *>(); }
    // Sets the menu item's check state. The frame stores it as a setting: ticking "Sekvensnr1"
    // writes Questions/Sekvensnr, for instance.
    void Tick(const char *menuItem, bool on) { Find<QAction>(menuItem)->setChecked(on); }

    // Every SAP answer or message shown, as caption: text lines, for failure output.
    std::string Shown() const
    {
        std::string all;
        for (const Prompt &prompt : m_operator.Shown())
            all += (prompt.caption + QStringLiteral(": ") + prompt.text + QLatin1Char('\n')).toStdString();
        return all;
    }

    ScriptedOperator m_operator;
    TAskForm m_ask;
    TVelgDokForm m_choice;
    TKvitteringForm m_receipt;
    TUpeForm m_choiceSetup;
    TDialogForm m_programKind;
    TTabVisibleForm m_pageVisibility;
    TVelgDokumenterForm m_documents;
    TSAPDataModul m_sap;
    TFtpModul m_ftp;
    TKelHentFrame m_frame;
    std::vector<HandedDocument> m_handed;
    // Answer returned from the OnDocument callback; true means the host accepts the program.
    bool m_accept = true;
};

TEST_F(RetrievalFrameTest, PagesFieldsAndChoices)
{
    const QStringList captions{QStringLiteral("Strekkode"), QStringLiteral("Ordre"),  QStringLiteral("Dokument"),
                               QStringLiteral("Material"),  QStringLiteral("Fil"),    QStringLiteral("Testfil"),
                               QStringLiteral("Serienr.")};
    ASSERT_EQ(m_frame.PageControl()->count(), captions.size());
    for (int i = 0; i < captions.size(); ++i)
        EXPECT_EQ(m_frame.PageControl()->tabText(i), captions[i]);
    for (const char *name : {"Strekkode", "Ordre", "Operasjon", "DokumentNr", "DokumentVer", "Material", "OperasjonM",
                             "ProgramNr", "Bruker", "Passord", "TestFilNavn", "Serienr"})
        EXPECT_NE(Field(name), nullptr) << name;
    EXPECT_EQ(Field("Passord")->echoMode(), QLineEdit::Password);
    // The barcode page lists the three configured choices in order and adds "Hent dokumentasjon"
    // as a fourth.
    EXPECT_EQ(m_frame.BarcodeChoiceLabels(),
              (QStringList{QStringLiteral("Del på monteringsstasjon klar for maskinering"),
                           QStringLiteral("Del på fiksturstasjon klar for maskinering"),
                           QStringLiteral("Last ned program direkte til styringen"),
                           QStringLiteral("Hent dokumentasjon")}));
    // Only the third choice has an empty last field, and only it appears on the document page.
    // With a single choice, that page's "ValgBoks" is hidden.
    EXPECT_EQ(PageFrame("TabSapDoc")->ChoiceLabels(), QStringList{QStringLiteral("Last ned program direkte til styringen")});
    EXPECT_TRUE(PageFrame("TabSapDoc")->findChild<QWidget *>(QStringLiteral("ValgBoks"))->isHidden());
    EXPECT_FALSE(PageFrame("TabSapBar")->findChild<QWidget *>(QStringLiteral("ValgBoks"))->isHidden());
}

TEST_F(RetrievalFrameTest, EveryPageShowsItsHelpFieldsAndChoices)
{
    const QString folder = qEnvironmentVariable("ZELT_GRAB_DIR");
    // Each page is grabbed at no less than 560 by 420 pixels, and the pictures are named after the
    // page's object name.
    m_frame.resize(m_frame.sizeHint().expandedTo(QSize(560, 420)));
    for (int page = 0; page < m_frame.PageControl()->count(); ++page) {
        m_frame.PageControl()->setCurrentIndex(page);
        const QPixmap picture = m_frame.grab();
        EXPECT_FALSE(picture.isNull());
        if (!folder.isEmpty())
            picture.save(folder + QStringLiteral("/TKelHentFrame-") + m_frame.PageControl()->currentWidget()->objectName()
                         + QStringLiteral(".png"));
    }
    Field("Passord")->setText(QStringLiteral("hemmelig"));
    // displayText is what is drawn, so a password field must not show the typed text.
    EXPECT_FALSE(Field("Passord")->displayText().contains(QStringLiteral("hemmelig")));
}

TEST_F(RetrievalFrameTest, ChangingThePageClearsTheFieldsAndReturnMovesOn)
{
    m_frame.show();
    ShowPage("TabSapOrder");
    Field("Ordre")->setText(QStringLiteral("1000001"));
    // Return in a field moves focus to the next field on the same page.
    QTest::keyClick(Field("Ordre"), Qt::Key_Return);
    EXPECT_EQ(m_frame.focusWidget(), Field("Operasjon"));
    // Changing the page clears the fields of the page that was left and puts focus in the first
    // field of the new page.
    ShowPage("TabMaterial");
    EXPECT_TRUE(Field("Ordre")->text().isEmpty());
    EXPECT_EQ(m_frame.focusWidget(), Field("Material"));
    QTest::keyClick(Field("Material"), Qt::Key_Return);
    EXPECT_EQ(m_frame.focusWidget(), Field("OperasjonM"));
}

TEST_F(RetrievalFrameTest, BarcodeTransferHandsTheChosenProgramToTheHost)
{
    m_operator.QueueChoice(1);   // "Velg dokument": the set-up sketch
    // Index 0 is the first line of Choices, whose last field is "P", so that is the code handed to
    // the host. The queued choice answers the "Velg dokument" list of the operation's attachments.
    m_frame.TransferBarcodeFrom(0, QStringLiteral("00012346"));
    ASSERT_EQ(m_handed.size(), 1u) << Shown();
    EXPECT_EQ(m_handed[0].code, QStringLiteral("P"));
    EXPECT_EQ(m_handed[0].fileIndex, 2);
    EXPECT_EQ(m_handed[0].document.OrderNo, QStringLiteral("1000001"));
    EXPECT_EQ(m_handed[0].document.Files[0].Content,
              ReadAll(Sim().DataFolder() + QStringLiteral("/files/123456_0020_7_03.DNC")));
    EXPECT_EQ(m_operator.Shown()[0].caption, QStringLiteral("Velg dokument"));
    EXPECT_EQ(m_operator.Shown()[0].items,
              (QStringList{QStringLiteral("123456_0020_7_03.DNC"), QStringLiteral("123456_0020_oppspenning.txt")}));
    // After a successful transfer the barcode field is emptied; compare the refused program below,
    // where it stays.
    EXPECT_TRUE(Field("Strekkode")->text().isEmpty());

    const auto record = Sim().LastRecord(QStringLiteral("RequestOrderOperation"));
    // The barcode goes out as the confirmation ID in mode PROD-BARCODE, with the machine number
    // taken from the MaskNo setting. "*" is sent as the document password when the password
    // question is off.
    EXPECT_EQ(record.value(QStringLiteral("i_ConfirmationID")), QStringLiteral("00012346"));
    EXPECT_EQ(record.value(QStringLiteral("i_OperationMode")), QStringLiteral("PROD-BARCODE"));
    EXPECT_EQ(record.value(QStringLiteral("i_DLPW")), QStringLiteral("*"));
    EXPECT_EQ(record.value(QStringLiteral("i_Machine")), QStringLiteral("7"));
}

TEST_F(RetrievalFrameTest, BarcodeInputIsCheckedBeforeSapIsAsked)
{
    const int before = Sim().RecordCount(QStringLiteral("RequestOrderOperation"));
    QSignalSpy ended(&m_frame, &TKelHentFrame::TransferEnded);
    const struct
    {
        const char *barcode;
        const char *text;
    } cases[] = {{"   ", "Strekkode må oppgis først!"}, {"12345678901", "Strekkoden kan maksimalt være 10 tegn!"}};
    for (const auto &c : cases) {
        m_operator.Clear();
        m_frame.TransferBarcodeFrom(0, QString::fromUtf8(c.barcode));
        EXPECT_TRUE(m_operator.WasShown(QStringLiteral("Hente dokument"), QString::fromUtf8(c.text))) << Shown();
    }
    EXPECT_EQ(Sim().RecordCount(QStringLiteral("RequestOrderOperation")), before);
    EXPECT_TRUE(m_handed.empty());
    EXPECT_EQ(ended.count(), 2);
}

TEST_F(RetrievalFrameTest, APresetSequenceIsSentAndNoSequenceQuestionAsked)
{
    Tick("Sekvensnr1", true);
    EXPECT_TRUE(ReadIniBool(QStringLiteral("Questions"), QStringLiteral("Sekvensnr"), false));
    const int routings = Sim().RecordCount(QStringLiteral("RequestOrder"));
    m_operator.QueueChoice(0);
    // With the sequence question on, the text after the blank is taken as the sequence number "2".
    // No RequestOrder routing lookup is made, and no alternatives question is asked.
    m_frame.TransferBarcodeFrom(0, QStringLiteral("00012346 2"));
    EXPECT_EQ(Sim().RecordCount(QStringLiteral("RequestOrder")), routings);
    const auto record = Sim().LastRecord(QStringLiteral("RequestOrderOperation"));
    EXPECT_EQ(record.value(QStringLiteral("i_ConfirmationID")), QStringLiteral("00012346"));
    EXPECT_EQ(record.value(QStringLiteral("i_SequenceNo")), QStringLiteral("2"));
}

TEST_F(RetrievalFrameTest, TheSequenceChoiceListsTheCellsAlternatives)
{
    // Order rows are split by '|'. The third row names machine 9, so only the two rows for machine
    // 7 become alternatives, labelled "operation - Alt. n - description".
    Sim().WriteDataFile(QStringLiteral("orders/1000003.txt"),
                        "000000|0010|232501|00033001|REL|Dreiing|Turning|1000|7|11|REL\n"
                        "000000 2|0010|232501|00033002|REL|Dreiing alternativ|Turning|1000|7|11|REL\n"
                        "000000|0010|232501|00033003|REL|Annen maskin|Turning|1000|9|11|REL\n");
    Sim().WriteDataFile(QStringLiteral("operations/1000003-0010.txt"),
                        "OrderNo=1000003\nOpNo=0010\nMaterialID=B1\nBinAttachment=654321_0010_7_01.DNC\n");
    Tick("Sekvensnr1", true);
    ShowPage("TabSapOrder");
    Field("Ordre")->setText(QStringLiteral("1000003"));
    Field("Operasjon")->setText(QStringLiteral("0010"));
    m_operator.QueueChoice(1);
    PageFrame("TabSapOrder")->TransferButton()->click();

    const Prompt &choice = m_operator.Shown().at(0);
    EXPECT_EQ(choice.caption, QStringLiteral("Velg alternativ"));
    EXPECT_EQ(choice.items, (QStringList{QStringLiteral("0010 - Alt. 1 - Dreiing"),
                                         QStringLiteral("0010 - Alt. 2 - Dreiing alternativ")}));
    // Choice 1 sends the whole sequence field of the second row, "000000 2", and is not cut at the
    // blank.
    EXPECT_EQ(Sim().LastRecord(QStringLiteral("RequestOrderOperation")).value(QStringLiteral("i_SequenceNo")),
              QStringLiteral("000000 2"));
    ASSERT_EQ(m_handed.size(), 1u) << Shown();
    EXPECT_EQ(m_handed[0].fileIndex, 1);
}

TEST_F(RetrievalFrameTest, OrderInputRulesAndTheTypedPassword)
{
    ShowPage("TabSapOrder");
    Field("Ordre")->setText(QStringLiteral("12345678"));
    Field("Operasjon")->setText(QStringLiteral("0020"));
    PageFrame("TabSapOrder")->TransferButton()->click();
    // "12345678" is eight characters, one more than the seven an order may have.
    EXPECT_TRUE(m_operator.WasShown(QStringLiteral("Hente dokument"), QStringLiteral("Ordre kan maksimalt være 7 tegn!")));

    Field("Ordre")->clear();
    Field("Operasjon")->clear();
    PageFrame("TabSapOrder")->TransferButton()->click();
    EXPECT_TRUE(m_operator.WasShown(QStringLiteral("Hente dokument"),
                                    QStringLiteral("Både ordre og operasjon må oppgis først!")));

    // With the password question on, the typed password is sent as typed.
    Tick("Passord1", true);
    Field("Ordre")->setText(QStringLiteral("1000001"));
    // "0020 2" is split at the blank into operation "0020" and sequence "2", as the record below
    // shows.
    Field("Operasjon")->setText(QStringLiteral("0020 2"));
    m_operator.Clear();
    // An empty answer to the masked password question is sent as an empty i_DLPW rather than the
    // "*" used when the question is off.
    m_operator.QueueText(QString());
    m_operator.QueueChoice(0);
    PageFrame("TabSapOrder")->TransferButton()->click();
    ASSERT_FALSE(m_operator.Shown().empty());
    EXPECT_EQ(m_operator.Shown()[0].kind, PromptKind::MaskedText);
    EXPECT_EQ(m_operator.Shown()[0].text, QStringLiteral("Angi passord for aktuelt dokument:"));
    const auto record = Sim().LastRecord(QStringLiteral("RequestOrderOperation"));
    EXPECT_EQ(record.value(QStringLiteral("i_DLPW")), QString());
    EXPECT_EQ(record.value(QStringLiteral("i_SequenceNo")), QStringLiteral("2"));
    EXPECT_EQ(record.value(QStringLiteral("i_OpNo")), QStringLiteral("0020"));
    ASSERT_EQ(m_handed.size(), 1u) << Shown();
}

TEST_F(RetrievalFrameTest, ADocumentPasswordIsAskedMaskedAndNeverShown)
{
    // PWRequired=1 makes the frame ask for the document password, masked. The answer is sent as
    // i_DLPW, and no text or default text of any prompt may contain it.
    Sim().WriteDataFile(QStringLiteral("operations/1000004-0010.txt"),
                        "OrderNo=1000004\nOpNo=0010\nConfirmationID=00044001\nMaterialID=C1\n"
                        "PWRequired=1\nBinAttachment=654321_0010_7_01.DNC\n");
    m_operator.QueueText(QStringLiteral("pw4711"));   // the password SAP asks for
    m_frame.TransferBarcodeFrom(0, QStringLiteral("00044001"));
    ASSERT_EQ(m_handed.size(), 1u) << Shown();
    EXPECT_EQ(Sim().LastRecord(QStringLiteral("RequestOrderOperation")).value(QStringLiteral("i_DLPW")),
              QStringLiteral("pw4711"));
    for (const Prompt &prompt : m_operator.Shown()) {
        EXPECT_FALSE(prompt.text.contains(QStringLiteral("pw4711")));
        EXPECT_FALSE(prompt.defaultText.contains(QStringLiteral("pw4711")));
    }

    // Cancelling the question ends the transfer.
    m_operator.QueueButton(IdCancel);
    // Cancel at the password question ends the transfer: the handed count stays at one from the
    // first transfer.
    m_frame.TransferBarcodeFrom(0, QStringLiteral("00044001"));
    EXPECT_EQ(m_handed.size(), 1u);
}

TEST_F(RetrievalFrameTest, ARefusedProgramIsNotRecordedAsAboutToBeMachined)
{
    SetSetting(QStringLiteral("Program"), QStringLiteral("Fil1"), Folder() + QStringLiteral("/ordre.txt"));
    // Fil1 names the order file, and "False" for VelgFil skips the file choice, so the first file,
    // index 1, is handed over.
    SetSetting(QStringLiteral("Program"), QStringLiteral("VelgFil"), QStringLiteral("False"));
    m_accept = false;
    m_frame.TransferBarcodeFrom(0, QStringLiteral("00012346"));
    ASSERT_EQ(m_handed.size(), 1u) << Shown();
    EXPECT_EQ(m_handed[0].fileIndex, 1);
    // When the host refuses, the barcode stays in its field, no "Bekreft" question is shown and no
    // order file is written.
    EXPECT_EQ(Field("Strekkode")->text(), QStringLiteral("00012346"));
    EXPECT_FALSE(m_operator.WasShown(QStringLiteral("Bekreft")));
    EXPECT_FALSE(QFile::exists(Folder() + QStringLiteral("/ordre.txt")));

    m_accept = true;
    m_frame.TransferBarcodeFrom(0, QStringLiteral("00012346"));
    EXPECT_TRUE(m_operator.WasShown(QStringLiteral("Bekreft")));
    // Once the host accepts, the confirmation is shown and the order file is written, beginning
    // with the material number line in CRLF form.
    EXPECT_TRUE(ReadAll(Folder() + QStringLiteral("/ordre.txt")).startsWith("ProdMaterialNr = A123456B\r\n"));
}

TEST_F(RetrievalFrameTest, TheHostCheckComesFirstExceptForDocumentation)
{
    std::vector<QString> asked;
    // The check gets the choice's work centre and code. Returning false stops the transfer before
    // any request reaches the simulator.
    m_frame.SetOnBeforeTransfer([&asked](const QString &workCenter, const QString &code) {
        asked.push_back(workCenter + QLatin1Char('|') + code);
        return false;
    });
    const int before = Sim().RecordCount(QStringLiteral("RequestOrderOperation"));
    m_frame.TransferBarcodeFrom(1, QStringLiteral("00012346"));
    // Choice 1 is the fixture station line, code "F", with work centre 232501 taken from the
    // fourth field.
    EXPECT_EQ(asked, std::vector<QString>{QStringLiteral("232501|F")});
    EXPECT_EQ(Sim().RecordCount(QStringLiteral("RequestOrderOperation")), before);

    // Index 3, the added documentation choice, skips the host check and goes on to the request.
    m_frame.TransferBarcodeFrom(3, QStringLiteral("00012346"));   // "Hent dokumentasjon"
    EXPECT_EQ(asked.size(), 1u);
    EXPECT_EQ(Sim().RecordCount(QStringLiteral("RequestOrderOperation")), before + 1);
}

TEST_F(RetrievalFrameTest, DocumentationIsFetchedWrittenAndOpened)
{
    // The list ends with '+', which leaves an empty entry after the last document; that entry is
    // skipped. Only the TCM entry is a document to view, and its sixth field is sent as
    // i_ObjectID.
    Sim().WriteDataFile(QStringLiteral("operations/1000005-0010.txt"),
                        "OrderNo=1000005\nOpNo=0010\nConfirmationID=00055001\nMaterialID=D1\nChangeNo=EC-9\n"
                        "DocumentList=DOC-1001;PRD;P11;03;Program;OBJ;DNC;p.DNC+DOC-5001;TCM;000;01;Skisse: side 1;OBJ5;PDF;skisse.pdf+\n");
    Sim().WriteDataFile(QStringLiteral("documents/DOC-5001.txt"),
                        "DocumentNumber=DOC-5001\nDocumentVersion=01\nAttachment=skisse.pdf\n");
    Sim().WriteDataFile(QStringLiteral("files/skisse.pdf"), "%PDF-1.4 skisse");
    OpenedFiles opened;
    SetSetting(QStringLiteral("Program"), QStringLiteral("Fil1"), Folder() + QStringLiteral("/ordre.txt"));
    m_operator.QueueButton(IdYes);   // "Bekreft"
    m_frame.TransferBarcodeFrom(3, QStringLiteral("00055001"));

    // The name is built as order_operation_description plus the attachment's extension. The ':' in
    // "Skisse: side 1" has become a blank, giving two blanks in a row.
    const QString written = WorkFolder() + QStringLiteral("1000005_0010_Skisse  side 1.pdf");
    EXPECT_EQ(ReadAll(written), QByteArray("%PDF-1.4 skisse")) << Shown();
    EXPECT_EQ(opened.paths, QStringList{written});
    // Documentation is opened on the desktop and never handed to the host.
    EXPECT_TRUE(m_handed.empty());
    const auto record = Sim().LastRecord(QStringLiteral("RequestMasterDocument"));
    EXPECT_EQ(record.value(QStringLiteral("i_DocumentNumber")), QStringLiteral("DOC-5001"));
    EXPECT_EQ(record.value(QStringLiteral("i_ObjectID")), QStringLiteral("OBJ5"));
    EXPECT_TRUE(m_operator.WasShown(QStringLiteral("Bekreft")));
}

TEST_F(RetrievalFrameTest, ADocumentThatCannotBeWrittenOpensNoOlderFile)
{
    Sim().WriteDataFile(QStringLiteral("operations/1000006-0010.txt"),
                        "OrderNo=1000006\nOpNo=0010\nConfirmationID=00066001\nMaterialID=D1\n"
                        "DocumentList=DOC-6001;TCM;000;01;Skisse;O;PDF;s.pdf+DOC-6002;TCM;000;01;../../utenfor;O;PDF;u.pdf\n");
    Sim().WriteDataFile(QStringLiteral("documents/DOC-6001.txt"), "DocumentNumber=DOC-6001\nAttachment=skisse.pdf\n");
    Sim().WriteDataFile(QStringLiteral("documents/DOC-6002.txt"), "DocumentNumber=DOC-6002\nAttachment=skisse.pdf\n");
    Sim().WriteDataFile(QStringLiteral("files/skisse.pdf"), "ny");
    // A folder stands where the first file should go, so it cannot be written; nothing
    // of that name may be opened in its place.
    const QString older = WorkFolder() + QStringLiteral("1000006_0010_Skisse.pdf");
    // A folder stands at the target name, so writing the first document fails. The frame must
    // report that and must not open whatever already has that name.
    QDir().mkpath(older);
    OpenedFiles opened;
    Answer both;
    // The answer's text names both list items separated by ';', so both documents are chosen.
    both.text = QStringLiteral("Skisse/s.pdf;../../utenfor/u.pdf");
    m_operator.Queue(both);
    m_frame.TransferBarcodeFrom(3, QStringLiteral("00066001"));
    EXPECT_TRUE(opened.paths.isEmpty());
    EXPECT_TRUE(m_operator.WasShown(QStringLiteral("Vise dokument feilet"),
                                    QStringLiteral("Kan ikke skrive \"") + older + QLatin1Char('"')))
        << Shown();
    EXPECT_TRUE(m_operator.WasShown(QStringLiteral("Vise dokument feilet"),
                                    QStringLiteral("Ugyldig filnavn: \"1000006_0010_../../utenfor.pdf\"")));
    EXPECT_FALSE(QFile::exists(Folder() + QStringLiteral("/root/utenfor.pdf")));
}

TEST_F(RetrievalFrameTest, DrawingsGoToTheViewerWithPathSerialAndOrder)
{
    const QString viewer = Folder() + QStringLiteral("/mia.sh");
    const QString arguments = Folder() + QStringLiteral("/mia-args.txt");
    // The viewer is a shell script that writes each argument on its own line to a file, so the
    // test can see how it was started.
    WriteFile(viewer, ("#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + arguments + "'\n").toUtf8());
    QFile::setPermissions(viewer, QFile::permissions(viewer) | QFileDevice::ExeOwner);
    SetSetting(QStringLiteral("MIA"), QStringLiteral("App"), viewer);
    SetSetting(QStringLiteral("MIA"), QStringLiteral("Sti"), Folder() + QStringLiteral("/mia"));
    // MIA/App is the viewer, MIA/Sti the folder for drawings and MIA/Ext the extension it is used
    // for. The drawing is written to Sti under the file name from the document list.
    SetSetting(QStringLiteral("MIA"), QStringLiteral("Ext"), QStringLiteral("DNC"));
    QDir().mkpath(Folder() + QStringLiteral("/mia"));
    Sim().WriteDataFile(QStringLiteral("operations/1000007-0010.txt"),
                        "OrderNo=1000007\nOpNo=0010\nConfirmationID=00077001\nMaterialID=E1\nSerialNo=SN 7\n"
                        "BinAttachment=654321_0010_7_01.DNC\n"
                        "DocumentList=DOC-7001;TCM;000;01;Tegning;O;DFD;tegning-7.dfd\n");
    Sim().WriteDataFile(QStringLiteral("documents/DOC-7001.txt"), "DocumentNumber=DOC-7001\nAttachment=tegning.dfd\n");
    Sim().WriteDataFile(QStringLiteral("files/tegning.dfd"), "DFD-data");
    m_frame.TransferBarcodeFrom(0, QStringLiteral("00077001"));

    const QString drawing = Folder() + QStringLiteral("/mia/tegning-7.dfd");
    EXPECT_EQ(ReadAll(drawing), QByteArray("DFD-data")) << Shown();
    // The viewer runs on its own, so the test waits up to 100 times 50 ms for its argument file.
    for (int i = 0; i < 100 && !QFile::exists(arguments); ++i)
        QTest::qWait(50);
    // The arguments are the drawing path, the serial number with its blank kept, and the order
    // number, in that order.
    EXPECT_EQ(ReadAll(arguments), (drawing + QStringLiteral("\nSN 7\n1000007\n")).toUtf8());
    EXPECT_EQ(m_handed.size(), 1u);

    // Without an extension for the viewer no drawing is opened.
    QFile::remove(arguments);
    QFile::remove(drawing);
    SetSetting(QStringLiteral("MIA"), QStringLiteral("Ext"), QString());
    // Once MIA/Ext is empty the drawing is not written, and the program transfer still runs.
    m_frame.TransferBarcodeFrom(0, QStringLiteral("00077001"));
    EXPECT_FALSE(QFile::exists(drawing));
}

TEST_F(RetrievalFrameTest, TheDocumentPageAsksForAMasterDocument)
{
    ShowPage("TabSapDoc");
    PageFrame("TabSapDoc")->TransferButton()->click();
    EXPECT_TRUE(m_operator.WasShown(QStringLiteral("Hente dokument"), QStringLiteral("Dokumentnummer må oppgis først!")));
    // Blanks around the document number are trimmed before it is sent.
    Field("DokumentNr")->setText(QStringLiteral(" DOC-1001 "));
    Field("DokumentVer")->setText(QStringLiteral("03"));
    PageFrame("TabSapDoc")->TransferButton()->click();
    ASSERT_EQ(m_handed.size(), 1u) << Shown();
    // A master document is handed with an empty choice code and file index 1.
    EXPECT_EQ(m_handed[0].code, QString());
    EXPECT_EQ(m_handed[0].fileIndex, 1);
    const auto record = Sim().LastRecord(QStringLiteral("RequestMasterDocument"));
    EXPECT_EQ(record.value(QStringLiteral("i_DocumentNumber")), QStringLiteral("DOC-1001"));
    EXPECT_EQ(record.value(QStringLiteral("i_DocumentVersion")), QStringLiteral("03"));
}

TEST_F(RetrievalFrameTest, TheMaterialPageReadsTheLibrary)
{
    WriteFile(ProgramFolder() + QStringLiteral("/123456_0020_7_5.DNC"), "program 5");
    ShowPage("TabMaterial");
    Field("Material")->setText(QStringLiteral("A123456B"));
    Field("OperasjonM")->setText(QStringLiteral("0020"));
    Field("ProgramNr")->setText(QStringLiteral("5"));
    PageFrame("TabMaterial")->TransferButton()->click();
    ASSERT_EQ(m_handed.size(), 1u) << Shown();
    EXPECT_EQ(m_handed[0].document.Files[0].Content, QByteArray("program 5"));
    // The library name is built from the material with its first and last letters dropped, the
    // operation, the machine number 7 and the program number. The handed name has no extension.
    EXPECT_EQ(m_handed[0].document.Files[0].Name, QStringLiteral("123456_0020_7_5"));
    EXPECT_EQ(m_handed[0].document.MaterialID, QStringLiteral("A123456B"));

    Field("Material")->setText(QStringLiteral("A123456B"));
    Field("OperasjonM")->setText(QStringLiteral("0030"));
    Field("ProgramNr")->clear();
    PageFrame("TabMaterial")->TransferButton()->click();
    // Without a program number the name keeps a '*' in its place, and the message names that
    // pattern in the program folder.
    EXPECT_TRUE(m_operator.WasShown(QStringLiteral("Hente fil"),
                                    QStringLiteral("Filen \"") + ProgramFolder()
                                        + QStringLiteral("/123456_0030_7_*.DNC\" eksisterer ikke")))
        << Shown();
}

TEST_F(RetrievalFrameTest, TypedNamesThatLeaveTheFolderAreRefused)
{
    WriteFile(Folder() + QStringLiteral("/x_0020_7_5.DNC"), "outside");
    ShowPage("TabMaterial");
    // The material text goes into the file name, so names that hold '/' or ".." are refused before
    // any file is looked for.
    for (const char *material : {"A../x", "A/../../x"}) {
        m_operator.Clear();
        Field("Material")->setText(QString::fromUtf8(material));
        Field("OperasjonM")->setText(QStringLiteral("0020"));
        Field("ProgramNr")->setText(QStringLiteral("5"));
        PageFrame("TabMaterial")->TransferButton()->click();
        EXPECT_TRUE(m_operator.WasShown(QStringLiteral("Hente dokument"),
                                        QStringLiteral("Ugyldig filnavn: \"") + QString::fromUtf8(material) + QLatin1Char('"')))
            << Shown();
    }
    EXPECT_TRUE(m_handed.empty());
}

TEST_F(RetrievalFrameTest, TheFilePageReadsTheChosenFile)
{
    WriteFile(Folder() + QStringLiteral("/valgt.DNC"), "valgt");
    ShowPage("TabFil");
    // The queued text answers the open-file dialog. It starts in the program folder with a DNC
    // filter, and the handed name drops the extension.
    m_operator.QueueText(Folder() + QStringLiteral("/valgt.DNC"));
    PageFrame("TabFil")->TransferButton()->click();
    ASSERT_EQ(m_handed.size(), 1u) << Shown();
    EXPECT_EQ(m_operator.Shown()[0].kind, PromptKind::OpenFile);
    EXPECT_EQ(m_operator.Shown()[0].filter, QStringLiteral("DNC-filer (*.DNC);;Alle filer (*.*)"));
    EXPECT_EQ(m_operator.Shown()[0].defaultText, ProgramFolder());
    EXPECT_EQ(m_handed[0].document.Files[0].Name, QStringLiteral("valgt"));
}

TEST_F(RetrievalFrameTest, TheSerialNumberPageSendsTheMarkingTestFile)
{
    // The serial number page sends the fixed test document file under the name "SicMarkTestFil",
    // with the typed serial number attached.
    WriteFile(TSAPDataModul::TestDocumentFile(), "merk");
    ShowPage("TabSNo");
    Field("Serienr")->setText(QStringLiteral("SN-42"));
    PageFrame("TabSNo")->TransferButton()->click();
    ASSERT_EQ(m_handed.size(), 1u) << Shown();
    EXPECT_EQ(m_handed[0].document.SerialNo, QStringLiteral("SN-42"));
    EXPECT_EQ(m_handed[0].document.Files[0].Name, QStringLiteral("SicMarkTestFil"));
    EXPECT_EQ(m_handed[0].document.Files[0].Content, QByteArray("merk"));
}

TEST_F(RetrievalFrameTest, SetupEmptiesTheWorkAndTemporaryFolders)
{
    WriteFile(WorkFolder() + QStringLiteral("gammel.pdf"), "x");
    WriteFile(TempFolderPath() + QStringLiteral("gammel.tmp"), "x");
    // SetupFrame deletes the files left in the work folder and in the configured temporary folder.
    m_frame.SetupFrame(false, false, Choices);
    EXPECT_FALSE(QFile::exists(WorkFolder() + QStringLiteral("gammel.pdf")));
    EXPECT_FALSE(QFile::exists(TempFolderPath() + QStringLiteral("gammel.tmp")));
}

TEST_F(RetrievalFrameTest, SetupNeverEmptiesTheSystemsTemporaryFolder)
{
    // The configured temporary folder is missing, so the system's stands in for it.
    const QByteArray oldTmp = qgetenv("TMPDIR");
    const QString systemTemp = Folder() + QStringLiteral("/system-tmp");
    QDir().mkpath(systemTemp);
    qputenv("TMPDIR", QFile::encodeName(systemTemp));
    // The configured temporary folder does not exist, so ResolveTempFolder falls back to the
    // folder TMPDIR points at.
    SetSetting(QStringLiteral("Program"), QStringLiteral("Temp"), Folder() + QStringLiteral("/finnes-ikke/"));
    SetTempFolder(ResolveTempFolder());
    EXPECT_EQ(QDir(TempFolder()).canonicalPath(), QDir(systemTemp).canonicalPath());
    WriteFile(systemTemp + QStringLiteral("/annet-program.lock"), "x");
    m_frame.SetupFrame(false, false, Choices);
    // A file that another program keeps in the system's temporary folder must survive SetupFrame.
    EXPECT_TRUE(QFile::exists(systemTemp + QStringLiteral("/annet-program.lock")));
    if (oldTmp.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", oldTmp);
    SetTempFolder(TempFolderPath());
}

TEST_F(RetrievalFrameTest, UntickingEveryPageLeavesTheFirstOne)
{
    // An empty answer unticks every page. The frame then keeps the first page visible so that at
    // least one remains.
    Answer none;
    none.text = QString();
    m_operator.Queue(none);
    Find<QAction>("Synligefliker1")->trigger();
    for (int i = 0; i < m_frame.PageControl()->count(); ++i)
        EXPECT_EQ(m_frame.PageControl()->isTabVisible(i), i == 0) << i;

    Answer two;
    // The answer lists tab captions separated by ';'. The pages are stored by object name, and the
    // current page moves to one that is visible.
    two.text = QStringLiteral("Ordre;Testfil");
    m_operator.Queue(two);
    Find<QAction>("Synligefliker1")->trigger();
    EXPECT_FALSE(m_frame.PageControl()->isTabVisible(0));
    EXPECT_TRUE(m_frame.PageControl()->isTabVisible(1));
    EXPECT_TRUE(m_frame.PageControl()->isTabVisible(5));
    EXPECT_TRUE(ReadIniBool(QStringLiteral("HentPageControl"), QStringLiteral("TabTestfil"), false));
    EXPECT_TRUE(m_frame.PageControl()->isTabVisible(m_frame.PageControl()->currentIndex()));
}

TEST_F(RetrievalFrameTest, TheSoapItemShowsTheAnalysisWindow)
{
    // Without a window connected nothing happens; with one, its message shows.
    Find<QAction>("SOAP1")->trigger();
    EXPECT_EQ(m_operator.Count(), 0);
    TSOAPForm soap;
    QObject::connect(&m_frame, &TKelHentFrame::SoapMessagesWanted, &soap, &TSOAPForm::ShowSoapMessages);
    Find<QAction>("SOAP1")->trigger();
    // Once TSOAPForm is connected, it reports that no message has been generated yet.
    EXPECT_TRUE(m_operator.WasShown(QString(), QStringLiteral("Ingen SOAP-melding har blitt generert")));
}

class TestFileTest : public RetrievalFrameTest
{
protected:
    // The server address and the TestKatalog folder are settings, so SetupFrame runs again to read
    // them. The user and password are then typed into the test-file page's fields.
    void SetUp() override
    {
        RetrievalFrameTest::SetUp();
        ASSERT_GT(m_server.Port(), 0);
        SetSetting(QStringLiteral("Program"), QStringLiteral("FtpServer"), m_server.Host());
        SetSetting(QStringLiteral("Program"), QStringLiteral("TestKatalog"), QStringLiteral("M7"));
        m_frame.SetupFrame(false, false, Choices);
        ShowPage("TabTestfil");
        Field("Bruker")->setText(FtpUser);
        Field("Passord")->setText(FtpPassword);
    }

    void Transfer() { PageFrame("TabTestfil")->TransferButton()->click(); }

    // The FTP password must appear in neither the caption nor the text of any prompt shown during
    // the test.
    void ExpectNoPasswordShown() const
    {
        for (const Prompt &prompt : m_operator.Shown()) {
            EXPECT_FALSE(prompt.caption.contains(FtpPassword));
            EXPECT_FALSE(prompt.text.contains(FtpPassword));
        }
    }

    FtpServer m_server{FtpUser, FtpPassword};
};

TEST_F(TestFileTest, DownloadsTheChosenDevelopmentFile)
{
    m_server.Put(QStringLiteral("partprogram/Utvikling/Tilvirkning/M7/A1_0010.DNC"), AllByteValues());
    m_server.Put(QStringLiteral("partprogram/Utvikling/Tilvirkning/M7/B2_0020.DNC"), "b");
    QDir().mkpath(m_server.Root() + QStringLiteral("/partprogram/Utvikling/Tilvirkning/M7/gammelt"));
    // IdNo is the middle button, "Utvikling", so the development folder for M7 is listed. Its
    // subfolder is left out of the list.
    m_operator.QueueButton(IdNo);   // "Utvikling"
    m_operator.QueueChoice(0);
    Transfer();

    const Prompt &kind = m_operator.Shown().at(0);
    EXPECT_EQ(kind.kind, PromptKind::ThreeButtons);
    EXPECT_EQ(kind.caption, QStringLiteral("Overføre program"));
    EXPECT_EQ(kind.text, QStringLiteral("Hvilken programtype skal overføres?"));
    EXPECT_EQ(kind.items, (QStringList{QStringLiteral("Til godkj."), QStringLiteral("Utvikling"), QStringLiteral("Avbryt")}));
    QStringList listed = m_operator.Shown().at(1).items;
    listed.sort();
    EXPECT_EQ(listed, (QStringList{QStringLiteral("A1_0010.DNC"), QStringLiteral("B2_0020.DNC")}));
    ASSERT_EQ(m_handed.size(), 1u) << Shown();
    // The order of the list is not fixed, so the checks follow whichever name choice 0 picked.
    const QString chosen = m_operator.Shown().at(1).items.at(0);
    EXPECT_EQ(m_handed[0].document.Files[0].Name, BaseNameOf(chosen));
    EXPECT_TRUE(m_handed[0].document.ProgramID.isEmpty());
    if (chosen == QLatin1String("A1_0010.DNC")) {
        EXPECT_EQ(m_handed[0].document.Files[0].Content, AllByteValues());
    }
    // The download goes to FtpFil.txt in the temporary folder, and the connection is closed after
    // the transfer. A development file is handed without a ProgramID.
    EXPECT_EQ(ReadAll(TempFolderPath() + QStringLiteral("FtpFil.txt")), m_handed[0].document.Files[0].Content);
    EXPECT_FALSE(m_ftp.Connected());
    ExpectNoPasswordShown();
}

TEST_F(TestFileTest, ApprovalFilesBringTheirOrderDataFromSap)
{
    m_server.Put(QStringLiteral("partprogram/Bibliotek/Tilvirkning/Til_Godkjenning/M7/Test 1.DNC"), "godkjenning");
    Field("TestFilNavn")->setText(QStringLiteral("Test 1.DNC"));
    // IdYes, "Til godkj.", takes the typed name from the approval folder without listing. The
    // queued text answers the barcode or order question, and "1000001/0020" is split at '/' into
    // order and operation.
    m_operator.QueueButton(IdYes);   // "Til godkj."
    m_operator.QueueText(QStringLiteral("1000001/0020"));
    Transfer();
    EXPECT_TRUE(m_operator.WasShown(QStringLiteral("Hente IPG-data fra SAP"), QStringLiteral("Angi strekkode eller ordre/opr.:")));
    ASSERT_EQ(m_handed.size(), 1u) << Shown();
    EXPECT_EQ(m_handed[0].document.OrderNo, QStringLiteral("1000001"));
    EXPECT_EQ(m_handed[0].document.Files[0].Content, QByteArray("godkjenning"));
    EXPECT_EQ(m_handed[0].document.Files[0].Name, QStringLiteral("Test 1"));
    const auto record = Sim().LastRecord(QStringLiteral("RequestOrderOperation"));
    EXPECT_EQ(record.value(QStringLiteral("i_OrderNo")), QStringLiteral("1000001"));
    EXPECT_EQ(record.value(QStringLiteral("i_OpNo")), QStringLiteral("0020"));
}

TEST_F(TestFileTest, LogOnFailuresNameTheServerButNotThePassword)
{
    Field("Passord")->setText(QStringLiteral("feil-passord"));
    m_operator.QueueButton(IdNo);
    Transfer();
    // Two prompts are shown: the program kind question, then the log-on failure captioned with the
    // server address. The failure text is longer than its fixed prefix, so it carries the
    // library's text.
    ASSERT_EQ(m_operator.Count(), 2) << Shown();
    EXPECT_EQ(m_operator.Last().caption, QStringLiteral("Kople til ") + m_server.Host());
    EXPECT_TRUE(m_operator.Last().text.startsWith(QStringLiteral("Tilkopling feilet:\r")));
    EXPECT_GT(m_operator.Last().text.size(), 20);
    EXPECT_FALSE(m_operator.Last().text.contains(QStringLiteral("feil-passord")));

    const QString closed = QStringLiteral("127.0.0.1:%1").arg(ClosedPort());
    SetSetting(QStringLiteral("Program"), QStringLiteral("FtpServer"), closed);
    // The new address is read only by SetupFrame, and the user and password fields are filled in
    // again before the next transfer.
    m_frame.SetupFrame(false, false, Choices);
    ShowPage("TabTestfil");
    Field("Bruker")->setText(FtpUser);
    Field("Passord")->setText(FtpPassword);
    m_operator.Clear();
    m_operator.QueueButton(IdNo);
    Transfer();
    EXPECT_EQ(m_operator.Last().caption, QStringLiteral("Kople til ") + closed);
    EXPECT_TRUE(m_operator.Last().text.startsWith(QStringLiteral("Tilkopling feilet:\r")));
    ExpectNoPasswordShown();
    EXPECT_TRUE(m_handed.empty());
}

TEST_F(TestFileTest, NamesThatLeaveTheFolderAreRefused)
{
    // A server may list a name that holds a separator of the other platform.
    m_server.Put(QStringLiteral("partprogram/Utvikling/Tilvirkning/M7/..\\..\\x.DNC"), "x");
    m_operator.QueueButton(IdNo);
    m_operator.QueueChoice(0);
    Transfer();
    EXPECT_TRUE(m_operator.WasShown(QStringLiteral("Laste ned fil"), QStringLiteral("Ugyldig filnavn: \"..\\..\\x.DNC\"")))
        << Shown();

    // A typed name with "../" is refused at once, before the program kind question; no button is
    // queued, and no RETR ever reaches the server.
    Field("TestFilNavn")->setText(QStringLiteral("../x.DNC"));
    Field("Bruker")->setText(FtpUser);
    Field("Passord")->setText(FtpPassword);
    m_operator.Clear();
    Transfer();
    EXPECT_TRUE(m_operator.WasShown(QStringLiteral("Hente dokument"), QStringLiteral("Ugyldig filnavn: \"../x.DNC\"")));
    EXPECT_FALSE(m_server.Commands().contains(QStringLiteral("RETR")));
    EXPECT_TRUE(m_handed.empty());
}

TEST_F(TestFileTest, AMissingFileIsReportedAndCancelEndsTheTransfer)
{
    Field("TestFilNavn")->setText(QStringLiteral("finnes-ikke.DNC"));
    m_operator.QueueButton(IdNo);
    Transfer();
    // A file missing on the server is reported under "Laste ned fil", naming the file, and nothing
    // is handed over.
    EXPECT_TRUE(m_operator.WasShown(QStringLiteral("Laste ned fil"),
                                    QStringLiteral("Feil med nedlasting av finnes-ikke.DNC")))
        << Shown();

    Field("Bruker")->setText(FtpUser);
    Field("Passord")->setText(FtpPassword);
    m_operator.Clear();
    // Cancel at the program kind question ends the transfer, so that question is the only prompt
    // shown.
    m_operator.QueueButton(IdCancel);
    Transfer();
    EXPECT_EQ(m_operator.Count(), 1);
    EXPECT_TRUE(m_handed.empty());
}

} // namespace
} // namespace zelt::test

#include "KelHentTest.moc"
