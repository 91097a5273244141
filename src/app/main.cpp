#include "CellSchema.h"
#include "CimbusU4.h"
#include "Clock.h"
#include "Common.h"
#include "DBUtil.h"
#include "Options.h"
#include "PalettNr.h"
#include "RunMode.h"
#include "TempKat.h"
#include "Unattended.h"
#include "Util.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QStringList>

#include <cstdio>
#include <memory>

namespace {

constexpr char ApplicationTitle[] = "Tornell ZELT";

void PrintError(const QString &text)
{
    std::fprintf(stderr, "zelt: %s\n", text.toLocal8Bit().constData());
}

// Creates the cell database tables that are missing; exit code for the command line.
int CreateCellDatabase(zelt::TDBModule &database)
{
    if (!database.ConnectCellDatabase()) {
        PrintError(QStringLiteral("cannot connect to the cell database (settings file %1): %2")
                       .arg(zelt::SettingsFilePath(), database.InternBase.LastError()));
        return 1;
    }
    const QStringList missing = zelt::MissingTables(database.InternBase, zelt::SchemaKind::Cell);
    if (missing.isEmpty()) {
        std::printf("zelt: the cell database already holds every table; nothing changed\n");
        return 0;
    }
    QString error;
    if (!zelt::CreateSchema(database.InternBase, zelt::SchemaKind::Cell, &error)) {
        PrintError(QStringLiteral("creating the cell database failed: ") + error);
        return 1;
    }
    std::printf("zelt: created %d tables of the cell database\n", int(missing.size()));
    return 0;
}

QString StartSummary(const zelt::TDBModule &database)
{
    return QStringLiteral("Innstillinger: %1\nProgrammappe: %2\nTemp: %3\nDatabase: %4")
        .arg(zelt::SettingsFilePath(), zelt::ProgramFolder(), zelt::TempFolder(),
             database.DatabaseAvailable() ? QStringLiteral("tilkoplet") : QStringLiteral("ikke tilkoplet"));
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
    const bool createDatabase = commandLine.createDatabase;
    zelt::SetStartOptions(commandLine.run);
    if (commandLine.run.unattended)
        RunOffscreenWithoutDisplay();
    zelt::ScaledClock scaledClock(commandLine.run.timeScale);
    if (commandLine.run.timeScale != 1.0)
        zelt::SetAppClock(&scaledClock);
    zelt::UnattendedOperator unattended;
    if (commandLine.run.unattended)
        zelt::SetOperator(&unattended);

    std::unique_ptr<QCoreApplication> application;
    if (createDatabase)
        application = std::make_unique<QCoreApplication>(argc, argv);
    else
        application = std::make_unique<QApplication>(argc, argv);
    QCoreApplication::setApplicationName(QString::fromLatin1(ApplicationTitle));

    zelt::InitialiseSettings(QCoreApplication::applicationFilePath(), arguments);
    zelt::ReadPalletNumberSettings();
    zelt::TDBModule database;
    if (createDatabase)
        return CreateCellDatabase(database);

    if (!database.ConnectCellDatabase())
        zelt::ShowMessageBox(QString::fromLatin1(ApplicationTitle),
                             QStringLiteral("Feil med tilkopling til database:\n") + database.InternBase.LastError());

    QMainWindow window;
    window.setWindowTitle(QString::fromLatin1(ApplicationTitle));
    auto *summary = new QLabel(StartSummary(database), &window);
    summary->setMargin(12);
    window.setCentralWidget(summary);
    window.resize(640, 200);
    window.show();
    // The automation form connects to the control when it is shown.
    zelt::TTornellAutoForm maskinForm;
    // Every question answered without a person is part of the communication log.
    QObject::connect(&unattended, &zelt::UnattendedOperator::PromptAnswered, &maskinForm, &zelt::TMaskinForm::AddLogLine);
    maskinForm.show();
    const int result = application->exec();
    zelt::SetOperator(nullptr);
    zelt::SetAppClock(nullptr);
    return result;
}
