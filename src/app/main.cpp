#include "ADOUtil.h"
#include "CellSchema.h"
#include "Clock.h"
#include "DBUtil.h"
#include "DesktopOperator.h"
#include "MachineLock.h"
#include "MaskExcel.h"
#include "MaskTid.h"
#include "Oppstart.h"
#include "Options.h"
#include "Platform.h"
#include "RunMode.h"
#include "ServiceNotifier.h"
#include "SystemSignals.h"
#include "TornellU.h"
#include "Unattended.h"
#include "Util.h"

#include <QApplication>
#include <QDateTime>
#include <QScopeGuard>
#include <QStringList>

#include <cstdio>
#include <memory>

namespace {

constexpr char ApplicationTitle[] = "Tornell ZELT";

void PrintError(const QString &text)
{
    std::fprintf(stderr, "zelt: %s\n", text.toLocal8Bit().constData());
}

// Creates the cell database tables and indexes that are missing; exit code for the
// command line.
int CreateCellDatabase()
{
    zelt::TDBModule database;
    if (!database.ConnectCellDatabase()) {
        PrintError(QStringLiteral("cannot connect to the cell database (settings file %1): %2")
                       .arg(zelt::SettingsFilePath(), database.InternBase.LastError()));
        return 1;
    }
    const QStringList missing = zelt::MissingTables(database.InternBase, zelt::SchemaKind::Cell);
    const QStringList missingIndexes = zelt::MissingIndexes(database.InternBase, zelt::SchemaKind::Cell);
    if (missing.isEmpty() && missingIndexes.isEmpty()) {
        std::printf("zelt: the cell database already holds every table and index; nothing changed\n");
        return 0;
    }
    QString error;
    if (!zelt::CreateSchema(database.InternBase, zelt::SchemaKind::Cell, &error)) {
        PrintError(QStringLiteral("creating the cell database failed: ") + error);
        return 1;
    }
    std::printf("zelt: created %d tables and %d indexes of the cell database\n", int(missing.size()),
                int(missingIndexes.size()));
    return 0;
}

// Writes the machine data workbook the command line asks for, without a window; exit
// code for the command line.
int ExportMachineDataFile(const zelt::MachineDataExportRequest &request)
{
    zelt::TDBModule database;
    if (!database.ConnectCellDatabase()) {
        PrintError(QStringLiteral("cannot connect to the cell database (settings file %1): %2")
                       .arg(zelt::SettingsFilePath(), database.InternBase.LastError()));
        return 1;
    }
    QString error;
    if (!zelt::ExportMachineData(database.InternBase, request.period, request.file, error)) {
        PrintError(QStringLiteral("exporting the machine data failed: ") + error);
        return 1;
    }
    std::printf("zelt: wrote the machine data to %s\n", request.file.toLocal8Bit().constData());
    return 0;
}

// The exit status of a start refused because another supervisor runs for the machine.
constexpr int ExitMachineTaken = 3;

// The machine's lock for the supervisor's whole life, taken before anything is written or
// sent; the exit status when this start must end, else -1. From here on every connect of
// the cell database takes the database's lock again first.
int TakeMachineLock(zelt::MachineLock &lock)
{
    switch (lock.Acquire()) {
    case zelt::MachineLock::Outcome::Taken: break;
    case zelt::MachineLock::Outcome::HeldByOther:
        PrintError(QStringLiteral("machine %1 is already supervised by %2; this start ends without writing or sending "
                                  "anything")
                       .arg(lock.Machine())
                       .arg(zelt::LockHolderText(lock.Holder())));
        return ExitMachineTaken;
    case zelt::MachineLock::Outcome::Failed:
        PrintError(QStringLiteral("the lock of machine %1 cannot be taken: %2").arg(lock.Machine()).arg(lock.ErrorText()));
        return 1;
    }
    zelt::SetCellDatabaseGuard([&lock](QString &refusal) {
        const zelt::MachineLock::Outcome outcome = lock.TakeDatabaseLock();
        if (outcome == zelt::MachineLock::Outcome::HeldByOther) {
            const zelt::LockHolder holder = lock.Holder();
            refusal = QStringLiteral("Maskin %1 styres av en annen ZELT (prosess %2 på %3) - automatisk kjøring stoppet")
                          .arg(lock.Machine())
                          .arg(holder.pid)
                          .arg(holder.host);
        }
        return outcome == zelt::MachineLock::Outcome::Taken;
    });
    return -1;
}

// The supervisor until its main window closes: the machine's lock first, the end signals
// handled from the start on (one that comes while the windows are still being built ends
// the supervisor once they are).
int RunSupervisor(QCoreApplication &application, const QStringList &arguments, zelt::UnattendedOperator *unattended)
{
    const QString programFile = QCoreApplication::applicationFilePath();
    zelt::ReadStartSettings(programFile, arguments);
    // The data root (BRYA_ROOT), not the temporary folder, which the supervisor empties.
    zelt::MachineLock lock(zelt::ReadIniInt(QStringLiteral("Program"), QStringLiteral("MaskNo"), 0),
                           zelt::NativeDefaultPath(QStringLiteral("C:\\Brya\\")),
                           zelt::BuildConnectionString(zelt::SettingsFilePath(), QStringLiteral("ADO")));
    const int refused = TakeMachineLock(lock);
    if (refused >= 0)
        return refused;
    const auto releaseGuard = qScopeGuard([] { zelt::SetCellDatabaseGuard(nullptr); });

    zelt::SystemSignals endSignals;
    if (!endSignals.Install())
        PrintError(endSignals.ErrorText());
    std::unique_ptr<zelt::CellWindows> windows;
    int pendingSignal = 0;
    QDateTime pendingAt;
    const auto end = [&windows](int signalNumber, const QDateTime &at) {
        zelt::NotifyServiceStopping();
        windows->Main().EndBySystem(zelt::SignalName(signalNumber), at);
    };
    QObject::connect(&endSignals, &zelt::SystemSignals::EndRequested, &application, [&](int signalNumber) {
        if (windows) {
            end(signalNumber, zelt::PeriodTime());
        } else {
            pendingSignal = signalNumber;
            pendingAt = zelt::PeriodTime();
        }
    });
    windows = zelt::StartSupervisor(programFile, arguments, unattended);
    if (pendingSignal != 0)
        end(pendingSignal, pendingAt);
    return application.exec();
}

// An unattended run needs no screen: without one it draws its windows offscreen.
void RunOffscreenWithoutDisplay()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY")
        && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

} // namespace

int main(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const CommandLine commandLine = ReadCommandLine(arguments);
    if (commandLine.exitStatus >= 0)
        return commandLine.exitStatus;
    arguments = commandLine.rest;
    zelt::SetStartOptions(commandLine.run);
    if (commandLine.run.unattended)
        RunOffscreenWithoutDisplay();
    zelt::ScaledClock scaledClock(commandLine.run.timeScale);
    if (commandLine.run.timeScale != 1.0)
        zelt::SetAppClock(&scaledClock);
    // The window build asks the person at the machine through the system's dialogs.
    zelt::InstallDesktopOperator();
    zelt::UnattendedOperator unattended;
    if (commandLine.run.unattended)
        zelt::SetOperator(&unattended);

    const bool withoutWindows = commandLine.createDatabase || commandLine.machineDataExport.requested;
    std::unique_ptr<QCoreApplication> application;
    if (withoutWindows)
        application = std::make_unique<QCoreApplication>(argc, argv);
    else
        application = std::make_unique<QApplication>(argc, argv);
    QCoreApplication::setApplicationName(QString::fromLatin1(ApplicationTitle));

    int result = 0;
    if (withoutWindows) {
        zelt::ReadStartSettings(QCoreApplication::applicationFilePath(), arguments);
        result = commandLine.createDatabase ? CreateCellDatabase() : ExportMachineDataFile(commandLine.machineDataExport);
    } else {
        result = RunSupervisor(*application, arguments, &unattended);
    }
    zelt::SetOperator(nullptr);
    zelt::SetAppClock(nullptr);
    return result;
}
