/*
 * Parses a program's command line with Qt's parser after adding the help and version options. It
 * prints help, the version or a usage error itself. Its return value tells the caller whether the
 * program goes on or which exit status to end with.
 */
#include "CommandLine.h"

#include "ZeltVersion.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>

#include <cstdio>

namespace zelt {

namespace {

QString ProgramName(const QStringList &arguments)
{
    // Without arguments the program is called zelt; otherwise it takes the file name of the first
    // argument, without its folder.
    return arguments.isEmpty() ? QStringLiteral("zelt") : QFileInfo(arguments.first()).fileName();
}

void Print(FILE *stream, const QString &text)
{
    // Flushed at once, so the text is out before the program ends with the returned status.
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fflush(stream);
}

} // namespace

QString VersionText()
{
    // An empty commit macro gives the bare version; otherwise the version is followed by " (commit
    // <hash>)".
    const QString commit = QStringLiteral(ZELT_COMMIT);
    return commit.isEmpty() ? QStringLiteral(ZELT_VERSION)
                            : QStringLiteral(ZELT_VERSION " (commit %1)").arg(commit);
}

int ParseCommandLine(QCommandLineParser &parser, const QStringList &arguments, const QString &settingsSource)
{
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    const QString program = ProgramName(arguments);
    // A parse failure, such as an unknown option, ends with status 2 after an error line and a
    // hint on stderr.
    if (!parser.parse(arguments)) {
        Print(stderr, QStringLiteral("%1: %2\nTry '%1 --help' for more information.\n").arg(program, parser.errorText()));
        return 2;
    }
    if (parser.isSet(help)) {
        // Qt names the program by the path it was started with, or not at all before an
        // application object exists; the usage line names it as the user calls it.
        const QString started = QCoreApplication::instance() ? QCoreApplication::arguments().constFirst()
                                                             : QStringLiteral("<executable_name>");
        const QString text = parser.helpText().replace(QStringLiteral("Usage: ") + started,
                                                       QStringLiteral("Usage: ") + program);
        Print(stdout, text + QStringLiteral("\nSettings: ") + settingsSource + QLatin1Char('\n'));
        return 0;
    }
    if (parser.isSet(version)) {
        Print(stdout, program + QLatin1Char(' ') + VersionText() + QLatin1Char('\n'));
        return 0;
    }
    // -1 means that neither help nor version was asked for.
    return -1;
}

} // namespace zelt
