#pragma once

#include <QString>

class QDateTime;
class QWidget;

namespace zelt {

enum class WindowMode;

// Messages to the operator (through the operator seam).
void ShowMessageBox(const QString &caption, const QString &text, QWidget *owner = nullptr);
void ShowStyledMessageBox(QWidget *owner, const QString &caption, const QString &text, int style);
void ShowLastSystemError(QWidget *owner);
QString LastSystemErrorText();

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
// Decodes in place; a token that cannot be read is dropped and reported once in the
// box "Feil med visuell string". Returns false when a token was dropped.
bool DecodeControlNames(QString &text);

// Starting programs and opening documents.
int LaunchFile(const QString &file, const QString &parameters, const QString &workingFolder,
               WindowMode mode);
QString ShellErrorText(int code);
QString RunProgramList(const QString &section);

} // namespace zelt
