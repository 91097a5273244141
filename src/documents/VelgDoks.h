#pragma once
// VelgDoks: the document selection window TVelgDokumenterForm.
#include <QDialog>
#include <QString>

#include <vector>

class QLabel;
class QListWidget;
class QPushButton;

namespace zelt {

struct FilRetur;
class TSAPDataModul;

// One entry of an operation's document list.
struct DocumentListEntry
{
    QString number;
    QString type;
    QString part;
    QString version;
    QString description;
    QString objectId;
    QString extension;
    QString fileName;
};

// The entries of a document list: separated by "+", fields by ";". Fields missing
// from a short entry are empty; empty entries are left out.
std::vector<DocumentListEntry> ParseDocumentList(const QString &documentList);

// True for the document parts P01 to P99 (program headers and the like), which are not
// documentation.
bool IsProgramDocumentPart(const QString &part);

// The documentation entries of a list: those whose part is not a program part.
std::vector<DocumentListEntry> DocumentationEntries(const QString &documentList);

// The file a viewed document is written to: order_operation_description (every ":" a
// blank) with the extension of the entry's file name.
QString ViewedDocumentName(const QString &order, const QString &operation, const DocumentListEntry &entry);

// Where viewed documents go and what they are fetched for.
struct DocumentViewContext
{
    QString workFolder;
    QString order;
    QString operation;
    QString machine;
    QString workCenter;
};

// Lets the operator tick documents of a part, fetches each from SAP, writes it to the
// work folder and opens it.
class TVelgDokumenterForm : public QDialog
{
    Q_OBJECT

public:
    explicit TVelgDokumenterForm(QWidget *parent = nullptr);
    ~TVelgDokumenterForm() override;

    // The whole road from the document list to the opened files. The caller's record
    // gets the first viewed document's number and version when it has none.
    void ViewDocuments(TSAPDataModul &sap, const QString &documentList, const QString &changeNo,
                       const DocumentViewContext &context, FilRetur &caller);

private:
    void TickAll(bool ticked);
    void ViewEntry(TSAPDataModul &sap, const DocumentListEntry &entry, const DocumentViewContext &context,
                   FilRetur &caller);

    QListWidget *m_liste = nullptr;
    QLabel *m_endringsNr = nullptr;
    QPushButton *m_ok = nullptr;
};

// Handles a documentation choice: drawings ("DFD") go to the drawing viewer, other
// documents to the document window. False when the choice was no documentation choice.
bool ShowDocuments(TVelgDokumenterForm *window, TSAPDataModul &sap, bool documentation, const QString &extension,
                   const DocumentViewContext &context, FilRetur &answer);

// Opens the first drawing of the document list in the drawing viewer when the viewer
// is configured for the choice's extension.
void OpenMiaDocument(TSAPDataModul &sap, const QString &workCenter, const QString &machine,
                     const QString &documentList, const QString &choiceExtension, const QString &serialNo,
                     const QString &order);

// Writes the record's first file to the viewer's folder and starts the viewer with the
// written path, the serial number and the order.
void StartMia(const QString &fileName, const QString &order, const FilRetur &record, const QString &serialNo);

} // namespace zelt
