/*
 * Wraps operator messages, system error texts and program starts. Every message goes through
 * ShowStyledMessageBox to AskOperator, and program starts go through LaunchFile to ShellOpen,
 * whose result codes ShellErrorText names. RunProgramList combines the two for a numbered INI
 * section.
 */
#include "Common.h"

#include "Operator.h"
#include "Shell.h"
#include "Util.h"

#include <QCoreApplication>

#include <cerrno>
#include <cstring>

namespace zelt {

void ShowMessageBox(const QString &caption, const QString &text, QWidget *owner)
{
    ShowStyledMessageBox(owner, caption, text, MbOk);
}

void ShowStyledMessageBox(QWidget *owner, const QString &caption, const QString &text, int style)
{
    AskOperator(caption, text, style, owner);
}

QString LastSystemErrorText()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

void ShowLastSystemError(QWidget *owner)
{
    // errno is saved first because building the message may change it; zero means there is no
    // error, so nothing is shown.
    const int code = errno;
    if (code == 0)
        return;
    ShowStyledMessageBox(owner, QStringLiteral("Systemfeil ") + QString::number(code), LastSystemErrorText(),
                         MbIconError);
}

void ShowGeneralError(const QString &text, QWidget *owner)
{
    ShowStyledMessageBox(owner, QCoreApplication::applicationName(), text, MbOk | MbIconError);
}

bool DecodeControlNames(QString &text)
{
    // The quiet decoder changes text in place, so the text as it came in is kept for the message.
    const QString original = text;
    if (DecodeControlNamesQuietly(text))
        return true;
    ShowMessageBox(QStringLiteral("Feil med visuell string"), original);
    return false;
}

int LaunchFile(const QString &file, const QString &parameters, const QString &workingFolder, WindowMode mode)
{
    // Each argument is cut to 255 characters before it is passed on.
    return ShellOpen(file.left(255), parameters.left(255), workingFolder.left(255), mode);
}

QString ShellErrorText(int code)
{
    // The codes listed here have a text of their own; any other code gets its number.
    switch (code) {
    case 0: return QStringLiteral("Out of memory or resources");
    case 2: return QStringLiteral("File not found");
    case 3: return QStringLiteral("Path not found");
    case 5: return QStringLiteral("Access denied");
    case 8: return QStringLiteral("Not enough memory");
    case 11: return QStringLiteral("Bad format");
    case 26: return QStringLiteral("Sharing violation");
    case 27: return QStringLiteral("Filename association incomplete or invalid");
    case 28: return QStringLiteral("DDE request timed out");
    case 29: return QStringLiteral("DDE transaction failed");
    case 30: return QStringLiteral("DDE busy");
    case 31: return QStringLiteral("No application associated with the given filename extension");
    case 32: return QStringLiteral("Dynamic-link library not found");
    default: return QStringLiteral("ShellExecute error ") + QString::number(code);
    }
}

QString RunProgramList(const QString &section)
{
    QString error;
    // Keys 1, 2, 3 and on are read until the first whose program part is empty, so a gap in the
    // numbering ends the list; SplitFirst takes the program off the front at the first blank, and
    // what it leaves in parameters is passed on.
    for (int n = 1;; ++n) {
        QString parameters = ReadIniString(section, QString::number(n), QString());
        const QString program = SplitFirst(' ', parameters);
        if (program.isEmpty())
            break;
        const int result = LaunchFile(program, parameters, QString(), WindowMode::Minimised);
        // A result of 32 or below counts as a failure; only the last failure's message is
        // returned, so an empty result means every program started.
        if (result <= 32)
            error = program + ' ' + parameters + QStringLiteral(": ") + ShellErrorText(result);
    }
    return error;
}

} // namespace zelt
