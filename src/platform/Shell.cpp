/*
 * ShellOpen first decides whether the file names a program: FindProgram accepts an existing
 * executable regular file or looks up a bare name on PATH. Anything else goes to OpenDocument,
 * which hands a local file or a "://" URL to the desktop's association. Each outcome is returned
 * as one of the Windows-style codes from the header.
 */
#include "Shell.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace zelt {

namespace {

// An existing path counts only when it is an executable regular file, so an existing folder gives
// empty. A missing name is searched on PATH only when it has no separator: a missing "./tool"
// gives empty and is then tried as a document.
QString FindProgram(const QString &file)
{
    const QFileInfo info(file);
    if (info.exists())
        return info.isFile() && info.isExecutable() ? info.absoluteFilePath() : QString();
    if (!file.contains('/') && !file.contains('\\'))
        return QStandardPaths::findExecutable(file);
    return {};
}

// An existing file becomes a file URL of its absolute path. A missing name is taken as a URL only
// when it holds "://"; otherwise the answer is ShellFileNotFound.
int OpenDocument(const QString &file)
{
    const QFileInfo info(file);
    QUrl url;
    if (info.exists())
        url = QUrl::fromLocalFile(info.absoluteFilePath());
    else if (file.contains("://"))
        url = QUrl(file);
    else
        return ShellFileNotFound;
    return QDesktopServices::openUrl(url) ? ShellOk : ShellNoAssociation;
}

} // namespace

int ShellOpen(const QString &file, const QString &parameters, const QString &workingFolder,
              WindowMode)
{
    // A blank or whitespace-only name is refused before any lookup.
    if (file.trimmed().isEmpty())
        return ShellFileNotFound;
    const QString program = FindProgram(file);
    if (program.isEmpty())
        return OpenDocument(file);
    if (!QFileInfo(program).isExecutable())
        return ShellAccessDenied;
    // Parameters are split like a shell line, e.g. -a "b c" gives the two arguments -a and b c.
    const bool started = QProcess::startDetached(program, QProcess::splitCommand(parameters),
                                                 workingFolder);
    return started ? ShellOk : ShellFileNotFound;
}

} // namespace zelt
