/*
 * Runs the plant view as a process of its own: it reads the settings, connects to the cell
 * database, starts a StatusServer in plant mode whose queries read that database, then stays in
 * the event loop. The exit code is 2 without a status port, 1 when the database or the server
 * cannot start, and otherwise whatever the event loop returns.
 */
#include "PlantView.h"

#include "DBUtil.h"
#include "OeeSettings.h"
#include "StatusQueries.h"
#include "StatusServer.h"
#include "StatusSettings.h"

#include <QCoreApplication>

#include <cstdio>

namespace zelt {

int RunPlantStatus(const QStringList &stopCauses)
{
    const StatusSettings settings = ReadStatusSettings();
    if (!settings.Enabled()) {
        std::fprintf(stderr, "zelt: --plant-status needs [Status] Port in the settings file\n");
        return 2;
    }
    TDBModule database;
    if (!database.ConnectCellDatabase()) {
        std::fprintf(stderr, "zelt: cannot connect to the cell database: %s\n",
                     database.InternBase.LastError().toLocal8Bit().constData());
        return 1;
    }
    StatusServer server;
    server.SetPlantView(true);
    server.SetQueries(std::make_unique<StatusQueries>(database.InternBase, 0, ReadOeeSettings(stopCauses)));
    QString errorText;
    if (!server.Start(settings, errorText)) {
        std::fprintf(stderr, "zelt: the plant view cannot start: %s\n", errorText.toLocal8Bit().constData());
        return 1;
    }
    // Flushed so the line shows at once even when stdout is a pipe, before exec blocks.
    std::printf("zelt: plant view on %s port %d\n", settings.address.toString().toLocal8Bit().constData(), int(server.Port()));
    std::fflush(stdout);
    return QCoreApplication::exec();
}

} // namespace zelt
