#include "ADOUtil.h"
#include "CellSchema.h"
#include "Clock.h"
#include "DBUtil.h"
#include "DesktopOperator.h"
#include "HeadlessCell.h"
#include "MachineLock.h"
#include "MaskTid.h"
#include "MaskExcel.h"
#include "OeeSettings.h"
#include "Oppstart.h"
#include "Options.h"
#include "Platform.h"
#include "PlantView.h"
#include "QtNorsk.h"
#include "RunMode.h"
#include "ServiceNotifier.h"
#include "StatusService.h"
#include "SystemSignals.h"
#include "TornellU.h"
#include "Unattended.h"
#include "Util.h"
#include "ZeltCtrl.h"

#include <QApplication>
#include <QDateTime>
#include <QScopeGuard>
#include <QStringList>
#include <QTimer>

#include <cstdio>
#include <functional>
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
    const zelt::OeeSettings oee = zelt::ReadOeeSettings(zelt::MachineModeItems());
    if (!zelt::ExportMachineData(database.InternBase, request.period, oee, request.file, error)) {
        PrintError(QStringLiteral("exporting the machine data failed: ") + error);
        return 1;
    }
    std::printf("zelt: wrote the machine data to %s\n", request.file.toLocal8Bit().constData());
    return 0;
}

// The exit status of a start refused because another supervisor runs for the machine.
constexpr int ExitMachineTaken = 3;

// The machine's lock of the settings read, in the data root (not the temporary folder,
// which the supervisor empties at its start).
std::unique_ptr<zelt::MachineLock> MachineLockOfSettings()
{
    return std::make_unique<zelt::MachineLock>(zelt::ReadIniInt(QStringLiteral("Program"), QStringLiteral("MaskNo"), 0),
                                               zelt::NativeDefaultPath(QStringLiteral("C:\\Brya\\")),
                                               zelt::BuildConnectionString(zelt::SettingsFilePath(), QStringLiteral("ADO")));
}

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

// Ends the supervisor the system asked to end: end answers false while there is nothing
// to end yet (the start-up still builds it). A handler that waits in the cell is let
// return first, since the end frees what it still uses; then the event loop ends.
using SystemEnd = std::function<bool(const QString &signalName, const QDateTime &at)>;
void EndWhenFree(const SystemEnd &end, const QString &signalName, const QDateTime &at)
{
    if (zelt::InsideWait() || !end(signalName, at)) {
        QTimer::singleShot(50, QCoreApplication::instance(), [end, signalName, at] { EndWhenFree(end, signalName, at); });
        return;
    }
    QCoreApplication::exit(0);
}

// The end signals from here on: the first ends the supervisor through end with the
// signal's time; a second one ends the process at once (SystemSignals).
void EndOnSignals(zelt::SystemSignals &endSignals, const SystemEnd &end)
{
    if (!endSignals.Install())
        PrintError(endSignals.ErrorText());
    QObject::connect(&endSignals, &zelt::SystemSignals::EndRequested, &endSignals, [end](int signalNumber) {
        zelt::NotifyServiceStopping();
        EndWhenFree(end, zelt::SignalName(signalNumber), zelt::PeriodTime());
    });
}

// The supervisor, with its windows or without, until the system ends it (or its main
// window closes): start creates it (CellWindows or HeadlessCell); the end signals end it
// through its engine root, and the status service observes the engine root.
template <typename Supervisor>
int RunSupervisor(QCoreApplication &application, const std::function<std::unique_ptr<Supervisor>()> &start)
{
    std::unique_ptr<Supervisor> supervisor;
    zelt::SystemSignals endSignals;
    EndOnSignals(endSignals, [&supervisor](const QString &signalName, const QDateTime &at) {
        if (!supervisor)
            return false;
        supervisor->EndBySystem(signalName, at);
        return true;
    });
    supervisor = start();
    const auto status = zelt::StartStatusService(supervisor->Engine(), zelt::MachineModeItems());
    return application.exec();
}

int RunWindows(QCoreApplication &application, const QStringList &arguments, zelt::UnattendedOperator &unattended)
{
    return RunSupervisor<zelt::CellWindows>(application, [&] {
        return zelt::StartSupervisor(QCoreApplication::applicationFilePath(), arguments, &unattended);
    });
}

// Without a window the unattended operator answers every prompt: --headless needs
// --unattended.
int RunHeadless(QCoreApplication &application, zelt::UnattendedOperator &unattended)
{
    return RunSupervisor<zelt::HeadlessCell>(application, [&] {
        auto cell = std::make_unique<zelt::HeadlessCell>(&unattended);
        cell->Start(zelt::StartOptions().automatic);
        return cell;
    });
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
    const bool headless = commandLine.run.headless;
    if (commandLine.run.unattended && !headless)
        RunOffscreenWithoutDisplay();
    zelt::ScaledClock scaledClock(commandLine.run.timeScale);
    if (commandLine.run.timeScale != 1.0)
        zelt::SetAppClock(&scaledClock);
    // The window build asks the person at the machine through the system's dialogs.
    if (!headless)
        zelt::InstallDesktopOperator();
    zelt::UnattendedOperator unattended;
    if (commandLine.run.unattended)
        zelt::SetOperator(&unattended);

    const bool oneShot = commandLine.createDatabase || commandLine.machineDataExport.requested || commandLine.plantStatus;
    // No QApplication without windows: nothing may then need a display or a platform plugin.
    std::unique_ptr<QCoreApplication> application;
    if (oneShot || headless)
        application = std::make_unique<QCoreApplication>(argc, argv);
    else
        application = std::make_unique<QApplication>(argc, argv);
    QCoreApplication::setApplicationName(QString::fromLatin1(ApplicationTitle));

    int result = 0;
    zelt::ReadStartSettings(QCoreApplication::applicationFilePath(), arguments);
    if (oneShot) {
        result = commandLine.createDatabase ? CreateCellDatabase()
                 : commandLine.plantStatus  ? zelt::RunPlantStatus(zelt::MachineModeItems())
                                            : ExportMachineDataFile(commandLine.machineDataExport);
    } else {
        const std::unique_ptr<zelt::MachineLock> lock = MachineLockOfSettings();
        result = TakeMachineLock(*lock);
        if (result < 0) {
            const auto releaseGuard = qScopeGuard([] { zelt::SetCellDatabaseGuard(nullptr); });
            if (headless) {
                result = RunHeadless(*application, unattended);
            } else {
                zelt::InstallNorwegianQtTexts(*application);
                result = RunWindows(*application, arguments, unattended);
            }
        }
    }
    zelt::SetOperator(nullptr);
    zelt::SetAppClock(nullptr);
    return result;
}
