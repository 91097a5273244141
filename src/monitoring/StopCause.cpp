/*
 * Records why an automatic run stopped. AskStopCause puts the question built by StopCausePrompt to
 * the operator. KeepStopCause turns the answer into file lines with StopCauseLines, hands them to
 * SaveStopCause, and reports any failure in one error box. SaveStopCause always writes a copy into
 * the temporary folder and, outside test mode, a second copy into the machine's log folder on the
 * file server. Both copies share one name that is free in every folder written, and failures are
 * gathered as messages instead of stopping the save.
 */
#include "StopCause.h"

#include "Common.h"
#include "FilUtil.h"
#include "FileUtil.h"
#include "NetShare.h"
#include "Platform.h"
#include "TempKat.h"
#include "Util.h"

#include <QDir>
#include <QFileInfo>

namespace zelt {

const QString StopCauseCaption = QStringLiteral("Registrering av årsak til avbrutt automatisk kjøring");
const QString StopCauseHeading = QStringLiteral("Automatisk kjøring har nå blitt avbrutt fordi følgende feil har oppstått:");
const QString StopCauseRequest = QStringLiteral(
    "Gi din mening om hvorfor dette problemet oppstod. Angi også om palettoversikten på PC stemmer med fysisk plassering.");

namespace {

// Caption of the box KeepStopCause shows when any part of the save failed.
const QString SaveErrorCaption = QStringLiteral("Lagring av stoppårsak");

// The n-th name for a stop time: the plain name first, then "-2", "-3", ...
QString NumberedName(const QDateTime &stopTime, int number)
{
    // Number 1 or less gives the plain name. Higher numbers go in before the four-character ".Txt"
    // ending, so number 3 turns "Stopp-<time>.Txt" into "Stopp-<time>-3.Txt".
    const QString name = StopCauseFileName(stopTime);
    if (number <= 1)
        return name;
    return name.left(name.size() - 4) + QStringLiteral("-%1").arg(number) + name.right(4);
}

// The first name free in every folder that is written.
QString FreeName(const QDateTime &stopTime, const QStringList &folders)
{
    // Counts up from the plain name until no folder holds a file of that name; checking every
    // folder keeps the local and network copies under the same name.
    for (int number = 1;; ++number) {
        const QString name = NumberedName(stopTime, number);
        bool taken = false;
        for (const QString &folder : folders)
            taken = taken || QFileInfo::exists(folder + name);
        if (!taken)
            return name;
    }
}

// The network log folder as a local path, or empty with the reason when its share
// cannot be reached. The share itself is never created: a missing mount must not turn
// into a local folder that nobody reads.
QString ReachNetworkFolder(int machineNumber, QString &error)
{
    // A blank or whitespace-only server setting fails at once, before any share is touched.
    const QString fileServer = ReadIniString(QStringLiteral("Program"), QStringLiteral("FilServer"), QString());
    if (fileServer.trimmed().isEmpty()) {
        error = QStringLiteral("Ingen filserver er satt opp ([Program] FilServer)");
        return {};
    }
    const QString folder = NetworkLogFolder(fileServer.trimmed(), machineNumber);
    ConnectShare(folder, QString(), QString());
    const QString shareRoot = NativeNetworkPath(QStringLiteral("\\\\") + fileServer.trimmed() + QStringLiteral("\\KELprog"));
    const QString local = NativeNetworkPath(folder);
    // Only the share root decides whether the network is reachable; the machine folder below it is
    // then created with mkpath when absent.
    if (!QFileInfo(shareRoot).isDir()) {
        error = QStringLiteral("Nettverksmappen kan ikke nås: ") + folder;
        return {};
    }
    if (!QDir().mkpath(local)) {
        error = QStringLiteral("Kan ikke opprette mappen ") + folder;
        return {};
    }
    // Callers join this path and a file name by plain concatenation, so the folder must end with a
    // separator.
    return WithTrailingSeparator(local);
}

} // namespace

QString StopCauseFileName(const QDateTime &stopTime)
{
    // The name has second resolution and no colons. Two stops in the same second get the same
    // name, which FreeName resolves by numbering.
    return QStringLiteral("Stopp-") + stopTime.toString(QStringLiteral("yyyy-MM-dd-HH-mm-ss")) + QStringLiteral(".Txt");
}

QStringList StopCauseLines(const QDateTime &stopTime, const QString &message, const QString &typedText)
{
    // The first line reads "<time>: <message>", followed by an empty line. With typed text "a\nb"
    // the result has four lines; with no typed text it has only these two.
    QStringList lines{DateTimeText(stopTime) + QStringLiteral(": ") + message, QString()};
    if (!typedText.isEmpty())
        lines += typedText.split('\n');
    return lines;
}

QString NetworkLogFolder(const QString &fileServer, int machineNumber)
{
    return QStringLiteral("\\\\") + fileServer + QStringLiteral("\\KELprog\\program\\DNC\\Loggfiles\\M")
           + QString::number(machineNumber);
}

StopCauseSaved SaveStopCause(int machineNumber, const QDateTime &stopTime, const QStringList &lines)
{
    StopCauseSaved saved;
    const QString localFolder = WithTrailingSeparator(TempFolder());
    QString networkFolder;
    // In test mode no network folder is tried and no network error is recorded, so only the local
    // copy is written.
    if (!IsTestMode()) {
        QString error;
        networkFolder = ReachNetworkFolder(machineNumber, error);
        if (networkFolder.isEmpty())
            saved.errors << error;
    }
    QStringList folders{localFolder};
    if (!networkFolder.isEmpty())
        folders << networkFolder;
    // The name is picked before either write so that both copies match.
    const QString name = FreeName(stopTime, folders);
    const QString text = JoinLines(lines);
    // The local copy first: it is the one that survives a network failure.
    if (WriteTextFile(localFolder + name, text))
        saved.localFile = localFolder + name;
    else
        saved.errors << QStringLiteral("Kan ikke skrive ") + localFolder + name;
    // Skipped when the folder could not be reached; its error is already in saved.errors.
    if (!networkFolder.isEmpty()) {
        if (WriteTextFile(networkFolder + name, text))
            saved.networkFile = networkFolder + name;
        else
            saved.errors << QStringLiteral("Kan ikke skrive ") + networkFolder + name;
    }
    return saved;
}

Prompt StopCausePrompt(const QString &message)
{
    Prompt question;
    question.kind = PromptKind::TextInput;
    question.caption = StopCauseCaption;
    // Heading, stop message and request, each on its own line.
    question.text = StopCauseHeading + '\n' + message + '\n' + StopCauseRequest;
    return question;
}

bool KeepStopCause(int machineNumber, const QDateTime &stopTime, const QString &message, const QString &typedText,
                   QWidget *owner)
{
    const StopCauseSaved saved = SaveStopCause(machineNumber, stopTime, StopCauseLines(stopTime, message, typedText));
    // The box appears only when something failed; a fully successful save is silent.
    if (!saved.errors.isEmpty()) {
        QString report = saved.errors.join('\n');
        // With no copy written, the operator's text goes into the report so it is not lost.
        // Otherwise the report names the local file, or the network file when only that one
        // exists.
        if (saved.localFile.isEmpty() && saved.networkFile.isEmpty())
            report += QStringLiteral("\n\nTeksten ble ikke lagret:\n") + typedText;
        else
            report += QStringLiteral("\n\nTeksten er lagret i ") + (saved.localFile.isEmpty() ? saved.networkFile : saved.localFile);
        ShowStyledMessageBox(owner, SaveErrorCaption, report, MbIconError);
    }
    // One written copy counts as kept, even if the other write failed.
    return !saved.localFile.isEmpty() || !saved.networkFile.isEmpty();
}

bool AskStopCause(int machineNumber, const QString &message, const QDateTime &stopTime)
{
    // No owner window is passed. A cancelled question returns false without writing anything.
    const Answer answer = Operator().Ask(StopCausePrompt(message), nullptr);
    if (!answer.Accepted())
        return false;
    return KeepStopCause(machineNumber, stopTime, message, answer.text);
}

} // namespace zelt
