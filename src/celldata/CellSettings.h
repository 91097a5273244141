#pragma once
// CellSettings: the cell settings value: machine, work centre, stations, pallet numbers and programs, wait alarm, stepping, read at start-up and when the settings window saves.
#include "PalettNr.h"

#include <QString>

namespace zelt {

// The cell database's numbers of the cell's four places: the station offset
// ([Program] BufferOfs) plus 1 to 4.
struct CellStations
{
    int machine = 1;
    int mounting = 2;
    int buffer = 3;
    int changer = 4;

    // A place by its index 1 (machine) to 4 (changer), as the cell picture tags them.
    int Station(int tag) const { return machine - 1 + tag; }
};
CellStations StationsOf(int bufferOfs);

// [Program] VentAlarmMinutter and VentAlarmGjentaMinutter: how long a cell in automatic
// running may stand still before the operators are alarmed, and how often the alarm is
// repeated while it still stands.
struct WaitAlarmSettings
{
    int afterMinutes = 15;
    int repeatMinutes = 60;
};

// What the supervisor knows of its cell from the settings file. It is read once at
// start-up and again when the settings window saves, so that nothing reads these keys
// on a telegram or a tick.
struct CellSettings
{
    // [Program] MaskNo: the number of the machine, and the text as written (upper case)
    // for captions and names.
    int machineNumber = 0;
    QString machineText;
    // [Program] WorkCenter, upper case with "232501" when absent: the work centre of the
    // machine's row in Maskiner.
    QString workCenter = QStringLiteral("232501");
    // [Program] WorkCenter as written with "010329" when absent: the work centre sent in
    // order data and to SAP.
    QString sapWorkCenter = QStringLiteral("010329");
    // [Program] BufferOfs.
    int stationOffset = 0;
    // [Program] PalettOfs, PalettMin and PalettMax.
    PalletNumberSettings palletNumbers;
    // The control paths of the programs that carry a pallet into and out of the spindle,
    // upper case: [Palett] PalettTransportPath followed by PalettInnProgram or
    // PalettUtProgram.
    QString palletInProgram = QStringLiteral("\\WKS.DIR\\PALETT.WPD\\PALETTINN.MPF");
    QString palletOutProgram = QStringLiteral("\\WKS.DIR\\PALETT.WPD\\PALETTUT.MPF");
    // [Program] BalluffSjekk: above 0 a fixture chip that disagrees with the database
    // stops automatic running; from 2 the start-up compares the chips too.
    int chipCheck = 0;
    // [Cimbus] KontaktSjekk: the contact watchdog runs.
    bool contactCheck = false;
    // [Program] LastNedSisteVersjonFraSap with DocPart ("XP1") and DocExt ("DNC"): the
    // latest program version is fetched from SAP before a pallet starts.
    bool fetchLatestProgram = false;
    QString latestProgramDocPart = QStringLiteral("XP1");
    QString latestProgramDocExt = QStringLiteral("DNC");
    // A setting of 0 or less would alarm on every tick; the default stands for it.
    WaitAlarmSettings waitAlarm;
    // [Program] Hendelsesstyrt, on unless 0: the sequencer steps on the events it waits
    // for, not on its ticks alone.
    bool eventDriven = true;

    CellStations Stations() const { return StationsOf(stationOffset); }
    // A place of the cell by its index 1 (the spindle) to 4 (the changer).
    int Station(int tag) const { return stationOffset + tag; }
};

// Reads the cell settings from the active settings file.
CellSettings ReadCellSettingsFile();

// The cell settings in force: the defaults until the start-up reads them.
const CellSettings &CurrentCellSettings();
void SetCellSettings(const CellSettings &settings);
// Reads the settings file into the settings in force.
void ReadCellSettings();

} // namespace zelt
