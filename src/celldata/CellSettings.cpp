/*
 * Holds the cell settings in force in one file-level value that starts with the CellSettings
 * defaults. ReadCellSettings replaces it with a fresh read of the settings file, SetCellSettings
 * replaces it with a given value, and CurrentCellSettings returns a reference to it.
 * ReadCellSettingsFile starts from the defaults and passes each one to the ini readers as the
 * fallback for an absent key.
 */
#include "CellSettings.h"

#include "Util.h"

namespace zelt {

namespace {

const QString ProgramSection = QStringLiteral("Program");
const QString PalletSection = QStringLiteral("Palett");

// CurrentCellSettings returns a reference to this value, so a later read or set changes what that
// reference shows.
CellSettings current;

// A minute count of 0 or less keeps the default.
int ReadMinutes(const QString &key, int defaultMinutes)
{
    const int minutes = ReadIniInt(ProgramSection, key, defaultMinutes);
    return minutes > 0 ? minutes : defaultMinutes;
}

QString PalletProgramPath(const QString &key, const QString &defaultName)
{
    // Path and name are both read in upper case and joined as they stand; with neither key set,
    // PalettInnProgram gives \WKS.DIR\PALETT.WPD\PALETTINN.MPF.
    return ReadIniUpper(PalletSection, QStringLiteral("PalettTransportPath"), QStringLiteral("\\wks.dir\\palett.wpd\\"))
           + ReadIniUpper(PalletSection, key, defaultName);
}

} // namespace

CellStations StationsOf(int bufferOfs)
{
    // Example: BufferOfs 10 gives machine 11, mounting 12, buffer 13 and changer 14.
    return CellStations{bufferOfs + 1, bufferOfs + 2, bufferOfs + 3, bufferOfs + 4};
}

CellSettings ReadCellSettingsFile()
{
    CellSettings settings;
    // MaskNo is read twice: as a number for machineNumber, 0 when absent, and as upper-case text
    // for machineText, empty when absent.
    settings.machineNumber = ReadIniInt(ProgramSection, QStringLiteral("MaskNo"), 0);
    settings.machineText = ReadIniUpper(ProgramSection, QStringLiteral("MaskNo"), QString());
    settings.workCenter = ReadIniUpper(ProgramSection, QStringLiteral("WorkCenter"), settings.workCenter);
    // WorkCenter is also read twice: in upper case for workCenter and as written for
    // sapWorkCenter, each with its own default.
    settings.sapWorkCenter = ReadIniString(ProgramSection, QStringLiteral("WorkCenter"), settings.sapWorkCenter);
    settings.stationOffset = ReadIniInt(ProgramSection, QStringLiteral("BufferOfs"), 0);
    settings.palletNumbers.palettOfs = ReadIniInt(ProgramSection, QStringLiteral("PalettOfs"), 0);
    settings.palletNumbers.palettMin = ReadIniInt(ProgramSection, QStringLiteral("PalettMin"), 1);
    settings.palletNumbers.palettMax = ReadIniInt(ProgramSection, QStringLiteral("PalettMax"), 99);
    settings.palletInProgram = PalletProgramPath(QStringLiteral("PalettInnProgram"), QStringLiteral("PalettInn.mpf"));
    settings.palletOutProgram = PalletProgramPath(QStringLiteral("PalettUtProgram"), QStringLiteral("PalettUt.mpf"));
    settings.chipCheck = ReadIniInt(ProgramSection, QStringLiteral("BalluffSjekk"), 0);
    settings.contactCheck = ReadIniBool(QStringLiteral("Cimbus"), QStringLiteral("KontaktSjekk"), false);
    settings.fetchLatestProgram = ReadIniBool(ProgramSection, QStringLiteral("LastNedSisteVersjonFraSap"), false);
    settings.latestProgramDocPart = ReadIniUpper(ProgramSection, QStringLiteral("DocPart"), settings.latestProgramDocPart);
    settings.latestProgramDocExt = ReadIniUpper(ProgramSection, QStringLiteral("DocExt"), settings.latestProgramDocExt);
    // Example: VentAlarmMinutter=0 or a negative value keeps the default of 15 minutes.
    settings.waitAlarm.afterMinutes = ReadMinutes(QStringLiteral("VentAlarmMinutter"), settings.waitAlarm.afterMinutes);
    settings.waitAlarm.repeatMinutes =
        ReadMinutes(QStringLiteral("VentAlarmGjentaMinutter"), settings.waitAlarm.repeatMinutes);
    // Any value other than 0 turns event-driven stepping on, and an absent key counts as 1.
    settings.eventDriven = ReadIniInt(ProgramSection, QStringLiteral("Hendelsesstyrt"), 1) != 0;
    return settings;
}

const CellSettings &CurrentCellSettings()
{
    return current;
}

void SetCellSettings(const CellSettings &settings)
{
    current = settings;
}

void ReadCellSettings()
{
    current = ReadCellSettingsFile();
}

} // namespace zelt
