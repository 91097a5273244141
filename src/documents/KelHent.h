#pragma once
// KelHent: the retrieval panel TKelHentFrame: order data, programs and documents into the cell.
#include "KelRegler.h"
#include "VelgDok.h"

#include <QFrame>
#include <QStringList>

#include <functional>

class QAction;
class QLineEdit;
class QMenu;
class QTabWidget;

namespace zelt {

struct DocumentRequest;
struct FilRetur;
class TAskForm;
class TDBModule;
class TDialogForm;
class TKvitteringForm;
class TTabVisibleForm;
class TUpeForm;
class TVelgDokForm;
class TVelgDokumenterForm;
class TFtpModul;
class TKelFrame;
class TSAPDataModul;

// Serves the SAP data module's document choice (several local program files) through
// the document choice window.
void ServeDocumentChooser(TSAPDataModul &sap, TVelgDokForm &choice);

// The dialog windows the frame asks through, handed down at start-up.
struct KelHentDialogs
{
    TAskForm *ask = nullptr;                    // texts and passwords
    TVelgDokForm *documentChoice = nullptr;     // one item of a list
    TKvitteringForm *receipt = nullptr;         // a mark read from the pallet
    TUpeForm *choiceSetup = nullptr;            // "Valgboks"
    TDialogForm *programKind = nullptr;         // the test file's kind
    TTabVisibleForm *pageVisibility = nullptr;  // "Synlige fliker"
    TVelgDokumenterForm *documents = nullptr;   // the documents of a part
};

// The retrieval panel through which the operator gets a part's order data and NC
// program, or its documents, into the cell: seven pages, one per source (SAP by
// barcode, by order and operation, by document number, the local program library, any
// file, a test file on an FTP server, the marking machine's test file). Each transfer
// ends by handing a FilRetur to the host's document handler. On the barcode page it
// also reads the marks on the pallet at the mounting station and writes the
// production log.
class TKelHentFrame : public QFrame
{
    Q_OBJECT

public:
    // The host's check before SAP is asked (work centre, code): false ends the transfer.
    using BeforeTransferHook = std::function<bool(const QString &workCenter, const QString &code)>;
    // The host's document handler (code, file index 1 to 3, the document): true when accepted.
    using DocumentHook = std::function<bool(const QString &code, int fileIndex, const FilRetur &document)>;

    explicit TKelHentFrame(QWidget *parent = nullptr);
    ~TKelHentFrame() override;

    // What the frame works with, handed down by the main window. The SAP data module is
    // needed by every SAP page; its document choice is served by the choice window.
    void SetSapModule(TSAPDataModul *sap);
    void SetDialogs(const KelHentDialogs &dialogs) { m_dialogs = dialogs; }
    // The cell database of the mark handling; the single database module unless set.
    void SetDatabase(TDBModule *database) { m_database = database; }
    // The FTP client of the test file page (one of the frame's own unless set).
    void SetFtpModule(TFtpModul *ftp) { m_ftp = ftp; }
    // The mounting station and the machine station; 0 switches the mark handling off.
    void SetStations(int mountingStation, int machineStation);

    void SetOnBeforeTransfer(BeforeTransferHook hook) { m_onBeforeTransfer = std::move(hook); }
    void SetOnDocument(DocumentHook hook) { m_onDocument = std::move(hook); }

    // Called by the host at creation: the choices of the pages (lines separated by
    // carriage returns; before a line feed those of the barcode and order pages only;
    // after a tab the documentation entry), whether SAP must deliver a file, and
    // whether the first field takes the focus. Empties the work folder.
    void SetupFrame(bool fileRequired, bool focus, const QString &choiceText);

    // The barcode page's "Overfør".
    void TransferBarcode();
    // The control frame's transfer: selects the choice, puts the barcode in the field
    // and runs the barcode page's transfer.
    void TransferBarcodeFrom(int choiceIndex, const QString &barcode);
    QStringList BarcodeChoiceLabels() const;

    // The other pages' "Overfør".
    void TransferOrder();
    void TransferDocument();
    void TransferMaterial();
    void TransferFile();
    void TransferTestFile();
    void TransferSerialNo();

    // The page control (HentPageControl), for the page visibility settings.
    QTabWidget *PageControl() const { return m_pages; }
    // Shows the first page with its fields cleared; the focus goes to its first field
    // only when asked.
    void ShowFirstPage(bool focus);

    bool SequenceChoiceOn() const;
    bool PasswordChoiceOn() const;
    QMenu *PageMenu() const { return m_tabPopupMenu; }

signals:
    // After every transfer, however it ended: the host gives back what it switched for
    // the transfer, the main window redraws the mounting station.
    void TransferEnded();
    // The menu's "SOAP" or a SAP page's picture: the host shows the last messages
    // exchanged with SAP.
    void SoapMessagesWanted();

private:
    class TransferScope;

    void BuildPages();
    void BuildMenu();
    TKelFrame *AddPage(const char *name, const QString &caption, const QStringList &help, int picture);
    void PageChanged(int index);
    void ClearFields();
    void ChainReturn(QLineEdit *from, QLineEdit *to);
    void EditChoiceSetup();
    ListChoice Choose(const QString &caption, const QString &listText, int preselect);
    void ShowReceipt(const QString &caption, const QString &text, int seconds);
    void ReadFrameSettings();
    void EmptyWorkFolders();

    bool CommonStart(const TKelFrame &page, bool documentationSkipsHost, DocumentChoice &choice);
    bool ReadPalletMarks(const QString &text);
    bool StoreMark(const QString &assignments, const QString &caption);
    bool CheckPalletMarks(const QString &code);
    bool ChooseSequence(bool askSequence, const QString &preset, const QString &operationFilter, const QString &order,
                        const QString &barcode, QString machine, QString workCenter, QString &sequence,
                        QString &password);
    bool AskDocumentPassword(QString &password);
    bool Fetch(const DocumentRequest &request, FilRetur &answer);
    bool DeliverProgram(const QString &code, const FilRetur &answer);
    bool HandDocument(const QString &code, int fileIndex, const FilRetur &answer);
    int ChooseProgramFile(const FilRetur &answer);
    bool RefuseInput(QLineEdit *field, const QString &text);
    bool ReadLocalFile(const QString &path, FilRetur &answer);
    QString ChooseRemoteFile(TFtpModul &ftp);
    bool DownloadTestFile(TFtpModul &ftp, const QString &name, QByteArray &contents);
    TFtpModul &Ftp();

    QTabWidget *m_pages = nullptr;
    QMenu *m_tabPopupMenu = nullptr;
    QAction *m_sekvensnr = nullptr;
    QAction *m_passord = nullptr;
    TKelFrame *m_barPage = nullptr;
    TKelFrame *m_orderPage = nullptr;
    TKelFrame *m_docPage = nullptr;
    TKelFrame *m_materialPage = nullptr;
    TKelFrame *m_filePage = nullptr;
    TKelFrame *m_testPage = nullptr;
    TKelFrame *m_serialPage = nullptr;
    QLineEdit *m_strekkode = nullptr;
    QLineEdit *m_ordre = nullptr;
    QLineEdit *m_operasjon = nullptr;
    QLineEdit *m_dokumentNr = nullptr;
    QLineEdit *m_dokumentVer = nullptr;
    QLineEdit *m_material = nullptr;
    QLineEdit *m_operasjonM = nullptr;
    QLineEdit *m_programNr = nullptr;
    QLineEdit *m_bruker = nullptr;
    QLineEdit *m_passordFelt = nullptr;
    QLineEdit *m_testFilNavn = nullptr;
    QLineEdit *m_serienr = nullptr;

    TSAPDataModul *m_sap = nullptr;
    TDBModule *m_database = nullptr;
    TFtpModul *m_ftp = nullptr;
    KelHentDialogs m_dialogs;
    TFtpModul *m_ownFtp = nullptr;
    BeforeTransferHook m_onBeforeTransfer;
    DocumentHook m_onDocument;

    bool m_fileRequired = false;
    int m_mountingStation = 0;
    int m_machineStation = 0;
    QString m_programFolder;
    QString m_testFolderName;
    QString m_ftpServer;
    QString m_domain;
};

} // namespace zelt
