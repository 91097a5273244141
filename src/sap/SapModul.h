#pragma once
// SapModul: the SAP data module TSAPDataModul: orders, operations, documents and reports of SAP.
#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QString>

#include <array>
#include <functional>

struct ns1__TRequestOrderResponse;
struct ns1__TRequestOrderOperationResponse;
struct ns1__TRequestMasterDocumentResponse;

namespace zelt {

class SoapMessageHooks;

// One document of an answer.
struct FilReturFile
{
    QString Name;
    QByteArray Content;   // the file's bytes
    QString Version = QStringLiteral("00");
    QString Description;
    QString DocumentPart;
};

// The document result record of SAP fetches; the caller owns it.
struct FilRetur
{
    QString WorkCenter;
    QString OrderNo;
    QString BatchNo;
    QString MaterialID;
    QString MaterialName;
    QString SerialNo;
    QString OrderOpnQty = QStringLiteral("1");
    QString OpNo;
    QString OpnStatus;
    QString Extension;
    QString ConfirmationID;
    QString OpAltNo;
    QString Group;
    QString GroupCtr;
    QString OpnDuration;
    QString ProgramID;
    QString PrtID;
    QString DocumentNumber;
    QString DocumentType;
    QString DocumentPart;
    QString DocumentVersion;
    QString DocumentStatus;
    QString AttachmentName;
    QString AttachmentType;

    std::array<FilReturFile, 3> Files;
    int Quantity = 1;
    QDateTime LatestStart;
    double MachiningTime = 1.0 / 24;   // days
    QString OperationList;
    QString DocumentList;
    int FixtureNo = 0;
    QString ListFile;
    QString ChangeNo;
    QString Machine;
    bool PasswordRequired = false;
};

// The nine parallel lists of an order's routing, entries separated by ";".
struct OrderRouting
{
    QString SequenceNos;
    QString OpNos;
    QString WorkcenterIDs;
    QString ConfirmationNos;
    QString Statuses;
    QString Descriptions;
    QString Description2s;
    QString Capacities;
    QString Fixtures;
};

// What a document fetch asks for; an empty text means "not given".
struct DocumentRequest
{
    bool FileRequired = false;
    bool LocalLookup = false;
    QString Password;
    QString ObjectID;
    QString Version;
    QString DocumentNumber;
    QString OrderNo;
    QString OpNo;
    QString SequenceNo;
    QString Barcode;
    QString Extension;
    QString DocumentPart;
    QString DocumentType;
    QString FixtureNo;
    QString Machine;
    QString WorkCenter;
    QString MachineSuffix;   // section "Maskin" + suffix of the local program files
};

// A document to store in SAP.
struct MasterDocument
{
    QString WorkCenter;
    QString Machine;
    QByteArray Contents;
    QString FileName;
    QString BatchNo;
    QString SerialNo;
    QString ProgramID;
    QString OpNo;
    QString OrderNo;
    QString Material;
    QString Description;
    QString Extension;
    QString DocumentPart;
    QString DocumentType;
};

// The module settings read by ReadSapSettings.
struct SapSettings
{
    QString SapSystem;
    QString WsdlFolder;
    QString WorkCenter;
    QString MachineNumber;
    QString Machine;
    QString Folder;
    QString DocumentType;
    QString DocumentTypeSave;
    QString NcExtension;
};

// The SAP system and the WSDL folder that a [Program] WsdlKatalog value names.
void SplitWsdlKatalog(const QString &value, QString &sapSystem, QString &wsdlFolder);

// A path up to and including its last separator; unchanged when it has none or ends
// with one.
QString FolderOf(const QString &path);

// The run time in whole minutes from start to now (an exact half to the even
// neighbour); empty when no real start time is set.
QString RunTimeMinutes(const QDateTime &start, const QDateTime &now);

// A document name as given by SAP, cut to its last component; empty when nothing
// usable remains. Names from SAP are outside input and must not lead out of a folder.
QString PlainDocumentName(const QString &name);

// What the answers of SAP's reading operations say, taken into the module's records.
// Names of documents are cut to plain file names; numbers that cannot be read keep their
// defaults. The request's own fields (the machine) are the caller's to add.
OrderRouting RoutingOfAnswer(const ns1__TRequestOrderResponse &answer);
void TakeOperationAnswer(const ns1__TRequestOrderOperationResponse &answer, FilRetur &result);
void TakeMasterDocumentAnswer(const ns1__TRequestMasterDocumentResponse &answer, FilRetur &result);

// Writes a document into a folder under a name from outside: refused (false) when
// the folder is empty or the name is not a plain file name; otherwise written whole
// (through a temporary file and a rename) or not at all.
bool WriteDocumentFile(const QString &folder, const QString &name, const QByteArray &contents);

// Chooses one item from a list separated by ";", preselecting one; answers the chosen
// index or -1 when cancelled.
using DocumentChooser = std::function<int(const QString &caption, const QString &listText, const QString &preselect)>;

// The only place that talks to SAP: wraps each operation of the SAP service, judges
// and shows SAP's answers, finds the WSDL file, falls back to local program files
// when SAP has none, and replaces SAP by local files in test mode.
class TSAPDataModul : public QObject
{
    Q_OBJECT

public:
    explicit TSAPDataModul(QObject *parent = nullptr);

    // The SOAP analysis window that sees every message (may stay unset).
    void SetSoapHooks(SoapMessageHooks *hooks) { m_hooks = hooks; }

    // The document choice list of PickNewestFile.
    void SetDocumentChooser(DocumentChooser chooser) { m_chooser = std::move(chooser); }

    void ReadSapSettings();
    const SapSettings &Settings() const { return m_settings; }
    QString Folder() const { return m_settings.Folder; }
    // Both last until the next ReadSapSettings.
    void SetFolder(const QString &folder) { m_settings.Folder = folder; }
    void SetMachineNumber(const QString &machineNumber) { m_settings.MachineNumber = machineNumber; }

    void SendAlert(const QString &text, QString &responseType, QString &message);
    void RequestOrderRouting(const QString &barcode, const QString &order, QString &responseType,
                             QString &message, OrderRouting &routing);
    void SendOperationStatus(bool started, bool finished, const QDateTime &startTime, const QString &operation,
                             const QString &order, const QString &machine, const QString &workCenter,
                             QString &responseType, QString &message);
    void RegisterDocument(const MasterDocument &document, QString &responseType, QString &message);
    void SaveDocument(const MasterDocument &document, QString &responseType, QString &message);
    void RequestOperationDocuments(const DocumentRequest &request, QString &responseType, QString &message,
                                   FilRetur &result);
    void RequestDocument(const DocumentRequest &request, QString &responseType, QString &message,
                         FilRetur &result);
    void FetchDocument(const DocumentRequest &request, QString &responseType, QString &message,
                       FilRetur &result);

    // Judges SAP's answer, asking the operator about a warning; true when it failed.
    bool CheckResponse(const QString &message, QString &responseType);
    void ShowSapMessage(const QString &message, const QString &responseType);

    QString FindWsdlFile(const QString &fileName);
    QString PickNewestFile(const QString &mask);
    QString XRefFileMask(const QString &folder, const QString &material, const QString &operation,
                         const QString &extension, const QString &machineNumber) const;
    void InitDocumentResult(const QString &documentPart, const QString &extension, FilRetur &result,
                            const QString &workCenter) const;

    // The file that stands in for SAP's document in test mode.
    static QString TestDocumentFile();

private:
    class SapCall;

    // Puts the newest local program file in place of a document SAP did not deliver.
    void UseLocalProgramFile(const DocumentRequest &request, QString &responseType, QString &message,
                             FilRetur &result);

    SapSettings m_settings;
    SoapMessageHooks *m_hooks = nullptr;
    DocumentChooser m_chooser;
};

} // namespace zelt
