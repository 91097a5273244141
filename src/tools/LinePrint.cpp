/*
 * Draws plain text lines onto a QPrinter with one painter, a line at a time, starting a new page
 * when the next line would pass the page's bottom. PrintOnDefaultPrinter first chooses where the
 * output goes: the system's default printer, or a PDF file when there is none. It then hands the
 * lines to PrintLines and passes its error text back in the outcome.
 */
#include "LinePrint.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>

namespace zelt {

namespace {

const int PointSize = 10;

QFont PrintFont()
{
    QFont font(QStringLiteral("Courier New"), PointSize);
    // The style hint and fixed pitch let Qt's font matching fall back to another monospace face
    // when Courier New is missing.
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    return font;
}

} // namespace

bool PrintLines(QPrinter &printer, const QStringList &lines, QString &errorText)
{
    QPainter painter;
    if (!painter.begin(&printer)) {
        errorText = printer.outputFileName().isEmpty()
                        ? QStringLiteral("The printer %1 cannot be started").arg(printer.printerName())
                        : QStringLiteral("The file %1 cannot be written").arg(printer.outputFileName());
        return false;
    }
    painter.setFont(PrintFont());
    // Metrics taken on the printer device measure in the same device units as printer.height(), so
    // the page test compares like with like.
    const QFontMetrics metrics(painter.font(), &printer);
    const int pageHeight = printer.height();
    int baseline = metrics.ascent();
    for (const QString &line : lines) {
        // E.g. with ascent 80, descent 20, line spacing 100 and page height 1000, baselines 80 to
        // 980 fit (980 + 20 is not above 1000), and the next line opens a new page at baseline 80.
        if (baseline + metrics.descent() > pageHeight) {
            if (!printer.newPage()) {
                errorText = QStringLiteral("A new page could not be started");
                painter.end();
                return false;
            }
            baseline = metrics.ascent();
        }
        painter.drawText(0, baseline, line);
        baseline += metrics.lineSpacing();
    }
    if (!painter.end()) {
        errorText = QStringLiteral("The print job could not be finished");
        return false;
    }
    return true;
}

PrintOutcome PrintOnDefaultPrinter(const QStringList &lines, const QString &documentName,
                                   const QString &pdfFileWithoutPrinter)
{
    PrintOutcome outcome;
    const QPrinterInfo defaultPrinter = QPrinterInfo::defaultPrinter();
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(documentName);
    if (defaultPrinter.isNull()) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdfFileWithoutPrinter);
        outcome.pdfFile = pdfFileWithoutPrinter;
    } else {
        printer.setPrinterName(defaultPrinter.printerName());
    }
    outcome.ok = PrintLines(printer, lines, outcome.errorText);
    return outcome;
}

} // namespace zelt
