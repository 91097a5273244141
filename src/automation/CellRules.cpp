#include "CellRules.h"

#include "BufferDB.h"
#include "CellSettings.h"
#include "CellStart.h"
#include "CimbusU4.h"
#include "DBUtil.h"
#include "PalettDB.h"
#include "PalettNr.h"
#include "PalettQ.h"
#include "Util.h"
#include "ZeltMag2.h"

#include <QFileInfo>

namespace zelt {

namespace {

constexpr int ToolAnswerTimeoutSeconds = 60;

} // namespace

int BufferPalletToReturn(Query &stations, Query &pallets, const CellStations &cell, const BufferReturnState &state)
{
    if (!state.automatic || !state.palletsSynchronized || !state.machiningWithFreeSystem)
        return 0;
    StationContent mounting;
    if (!ReadShownStation(stations, pallets, cell.mounting, mounting) || mounting.palett != 0)
        return 0;
    StationContent buffer;
    if (!ReadShownStation(stations, pallets, cell.buffer, buffer) || !buffer.found || buffer.palett <= 0)
        return 0;
    const bool partFinished = buffer.fikstur > 0 && buffer.status == PalletFinished;
    return partFinished ? buffer.palett : 0;
}

ToolFetchDecision DecideToolFetch(Query &queue, TDBModule &db, int machine, const CellStations &cell,
                                  const ControlPlaces &control)
{
    const OccupiedResult occupied = OccupiedStations(queue, true);
    auto isFree = [&](bool controlEmpty, int station) {
        return occupied.ok && controlEmpty && !occupied.stations.Contains(station);
    };
    if (!isFree(control.mountingEmpty, cell.mounting))
        return ToolFetchDecision::MountingNotFree;
    if (!isFree(control.bufferEmpty, cell.buffer) && !isFree(control.machineEmpty, cell.machine))
        return ToolFetchDecision::NoRoom;
    if (db.SelectInt(QStringLiteral("Select ToolsOK From Maskiner Where MaskNo = ") + QString::number(machine)) != 0)
        return ToolFetchDecision::AlreadyLoaded;
    return ToolFetchDecision::Fetch;
}

QString ToolFetchText(ToolFetchDecision decision)
{
    switch (decision) {
    case ToolFetchDecision::MountingNotFree: return QStringLiteral("Innlastbuffer ikke ledig, kan ikke laste verktøydata enda");
    case ToolFetchDecision::NoRoom: return QStringLiteral("Ikke plass til flere paletter, kan ikke laste verktøydata enda");
    case ToolFetchDecision::AlreadyLoaded: return QStringLiteral("Verktøydata er lastet, venter på neste lasting");
    case ToolFetchDecision::Fetch: return QStringLiteral("Nedlasting av verktøydata startet");
    }
    return QString();
}

QString RunToolFetchCompletion(TTornellAutoForm &automation, TDBModule &db, Command &command, int machine)
{
    const int state = automation.JobState(TMaskinForm::Job::ToolData);
    QString caption;
    if (state == JobDone) {
        const QString file = automation.ToolDataFile();
        if (IsTestMode() || (!file.isEmpty() && QFileInfo::exists(file))) {
            QString error;
            // An inventory that could not be rebuilt is no loaded tool data: the
            // magazine in the database would not be the machine's.
            if (!IsTestMode() && !RebuildMachineInventory(db, machine, file, error)) {
                caption = QStringLiteral("Verktøylasting feilet, fil: ") + file;
                automation.ReportOperatingMessage(true, caption + QStringLiteral(" (") + error + QLatin1Char(')'));
                automation.SetJobState(TMaskinForm::Job::ToolData, JobInactive);
                return caption;
            }
            const int pallet = automation.MachinePallet();
            if (pallet > 0) {
                const int number = db.SelectInt(QStringLiteral("Select Nummer From Palett Where Palett = ") + QString::number(pallet));
                if (number > 0) {
                    SubtractPalletNeeds(db, machine, pallet, number);
                    automation.ReportOperatingMessage(false, QStringLiteral("Maskinpaletts verktøybehov fratrukket"));
                }
            }
            ExecuteCommand(command, QStringLiteral("Update Maskiner Set ToolsOK = 1 Where MaskNo = ") + QString::number(machine));
            caption = QStringLiteral("Verktøydata lastet");
            automation.ReportOperatingMessage(false, caption);
        } else {
            caption = QStringLiteral("Verktøylasting feilet, fil: ") + file;
        }
        automation.SetJobState(TMaskinForm::Job::ToolData, JobInactive);
    } else if (state == JobFailed) {
        caption = QStringLiteral("Laste verktøydata feil");
        automation.ReportOperatingMessage(true, caption);
        automation.SetJobState(TMaskinForm::Job::ToolData, JobInactive);
    } else if (state == JobWaiting && automation.JobTimedOut(TMaskinForm::Job::ToolData, ToolAnswerTimeoutSeconds)) {
        caption = QStringLiteral("Laste verktøydata timeout");
        automation.ReportOperatingMessage(true, caption);
        automation.SetJobState(TMaskinForm::Job::ToolData, JobInactive);
    }
    return caption;
}

QString MachineRowInsertSql(int machine, const QString &workCenter)
{
    return QStringLiteral("Insert Into Maskiner (MaskNo, WorkCenter, Modus, ToolsOK, SnartFerdig, Status) Values (%1, %2, 0, 0, 0, 2)")
        .arg(QString::number(machine), SqlQuote(workCenter));
}

bool EnsureCellRows(Query &stations, TDBModule &db, const CellSettings &cell, int station)
{
    const QString name = QStringLiteral("M%1: %2").arg(cell.machineText, StationName(station, cell.stationOffset, StationNameUse::CellPicture));
    const bool stationRow = EnsureBuffer(stations, station, cell.machineNumber, name, true);
    // Without a machine number (already reported) there is no machine to record.
    if (cell.machineNumber < 1)
        return stationRow;
    if (db.SelectInt(QStringLiteral("Select MaskNo From Maskiner Where MaskNo = ") + QString::number(cell.machineNumber)) != 0)
        return stationRow;
    return db.Execute(MachineRowInsertSql(cell.machineNumber, cell.workCenter)) && stationRow;
}

} // namespace zelt
