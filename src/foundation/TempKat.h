#pragma once
// TempKat: the temporary folder of this machine.
#include <QString>

namespace zelt {

// Resolves the temporary folder from [Program] Temp and the machine identity; creates
// the machine's own folder below the default one. Called once at start-up.
QString ResolveTempFolder();

// The temporary folder global, always ending in a separator.
QString TempFolder();
void SetTempFolder(const QString &folder);

} // namespace zelt
