#pragma once
// Common: messages to the operator, system error texts and starting the programs of a list.
#include "TextUtil.h"

#include <QString>

class QWidget;

namespace zelt {

enum class WindowMode;

// Messages to the operator (through the operator seam).
void ShowMessageBox(const QString &caption, const QString &text, QWidget *owner = nullptr);
void ShowStyledMessageBox(QWidget *owner, const QString &caption, const QString &text, int style);
void ShowLastSystemError(QWidget *owner);

// The program's general error message, for an error that no handler of its own reports:
// the error's text under the application's title, with the error icon.
void ShowGeneralError(const QString &text, QWidget *owner = nullptr);
QString LastSystemErrorText();

// Decodes in place; a token that cannot be read is dropped and reported once in the
// box "Feil med visuell string". Returns false when a token was dropped.
bool DecodeControlNames(QString &text);

// Starting programs and opening documents.
int LaunchFile(const QString &file, const QString &parameters, const QString &workingFolder,
               WindowMode mode);
QString ShellErrorText(int code);
QString RunProgramList(const QString &section);

} // namespace zelt
