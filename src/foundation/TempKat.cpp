/*
 * Picks the temporary folder from the settings. When the setting is the default folder, it adds a
 * per-machine subfolder and creates it. The choice is kept in a file-level global that TempFolder
 * reads and SetTempFolder replaces.
 */
#include "TempKat.h"

#include "Platform.h"
#include "Util.h"

#include <QDir>

namespace zelt {

namespace {

QString tempFolder;

// The machine identity that names the machine's own folder below the default one:
// [Cimbus] MachineID, else [Program] MaskNo, without a leading "M".
QString MachineFolderName()
{
    QString identity = ReadIniUpper(QStringLiteral("Cimbus"), QStringLiteral("MachineID"), QString());
    if (identity.isEmpty())
        identity = ReadIniUpper(QStringLiteral("Program"), QStringLiteral("MaskNo"), QString());
    // A leading M is dropped, so the identity M12 names the folder 12.
    if (identity.startsWith('M'))
        identity.remove(0, 1);
    return identity;
}

} // namespace

QString ResolveTempFolder()
{
    const QString defaultFolder = NativeDefaultPath(QStringLiteral("C:\\Brya\\Temp\\"));
    const QString standardFolder = PlatformPathCase(defaultFolder);
    QString folder = ReadIniPath(QStringLiteral("Program"), QStringLiteral("Temp"), defaultFolder);
    // Only the default folder gets a machine subfolder; a folder set explicitly is used as
    // written.
    if (folder == standardFolder) {
        const QString machine = MachineFolderName();
        if (!machine.isEmpty()) {
            folder = WithTrailingSeparator(folder) + machine;
            QDir().mkpath(folder);
        }
    }
    folder = WithTrailingSeparator(folder);
    // A missing or too-short folder falls back to the system temporary folder, so callers always
    // get a usable path.
    if (folder.size() < 2 || !QDir(folder).exists())
        return SystemTempFolder();
    return folder;
}

QString TempFolder()
{
    return tempFolder.isEmpty() ? SystemTempFolder() : tempFolder;
}

void SetTempFolder(const QString &folder)
{
    tempFolder = folder;
}

} // namespace zelt
