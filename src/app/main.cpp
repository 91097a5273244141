#include "CellSchema.h"
#include "Clock.h"
#include "DBUtil.h"
#include "DesktopOperator.h"
#include "MaskExcel.h"
#include "OeeSettings.h"
#include "Oppstart.h"
#include "Options.h"
#include "PlantView.h"
#include "QtNorsk.h"
#include "RunMode.h"
#include "StatusService.h"
#include "Unattended.h"
#include "Util.h"
#include "ZeltCtrl.h"

#include <QApplication>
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
    const zelt::OeeSettings oee = zelt::ReadOeeSettings(zelt::MachineModeItems());
    if (!zelt::ExportMachineData(database.InternBase, request.period, oee, request.file, error)) {
        PrintError(QStringLiteral("exporting the machine data failed: ") + error);
        return 1;
    }
    std::printf("zelt: wrote the machine data to %s\n", request.file.toLocal8Bit().constData());
    return 0;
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

    const bool withoutWindows =
        commandLine.createDatabase || commandLine.machineDataExport.requested || commandLine.plantStatus;
    std::unique_ptr<QCoreApplication> application;
    if (withoutWindows)
        application = std::make_unique<QCoreApplication>(argc, argv);
    else
        application = std::make_unique<QApplication>(argc, argv);
    QCoreApplication::setApplicationName(QString::fromLatin1(ApplicationTitle));

    int result = 0;
    if (withoutWindows) {
        zelt::ReadStartSettings(QCoreApplication::applicationFilePath(), arguments);
        result = commandLine.createDatabase ? CreateCellDatabase()
                 : commandLine.plantStatus  ? zelt::RunPlantStatus(zelt::MachineModeItems())
                                            : ExportMachineDataFile(commandLine.machineDataExport);
    } else {
        zelt::InstallNorwegianQtTexts(*application);
        const auto windows = zelt::StartSupervisor(QCoreApplication::applicationFilePath(), arguments, &unattended);
        const auto status = zelt::StartStatusService(windows->Engine(), zelt::MachineModeItems());
        result = application->exec();
    }
    zelt::SetOperator(nullptr);
    zelt::SetAppClock(nullptr);
    return result;
}
