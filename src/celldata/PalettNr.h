#pragma once
// PalettNr: the pallet numbers of the cell settings and the station names.
#include <QString>

namespace zelt {

// Display states of a station (1 to 9), in the order the pallet dialog offers them.
enum PalletDisplayStates : int {
    DisplayStationOff = 1,
    DisplayNoPallet = 2,
    DisplayPalletBlocked = 3,
    DisplayPalletEmpty = 4,
    DisplayFixtureOnly = 5,
    DisplayPartReady = 6,
    DisplayMachiningStarted = 7,
    DisplayPartFinished = 8,
    DisplayMachiningAborted = 9,
};

// The pallet number settings of section Program, part of the cell settings.
struct PalletNumberSettings
{
    int palettOfs = 0;
    int palettMin = 1;
    int palettMax = 99;
};

// The pallet numbers of the cell settings in force (CellSettings.h).
const PalletNumberSettings &PalletNumbers();
void SetPalletNumberSettings(const PalletNumberSettings &numbers);

// Database and control pallet numbers differ by PalettOfs.
int ToControlPallet(int databasePallet);
int ToDatabasePallet(int controlPallet);
bool IsValidPallet(bool acceptZero, int controlPallet);

// Where a station's name is shown: storage is "Fiksturlager" in the cell picture and
// "Lager" in lists.
enum class StationNameUse { CellPicture, List };

// The name of a cell database station number, the cell's four stations counted from the
// station offset ([Program] BufferOfs); "Ugylgig lagringspunkt" for any other number.
QString StationName(int station, int bufferOfs, StationNameUse use);

// The display state of a station and the picture and dialog text that show it.
int PalletDisplayState(bool stationActive, bool palletPresent, int fixture, int status);
QString PalletPictureName(int displayState);
QString PalletDisplayText(int displayState);

} // namespace zelt
