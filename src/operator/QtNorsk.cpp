/*
 * Installs two translators on the application for Qt's own widget texts: Qt's Nynorsk catalogue
 * from Qt's translations folder, when present, and a translator that answers from a fixed table of
 * Bokmål texts keyed by context and English source text. Qt asks the last installed translator
 * first, so a table entry wins over the catalogue, and a text not in the table falls through to
 * the catalogue or stays English.
 */
#include "QtNorsk.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include <cstring>
#include <iterator>

namespace zelt {

namespace {

// One table entry: the Qt class context and English source text Qt asks for, and the Bokmål answer
// in UTF-8.
struct Text
{
    const char *context;
    const char *source;
    const char *bokmal;
};

// Where Nynorsk reads otherwise than the rest of the program (or Qt has no text), the
// Bokmål the operator reads everywhere else.
constexpr Text BokmalTexts[] = {
    {"QPlatformTheme", "Save", "Lagre"},
    {"QPlatformTheme", "Open", "Åpne"},
    {"QPlatformTheme", "Save All", "Lagre alle"},
    {"QPlatformTheme", "Don't Save", "Ikke lagre"},
    {"QPlatformTheme", "Close without Saving", "Lukk uten å lagre"},
    {"QFileDialog", "Look in:", "Se i:"},
    {"QFileDialog", "File &name:", "Fil&navn:"},
    {"QFileDialog", "&Open", "&Åpne"},
    {"QFileDialog", "&Save", "&Lagre"},
    {"QFileDialog", "&Choose", "&Velg"},
    {"QFileDialog", "Open", "Åpne"},
    {"QFileDialog", "Save As", "Lagre som"},
    {"QFileDialog", "Forward", "Frem"},
    {"QFileDialog", "Parent Directory", "Overordnet mappe"},
    {"QFileDialog", "List View", "Listevisning"},
    {"QFileDialog", "Detail View", "Detaljvisning"},
    {"QFileDialog", "Sidebar", "Sidepanel"},
    {"QFileDialog", "&Rename", "&Gi nytt navn"},
    {"QFileDialog", "Show &hidden files", "Vis &skjulte filer"},
    {"QFileDialog", "%1 already exists.\nDo you want to replace it?", "%1 finnes allerede.\nVil du erstatte den?"},
    {"QFileDialog", "Are you sure you want to delete '%1'?", "Er du sikker på at du vil slette «%1»?"},
    {"QFileDialog", "Recent Places", "Nylig brukte steder"},
    {"QFileDialog", "My Computer", "Datamaskinen"},
    {"QFileDialog", "Go forward", "Gå frem"},
    {"QFileDialog", "Go to the parent directory", "Gå til overordnet mappe"},
    {"QFileDialog", "Create a New Folder", "Lag en ny mappe"},
    {"QFileDialog", "Change to list view mode", "Bytt til listevisning"},
    {"QFileDialog", "Change to detail view mode", "Bytt til detaljvisning"},
    {"QFileSystemModel", "Name", "Navn"},
    {"QFileSystemModel", "Size", "Størrelse"},
    {"QFileSystemModel", "Kind", "Type"},
    {"QFileSystemModel", "Date Modified", "Sist endret"},
    {"QFileSystemModel", "My Computer", "Datamaskinen"},
    {"QMessageBox", "Show Details...", "Vis detaljer …"},
    {"QMessageBox", "Hide Details...", "Skjul detaljer …"},
    {"QInputDialog", "Enter a value:", "Skriv inn en verdi:"},
    {"QLineEdit", "&Undo", "&Angre"},
    {"QLineEdit", "&Redo", "&Gjør om"},
    {"QWidgetTextControl", "&Undo", "&Angre"},
    {"QWidgetTextControl", "&Redo", "&Gjør om"},
    {"QWidgetTextControl", "Copy &Link Location", "Kopier &lenkeadresse"},
    {"QColorDialog", "Select Color", "Velg farge"},
    {"QErrorMessage", "&Show this message again", "&Vis denne meldingen igjen"},
};

// Our own catalogue over Qt's: it answers only for the texts of the table.
class BokmalTranslator : public QTranslator
{
public:
    using QTranslator::QTranslator;

    // A linear search with exact, case-sensitive matching of both strings; the disambiguation and
    // plural count are ignored. An empty string tells Qt this translator has no answer, so it asks
    // the next one.
    QString translate(const char *context, const char *sourceText, const char *, int) const override
    {
        if (!context || !sourceText)
            return {};
        for (const Text &text : BokmalTexts) {
            if (std::strcmp(text.context, context) == 0 && std::strcmp(text.source, sourceText) == 0)
                return QString::fromUtf8(text.bokmal);
        }
        return {};
    }

    // No file is loaded into this translator, so it reports itself non-empty to be treated as one
    // that holds texts.
    bool isEmpty() const override { return false; }
};

} // namespace

bool InstallNorwegianQtTexts(QCoreApplication &application)
{
    // Parented to the application, so it lives as long as the application whether or not it is
    // installed.
    auto *qt = new QTranslator(&application);
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    // A missing qtbase_nn file is not an error for the program, only a warning.
    const bool found = qt->load(QStringLiteral("qtbase_nn"), folder);
    if (found)
        QCoreApplication::installTranslator(qt);
    else
        qWarning("Qt's Norwegian texts (qtbase_nn.qm) are not in %s; Qt's own buttons stay English", qPrintable(folder));
    // Installed last, asked first.
    QCoreApplication::installTranslator(new BokmalTranslator(&application));
    // The Bokmål table is installed even when the catalogue is missing, so its texts are Norwegian
    // either way; the result reports only the catalogue.
    return found;
}

} // namespace zelt
