/*
 * Turns a CellStatus snapshot and its stations into the JSON objects the API returns, adding
 * display texts beside the raw numbers. ToJson(CellStatus) builds the station array with
 * ToJson(StationStatus) and maps mode and machine state through ModeText and MachinePictureText.
 * Unknown optional facts, invalid times and an empty problem become JSON null rather than zero or
 * an empty string, so a client can tell an unknown value from a real one.
 */
#include "CellStatus.h"

#include "PalettNr.h"
#include "OperatingMode.h"

#include <QJsonArray>
#include <QJsonObject>

namespace zelt {

QString ModeText(int mode)
{
    const QStringList &texts = SupervisorModeTexts();
    // Any mode outside the text list, negative ones included, gives an empty text instead of an
    // index error; with four texts, mode 5 gives "".
    return mode >= 0 && mode < texts.size() ? texts.at(mode) : QString();
}

QString MachinePictureText(int machineState)
{
    // The cases follow the machineState values listed in CellStatus; any other value gives an
    // empty text.
    switch (machineState) {
    case 0: return QStringLiteral("Maskinerer");
    case 1: return QStringLiteral("Feil eller blokkert");
    case 2: return QStringLiteral("Trenger operatør");
    case -1: return QStringLiteral("Supervisor stoppet");
    default: return QString();
    }
}

QJsonValue JsonTime(const QDateTime &time)
{
    // A time that was never set is invalid and is written as null, not as an empty string.
    return time.isValid() ? QJsonValue(time.toString(Qt::ISODate)) : QJsonValue();
}

QJsonObject ToJson(const StationStatus &station)
{
    // stateText and picture are both derived from displayState, so they always agree with "state".
    return {
        {"tag", station.tag},
        {"station", station.station},
        {"name", station.name},
        {"active", station.active},
        {"pallet", station.pallet},
        {"fixture", station.fixture},
        {"palletStatus", station.palletStatus},
        {"aborted", station.aborted},
        {"state", station.displayState},
        {"stateText", PalletDisplayText(station.displayState)},
        {"picture", PalletPictureName(station.displayState)},
        {"order", station.order},
        {"operation", station.operation},
        {"material", station.material},
        {"serial", station.serial},
    };
}

QJsonObject ToJson(const CellStatus &status)
{
    QJsonArray stations;
    // Stations keep the reader's order, which is their tag order.
    for (const StationStatus &station : status.stations)
        stations.append(ToJson(station));
    // "step" and "link" are null when the source cannot know them, such as a status read from the
    // database alone, so unknown never reads as step 0 or as disconnected; the link is written as
    // a text, not a boolean.
    return {
        {"machine", status.machine},
        {"name", status.name},
        {"workCenter", status.workCenter},
        {"mode", status.mode},
        {"modeText", ModeText(status.mode)},
        {"machineState", status.machineState},
        {"machineStateText", MachinePictureText(status.machineState)},
        {"step", status.step ? QJsonValue(*status.step) : QJsonValue()},
        {"waitingFor", status.waitingFor},
        {"warnings", QJsonArray::fromStringList(status.warnings)},
        {"stations", stations},
        {"program", status.program},
        {"programSince", JsonTime(status.programSince)},
        {"lastStop", QJsonObject{{"time", JsonTime(status.lastStopTime)}, {"cause", status.lastStopCause}}},
        {"link", status.linkConnected ? QJsonValue(*status.linkConnected ? "tilkoblet" : "frakoblet") : QJsonValue()},
        {"updated", JsonTime(status.updated)},
        {"problem", status.problem.isEmpty() ? QJsonValue() : QJsonValue(status.problem)},
    };
}

} // namespace zelt
