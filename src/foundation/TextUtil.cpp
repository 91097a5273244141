/*
 * Small text, number and date helpers, plus a bracket notation that can be read back.
 * EncodeControlNames writes codes below 32 as names from ControlNames and writes some other codes
 * as decimal numbers. DecodeControlNamesQuietly reads both forms back through DecodeToken.
 * Characters at 0x80 and above are mapped through code page 1252 both ways, so a code stands for
 * the same byte when written and when read.
 */
#include "TextUtil.h"

#include "Cp1252.h"

#include <QDateTime>

#include <array>

namespace zelt {

namespace {

// Indexed by character code 0 to 31, so EncodeControlNames looks a name up by code and DecodeToken
// turns a matched name back into its index.
constexpr std::array<const char *, 32> ControlNames = {
    "NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL", "BS",  "TAB", "LF",   "VT",  "FF",  "CR",  "SO",  "SI",
    "DLE", "XON", "DC2", "XOFF", "DC4", "NAK", "SYN", "ETB", "CAN", "EM",  "SUB", "ESC", "FS",  "GS",  "RS",  "US",
};

// Characters written as their code because they would otherwise be mistaken for the
// notation itself or for markers of the control's texts.
bool WrittenAsCode(int code)
{
    // Every code from 127 up is written as a number, e.g. [167], as are the few listed punctuation
    // codes.
    return code >= 127 || code == 33 || code == 35 || code == 64 || code == 91 || code == 93;
}

int CodeOf(QChar c)
{
    if (c.unicode() < 0x80)
        return c.unicode();
    const QByteArray byte = EncodeCp1252(QString(c));
    // A character missing from code page 1252 is encoded as '?'; -1 then makes EncodeControlNames
    // copy it unchanged. A real '?' never reaches this point because it is below 0x80.
    return byte[0] == '?' ? -1 : static_cast<unsigned char>(byte[0]);
}

bool DecodeToken(const QString &token, QChar *decoded)
{
    // Strips the brackets: [CR] gives CR and [167] gives 167.
    const QString inner = token.mid(1, token.size() - 2);
    bool isNumber = !inner.isEmpty();
    for (const QChar c : inner)
        isNumber = isNumber && c >= '0' && c <= '9';
    if (isNumber) {
        const int code = inner.toInt();
        // Codes above 255 fit no single byte, so the token fails.
        if (code > 255)
            return false;
        *decoded = code < 0x80 ? QChar(code) : DecodeCp1252(QByteArray(1, char(code)))[0];
        return true;
    }
    // Tokens that are not numbers must match a control name exactly; the caller has already
    // upper-cased the token, so [cr] reads as CR.
    for (size_t i = 0; i < ControlNames.size(); ++i) {
        if (inner == QLatin1String(ControlNames[i])) {
            *decoded = QChar(int(i));
            return true;
        }
    }
    return false;
}

} // namespace

QString SplitFirst(QChar separator, QString &text)
{
    const int at = text.indexOf(separator);
    // With no separator the whole text is returned and text becomes empty, so repeated calls end
    // on empty strings. For example, "a,b" returns "a" and leaves "b".
    if (at < 0) {
        QString all = text;
        text.clear();
        return all;
    }
    const QString first = text.left(at);
    text.remove(0, at + 1);
    return first;
}

int SplitFirstInt(QChar separator, QString &text, int defaultValue)
{
    bool ok = false;
    const int value = SplitFirst(separator, text).trimmed().toInt(&ok);
    // An empty or non-numeric field, after trimming, yields defaultValue; the field is consumed
    // either way.
    return ok ? value : defaultValue;
}

QString RightText(const QString &text, int count)
{
    return text.right(count);
}

int DigitsToInt(const QString &text)
{
    QString kept;
    // Keeps only minus signs and digits from the first 255 characters: "No. -12a" gives -12. Text
    // such as "1-2" keeps "1-2", which fails toInt and yields 0.
    for (const QChar c : text.left(255)) {
        if (c == '-' || (c >= '0' && c <= '9'))
            kept += c;
    }
    bool ok = false;
    const int value = kept.toInt(&ok);
    return ok ? value : 0;
}

QString ZeroPad(int value, int width)
{
    width = qMin(width, 255);
    // The magnitude is taken in qint64, so the absolute value of the smallest int does not
    // overflow.
    const QString digits = QString::number(qAbs(qint64(value)));
    const int sign = value < 0 ? 1 : 0;
    // The sign counts towards the width: ZeroPad(-5, 4) gives -005, and a number wider than width
    // is never cut.
    const int zeros = qMax(0, width - sign - int(digits.size()));
    return (sign ? QStringLiteral("-") : QString()) + QString(zeros, '0') + digits;
}

QString FormatDuration(double days)
{
    // Rounded to the millisecond first so that 2.5 hours in days does not become 2:29:59.
    qint64 milliseconds = qRound64(days * 86400000.0);
    const bool negative = milliseconds < 0;
    milliseconds = qAbs(milliseconds);
    // Hours are not wrapped at 24: 1.5 days is 129600000 ms, 129600 s, and shows as 36:00:00.
    const qint64 seconds = milliseconds / 1000;
    const QString text = QStringLiteral("%1:%2:%3")
                             .arg(seconds / 3600, 2, 10, QChar('0'))
                             .arg((seconds / 60) % 60, 2, 10, QChar('0'))
                             .arg(seconds % 60, 2, 10, QChar('0'));
    return negative ? '-' + text : text;
}

QString DateTimeText(const QDateTime &value)
{
    return value.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
}

QString EncodeControlNames(const QString &text)
{
    QString encoded;
    for (const QChar c : text) {
        const int code = CodeOf(c);
        // A code below 32 is always written as its name; an unmappable character (code -1) falls
        // through to be copied as is.
        if (code >= 0 && code < 32)
            encoded += '[' + QLatin1String(ControlNames[code]) + ']';
        else if (code >= 0 && WrittenAsCode(code))
            encoded += '[' + QString::number(code) + ']';
        else
            encoded += c;
    }
    return encoded;
}

bool DecodeControlNamesQuietly(QString &text)
{
    // A text of two characters or less, or one without a bracket, cannot hold a token and is left
    // untouched.
    if (text.size() <= 2 || !text.contains('['))
        return true;
    QString decoded;
    bool failed = false;
    int i = 0;
    while (i < text.size()) {
        if (text[i] != '[') {
            decoded += text[i++];
            continue;
        }
        // The closing bracket is searched only within six characters of the opening one, which is
        // enough for [XOFF] or [255]. An unclosed token drops just its opening bracket, keeps the
        // characters after it, and marks failure.
        const int close = text.mid(i, 6).indexOf(']');
        if (close < 0) {
            failed = true;
            ++i;
            continue;
        }
        QChar character;
        if (DecodeToken(text.mid(i, close + 1).toUpper(), &character))
            decoded += character;
        else
            failed = true;
        // The index moves past the closing bracket whether or not the token decoded, so an
        // unreadable token is dropped whole.
        i += close + 1;
    }
    text = decoded;
    return !failed;
}

} // namespace zelt
