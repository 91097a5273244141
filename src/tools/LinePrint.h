#pragma once
// LinePrint: printing of the tool lists.
#include <QString>
#include <QStringList>

class QPrinter;

namespace zelt {

// Prints plain lines in a fixed-width font ("Courier New" or the nearest the system
// has), as many on a page as fit, continuing on new pages. False with the error text
// when the printer cannot be started.
bool PrintLines(QPrinter &printer, const QStringList &lines, QString &errorText);

// Where a printout went.
struct PrintOutcome
{
    bool ok = false;
    QString pdfFile;     // set when no printer is configured and the lines went to this file
    QString errorText;
};

// Prints on the default printer; where no printer is configured the printout becomes
// the PDF file given, so that it is never lost without a word.
PrintOutcome PrintOnDefaultPrinter(const QStringList &lines, const QString &documentName,
                                   const QString &pdfFileWithoutPrinter);

} // namespace zelt
