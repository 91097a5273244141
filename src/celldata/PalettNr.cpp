/*
 * Converts pallet numbers between the database and the control by the offset in the cell settings,
 * checks a control number against the configured range, and turns station numbers and station
 * states into the names, pictures and dialog texts shown to the user. PalletDisplayState reduces a
 * station's activity, pallet presence, fixture and status to one display state, which
 * PalletPictureName and PalletDisplayText then look up in a table indexed by that state.
 * SetPalletNumberSettings copies the whole cell settings, replaces only the pallet numbers and
 * writes them back.
 */
#include "PalettNr.h"

#include "CellSettings.h"

#include <iterator>

namespace zelt {

namespace {

struct DisplayStateNames
{
    const char *picture;
    const char *text;
};

// Indexed by display state; state 1 doubles as the picture of anything unknown.
constexpr DisplayStateNames StateNames[] = {
    {"BStopp", "Deaktivert"},
    {"BStopp", "Deaktivert"},
    {"Buffer", "Ingen palett"},
    {"PStopp", "Palett sperret"},
    {"PTom", "Palett uten fikstur"},
    {"PFikstur", "Palett med bare fikstur"},
    {"PKlar", "Del klar for maskinering"},
    {"PStartet", "Maskinering påbegynt"},
    {"PFerdig", "Del ferdig maskinert"},
    {"PAvbrutt", "Maskinering avbrutt"},
};

bool IsKnownState(int displayState)
{
    // Known states are 1 to 9, the same range the table below covers from index 1.
    return displayState >= DisplayStationOff && displayState <= DisplayMachiningAborted;
}

} // namespace

const PalletNumberSettings &PalletNumbers()
{
    return CurrentCellSettings().palletNumbers;
}

void SetPalletNumberSettings(const PalletNumberSettings &numbers)
{
    CellSettings settings = CurrentCellSettings();
    settings.palletNumbers = numbers;
    SetCellSettings(settings);
}

int ToControlPallet(int databasePallet)
{
    const int offset = PalletNumbers().palettOfs;
    // With an offset of 100, database pallet 105 gives control pallet 5; a database number at or
    // below the offset, such as 0 or 100, comes back unchanged.
    return offset < databasePallet ? databasePallet - offset : databasePallet;
}

int ToDatabasePallet(int controlPallet)
{
    // With an offset of 100, control pallet 5 gives 105; zero and negative numbers pass through
    // unchanged.
    return controlPallet > 0 ? controlPallet + PalletNumbers().palettOfs : controlPallet;
}

bool IsValidPallet(bool acceptZero, int controlPallet)
{
    if (controlPallet == 0)
        return acceptZero;
    const PalletNumberSettings &numbers = PalletNumbers();
    return numbers.palettMin <= controlPallet && controlPallet <= numbers.palettMax;
}

QString StationName(int station, int bufferOfs, StationNameUse use)
{
    static const char *const CellStations[] = {"Maskinspindel", "Monteringsstasjon", "Buffer", "Palettveksler"};
    if (station == 0)
        return use == StationNameUse::CellPicture ? QStringLiteral("Fiksturlager") : QStringLiteral("Lager");
    // With bufferOfs 10, station 11 is the spindle and 14 the pallet changer; 15, or 10 and below
    // (except 0), fall outside the table.
    const int index = station - bufferOfs - 1;
    if (index >= 0 && index < int(std::size(CellStations)))
        return QString::fromLatin1(CellStations[index]);
    return QStringLiteral("Ugylgig lagringspunkt");
}

int PalletDisplayState(bool stationActive, bool palletPresent, int fixture, int status)
{
    if (!stationActive)
        return DisplayStationOff;
    if (!palletPresent)
        return DisplayNoPallet;
    // With a fixture, part statuses 0 to 4 map onto display states 5 (fixture only) to 9
    // (aborted).
    if (fixture > 0)
        return status + 5;
    if (status < 0)
        return DisplayPalletBlocked;
    return DisplayPalletEmpty;
}

QString PalletPictureName(int displayState)
{
    // An unknown state still gets a picture: that of state 1.
    return QString::fromLatin1(StateNames[IsKnownState(displayState) ? displayState : DisplayStationOff].picture);
}

QString PalletDisplayText(int displayState)
{
    // An unknown state gets an empty text rather than a fallback.
    return IsKnownState(displayState) ? QString::fromUtf8(StateNames[displayState].text) : QString();
}

} // namespace zelt
