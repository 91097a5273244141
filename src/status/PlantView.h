#pragma once

#include <QStringList>

namespace zelt {

// `zelt SETTINGS --plant-status`: serves the plant view of the cell database the settings
// name, on [Status] Port and Adresse (with its token and TLS), until the process is
// stopped. It has no cell connection of its own: every tile is read from the database.
// stopCauses is the operator's mode list, whose positions are the stop codes of
// [OEE] PlanlagteStans. Exit code.
int RunPlantStatus(const QStringList &stopCauses);

} // namespace zelt
