#pragma once
// TextUtil: text, number and date helpers that need nothing but Qt Core.
#include <QString>

class QDateTime;

namespace zelt {

// The text, number and date helpers that need nothing but Qt Core, so that the link to
// the control and the simulators can use them without the supervisor's windows.

// Text and number helpers.
QString SplitFirst(QChar separator, QString &text);
int SplitFirstInt(QChar separator, QString &text, int defaultValue);
QString RightText(const QString &text, int count);
int DigitsToInt(const QString &text);
QString ZeroPad(int value, int width);
QString FormatDuration(double days);

// A date and time as the system shows it to the operator: "DD.MM.YYYY HH:NN:SS".
QString DateTimeText(const QDateTime &value);

// Control characters written as readable names in square brackets ("[CR]", "[167]").
QString EncodeControlNames(const QString &text);
// Decodes in place; a token that cannot be read is dropped. Returns false when a token
// was dropped, and leaves telling anyone to the caller.
bool DecodeControlNamesQuietly(QString &text);

} // namespace zelt
