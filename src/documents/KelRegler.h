#pragma once

#include <QString>
#include <QStringList>

#include <vector>

namespace zelt {

struct DocumentRequest;
struct OrderRouting;

// One line of a choice text: what the operator's choice asks SAP or the library for.
struct DocumentChoice
{
    QString label;
    QString documentPart;
    QString extension;
    QString workCenter;
    QString machine;   // after "/" in the work-centre field, empty without
    QString code;
    bool documentation = false;   // the choice shows documents instead of loading a program
};

// The lines of a choice text whose labels fill a choice box: one leading carriage
// return dropped, lines taken up to each carriage return until 4 characters or fewer
// are left. At least one line, so an empty text gives one empty choice.
QStringList ChoiceLines(const QString &choiceText);

// The fields of one choice line; missing fields are empty.
DocumentChoice ChoiceOfLine(const QString &line);

// A request to SAP for the documents of the choice: its document part, extension,
// machine, work centre and program-file code, looked up in the local library first. What
// names the part (barcode, order, document number) and the password are the page's.
DocumentRequest RequestForChoice(const DocumentChoice &choice, bool fileRequired);

// The choice texts SetupFrame gives the pages: the barcode and order pages get the
// barcode-only part, the common part and the documentation entry; the others the
// common part. upeDocumentation replaces the documentation entry when not null.
struct FrameChoiceTexts
{
    QString barcodeAndOrder;
    QString otherPages;
};
FrameChoiceTexts SplitFrameChoices(const QString &choiceText, const QString &upeDocumentation);

// A mark read from a barcode on the pallet at the mounting station.
struct PalletMark
{
    enum Kind { None, Pallet, DockLock, Fixture, Support };
    Kind kind = None;   // None: an ordinary barcode
    bool valid = false;
    int first = 0;      // b
    int second = 0;     // n
};

// Reads a barcode text as a mark: a positive number is an ordinary barcode; otherwise
// the prefixes "P", "DL", "F" and "S" followed by b "+" n (blanks around b ignored).
PalletMark ParsePalletMark(const QString &text);

// A barcode or operation field: its first word and the preset sequence after the first blank.
struct FirstWord
{
    QString word;
    QString rest;
};
FirstWord SplitFirstWord(const QString &text);

// One alternative of an order's routing that fits the cell.
struct RoutingAlternative
{
    QString text;       // operation - Alt. n - operation text
    QString sequence;
};

// The routing entries whose confirmation number is the barcode or whose operation is
// the filter (empty values match nothing), whose work centre is the cell's and whose
// capacity is the machine (or either is empty). Short lists read as empty entries.
std::vector<RoutingAlternative> RoutingAlternatives(const OrderRouting &routing, const QString &barcode,
                                                    const QString &operationFilter, const QString &workCenter,
                                                    const QString &machine);

// True for a name from outside (SAP, FTP, a typed field) that may become a file name
// or part of one: no folder separator, no drive or stream colon, no control character
// and no "..". An empty name is not plain.
bool IsPlainName(const QString &name);

// The text shown when such a name is refused.
QString UnsafeNameText(const QString &name);

// The last folder name of a path (either separator), without trailing separators.
QString LastFolderName(const QString &path);

// A name without its extension (after the last "."), and without any folder.
QString BaseNameOf(const QString &fileName);

} // namespace zelt
