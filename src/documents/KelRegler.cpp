/*
 * The panel's pure rules: cutting choice texts into choice lines and their fields, building SAP
 * document requests from a choice, splitting the host's choice text between the pages, reading
 * pallet marks, picking the routing alternatives that fit the cell, and checking and trimming file
 * names. The functions keep no state and do not call each other across the public surface, except
 * that BaseNameOf builds on LastFolderName. Lists are separated by ";", and a short list reads as
 * empty entries past its end.
 */
#include "KelRegler.h"

#include "Common.h"
#include "SapModul.h"

namespace zelt {

namespace {

const QChar Cr = QLatin1Char('\r');
const QString DefaultDocumentationEntry = QStringLiteral("Hent dokumentasjon;;PDF");

// A positive whole number of digits only (blanks around it allowed); -1 otherwise.
int PlainNumber(const QString &text)
{
    const QString trimmed = text.trimmed();
    // Nine digits at most keeps toInt within int range (999999999 fits), so an over-long digit
    // string gives -1 instead of overflowing.
    if (trimmed.isEmpty() || trimmed.size() > 9)
        return -1;
    for (const QChar c : trimmed) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return -1;
    }
    return trimmed.toInt();
}

// Entry i of a list separated by ";", empty past its end.
QString EntryAt(const QStringList &list, qsizetype i)
{
    return i < list.size() ? list.at(i) : QString();
}

bool SameOrEitherEmpty(const QString &a, const QString &b)
{
    return a.isEmpty() || b.isEmpty() || a == b;
}

} // namespace

QStringList ChoiceLines(const QString &choiceText)
{
    QString rest = choiceText.startsWith(Cr) ? choiceText.mid(1) : choiceText;
    QStringList lines;
    // The do-while yields at least one line even for an empty text. The loop ends only if
    // SplitFirst shortens rest each time, and a remainder of 4 characters or fewer is dropped.
    do {
        lines << SplitFirst(Cr, rest);
    } while (rest.size() > 4);
    return lines;
}

DocumentChoice ChoiceOfLine(const QString &line)
{
    const QStringList fields = line.split(QLatin1Char(';'));
    DocumentChoice choice;
    choice.label = EntryAt(fields, 0);
    choice.documentPart = EntryAt(fields, 1);
    choice.extension = EntryAt(fields, 2);
    QString workCenter = EntryAt(fields, 3);
    // A work-centre field "WC1/M2" gives workCenter "WC1" and machine "M2". Without "/" the
    // machine is empty.
    choice.workCenter = SplitFirst(QLatin1Char('/'), workCenter);
    choice.machine = workCenter;
    choice.code = EntryAt(fields, 4);
    const QString upper = choice.extension.toUpper();
    // The test ignores case, so "pdf" and "Dfd" also mark a documentation choice.
    choice.documentation = upper == QLatin1String("PDF") || upper == QLatin1String("DFD");
    return choice;
}

DocumentRequest RequestForChoice(const DocumentChoice &choice, bool fileRequired)
{
    DocumentRequest request;
    request.FileRequired = fileRequired;
    request.LocalLookup = true;
    request.Extension = choice.extension;
    request.DocumentPart = choice.documentPart;
    request.Machine = choice.machine;
    request.WorkCenter = choice.workCenter;
    request.MachineSuffix = choice.code;
    return request;
}

FrameChoiceTexts SplitFrameChoices(const QString &choiceText, const QString &upeDocumentation)
{
    QString barcodeOnly;
    QString common = choiceText;
    const qsizetype lineFeed = choiceText.indexOf(QLatin1Char('\n'));
    // Example: "B\nC\tD" gives barcodeOnly "B\r", common "C" and documentation "D". Since "B\rC"
    // does not end in a carriage return, "\rD" is appended, giving barcodeAndOrder "B\rC\rD" and
    // otherPages "C".
    if (lineFeed >= 0) {
        barcodeOnly = choiceText.left(lineFeed) + Cr;
        common = choiceText.mid(lineFeed + 1);
    }
    QString documentation = DefaultDocumentationEntry;
    const qsizetype tab = common.indexOf(QLatin1Char('\t'));
    if (tab >= 0) {
        documentation = common.mid(tab + 1);
        common = common.left(tab);
    }
    // Only a non-empty text replaces the entry, so an empty upeDocumentation keeps the tab's entry
    // or the default.
    if (!upeDocumentation.isEmpty())
        documentation = upeDocumentation;
    const QString both = barcodeOnly + common;
    if (!both.endsWith(Cr))
        documentation.prepend(Cr);
    return {both + documentation, common};
}

PalletMark ParsePalletMark(const QString &text)
{
    PalletMark mark;
    // A plain positive number such as "123" stays kind None, as an ordinary barcode.
    if (PlainNumber(text) > 0)
        return mark;
    static const std::pair<const char *, PalletMark::Kind> prefixes[] = {
        {"DL", PalletMark::DockLock}, {"P", PalletMark::Pallet}, {"F", PalletMark::Fixture}, {"S", PalletMark::Support}};
    for (const auto &[prefix, kind] : prefixes) {
        if (!text.startsWith(QLatin1String(prefix)))
            continue;
        mark.kind = kind;
        const QString numbers = text.mid(qsizetype(qstrlen(prefix)));
        const qsizetype plus = numbers.indexOf(QLatin1Char('+'));
        // A known prefix without "+" keeps its kind but stays invalid.
        if (plus < 0)
            return mark;
        mark.first = PlainNumber(numbers.left(plus));
        mark.second = PlainNumber(numbers.mid(plus + 1));
        // "P12+3" is valid with first 12 and second 3. "P12+100" is invalid because second must
        // stay below 100.
        mark.valid = mark.first > 0 && mark.second > 0 && mark.second < 100;
        return mark;
    }
    return mark;
}

FirstWord SplitFirstWord(const QString &text)
{
    const QString trimmed = text.trimmed();
    const qsizetype blank = trimmed.indexOf(QLatin1Char(' '));
    if (blank < 0)
        return {trimmed, QString()};
    return {trimmed.left(blank), trimmed.mid(blank + 1).trimmed()};
}

std::vector<RoutingAlternative> RoutingAlternatives(const OrderRouting &routing, const QString &barcode,
                                                    const QString &operationFilter, const QString &workCenter,
                                                    const QString &machine)
{
    const QChar separator = QLatin1Char(';');
    const QStringList sequences = routing.SequenceNos.split(separator);
    const QStringList operations = routing.OpNos.split(separator);
    const QStringList workCenters = routing.WorkcenterIDs.split(separator);
    const QStringList confirmations = routing.ConfirmationNos.split(separator);
    const QStringList texts = routing.Descriptions.split(separator);
    const QStringList capacities = routing.Capacities.split(separator);
    // The count follows the longest of sequences, operations and confirmations. Shorter
    // work-centre lists read as empty, which matches only an empty workCenter argument.
    const qsizetype count = qMax(qMax(sequences.size(), operations.size()), confirmations.size());

    std::vector<RoutingAlternative> taken;
    for (qsizetype i = 0; i < count; ++i) {
        const QString operation = EntryAt(operations, i);
        const bool wanted = (!barcode.isEmpty() && EntryAt(confirmations, i) == barcode)
            || (!operationFilter.isEmpty() && operation == operationFilter);
        if (!wanted || EntryAt(workCenters, i) != workCenter || !SameOrEitherEmpty(EntryAt(capacities, i), machine))
            continue;
        const QString sequence = EntryAt(sequences, i);
        const FirstWord parts = SplitFirstWord(sequence);
        // A sequence "0010 2" gives the text "op - Alt. 2 - text". A sequence with no second word
        // is shown as alternative 1.
        const QString alternative = parts.rest.isEmpty() ? QStringLiteral("1") : parts.rest;
        taken.push_back({operation + QStringLiteral(" - Alt. ") + alternative + QStringLiteral(" - ") + EntryAt(texts, i),
                         sequence});
    }
    return taken;
}

bool IsPlainName(const QString &name)
{
    // Any "..", even inside a name such as "a..b", is refused.
    if (name.isEmpty() || name.contains(QLatin1String("..")))
        return false;
    for (const QChar c : name) {
        if (c.unicode() < 0x20 || c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':'))
            return false;
    }
    return true;
}

QString UnsafeNameText(const QString &name)
{
    return QStringLiteral("Ugyldig filnavn: \"") + name + QStringLiteral("\"");
}

QString LastFolderName(const QString &path)
{
    QString trimmed = path;
    while (trimmed.endsWith(QLatin1Char('\\')) || trimmed.endsWith(QLatin1Char('/')))
        trimmed.chop(1);
    // With neither separator present, last is -1 and the whole trimmed path is returned. "C:\a\b\"
    // gives "b".
    const qsizetype last = qMax(trimmed.lastIndexOf(QLatin1Char('\\')), trimmed.lastIndexOf(QLatin1Char('/')));
    return trimmed.mid(last + 1);
}

QString BaseNameOf(const QString &fileName)
{
    const QString name = LastFolderName(fileName);
    // Only the last dot counts: "prog.v1.nc" gives "prog.v1", and a name without a dot is returned
    // whole.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? name : name.left(dot);
}

} // namespace zelt
