/*
 * Holds the mounting station's logic apart from its window, built on the pallet table, the SAP
 * module and the routing module. Settings come from the Program section of the ini file, and
 * MountingChoiceList turns them into the entries the retrieval frame offers, each ending in a
 * code. CheckStationPallet must run before AcceptDocument: it finds the pallet at the station that
 * the code names, remembers it in m_stationPallet and may point the SAP module at another machine,
 * which AcceptDocument's guard undoes on every exit. An accepted document is either handed to the
 * direct-load hooks or written onto the remembered pallet's row, followed by the storage record
 * delete, the SAP status message and the tool registration. The fixture change, part removal,
 * program-from-file and test alert are separate operator actions on the station's pallet at
 * m_station1.
 */
#include "Montering.h"

#include "Clock.h"
#include "Common.h"
#include "Cp1252.h"
#include "Cursor.h"
#include "DBUtil.h"
#include "FileUtil.h"
#include "Operator.h"
#include "PalettDB.h"
#include "Routing.h"
#include "SapModul.h"
#include "ToolScan.h"
#include "Util.h"

#include <QFileInfo>

namespace zelt {

namespace {

// Captions and texts shown to the operator; ProgramSection is also the ini section that every
// setting below is read from.
const QString ProgramSection = QStringLiteral("Program");
const QString StationCaption = QStringLiteral("Monteringsstasjon");
const QString PalletCaption = QStringLiteral("Palett");
const QString NoPalletText = QStringLiteral("Ingen palett på monteringsstasjonen!");
const QString FixtureCaption = QStringLiteral("Bytt fikstur");
const QString RegisterCaption = QStringLiteral("Fiksturregister");

// A program from a file is planned as a short job due soon.
constexpr double FileMachiningDays = 0.1;

// Each key is read from the Program section, with the given default when the key is absent.
QString ReadProgramSetting(const char *key, const QString &defaultValue = QString())
{
    return ReadIniUpper(ProgramSection, QString::fromLatin1(key), defaultValue);
}

// Text that is not an integer counts as 0, so " 12 " gives 12 while "", "P" and "abc" all give 0.
int IntegerOrZero(const QString &text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? value : 0;
}

bool IsMarkingMachine(int machine)
{
    return machine == MountingMachine::MarkingA || machine == MountingMachine::MarkingB;
}

bool HasFixtureStation(int machine)
{
    // Only these machine numbers get the fixture-station entry, with code "F", in
    // MountingChoiceList.
    return machine == 1942 || machine == 5081 || machine == 5101 || machine == 5355;
}

bool HasMarkingEntries(int machine)
{
    // Only these machines get the two marking entries, and only when both marking settings are
    // filled in.
    return machine == 5081 || machine == 5101;
}

QString ChoiceLine(const QString &label, const QString &part, const QString &extension, const QString &workCenter,
                   const QString &code)
{
    // Fields are joined without escaping, so a label or value containing ';' would shift the
    // fields that follow it.
    return QStringList{label, part, extension, workCenter, code}.join(QLatin1Char(';'));
}

// A code that writes the part onto a pallet: "P", "F" or a station number.
bool IsMountingCode(const QString &code)
{
    // An empty code or "0" is not a mounting code, so AcceptDocument loads such a document
    // straight into the control.
    return code == QLatin1String("P") || code == QLatin1String("F") || IntegerOrZero(code) != 0;
}

QString BaseName(const QString &fileName)
{
    // completeBaseName drops only the last suffix: "123456_0020_X.DNC" gives "123456_0020_X".
    return QFileInfo(fileName).completeBaseName();
}

// The order data of the pallet's previous part, which a program from a file does not
// replace: left on the row, SAP would be told of the wrong order.
const char *const PreviousOrderColumns[] = {"Ordre", "Operasjon", "SerieNr", "Material", "Batch",
                                            "DokumentNr", "DokumentVer", "DokumentNavn", "Strekkode"};

} // namespace

MountingSettings ReadMountingSettings()
{
    MountingSettings settings;
    // A missing MaskNo falls back to the placement-register machine, the same default
    // MountingSettings has.
    settings.machine = ReadIniInt(ProgramSection, QStringLiteral("MaskNo"), MountingMachine::PlacementRegister);
    settings.workCenter = ReadProgramSetting("WorkCenter");
    settings.workCenter2 = ReadProgramSetting("WorkCenter2");
    // MaskNo2 wins; MerkMaskNo is read only as its default.
    settings.markingMachine = ReadProgramSetting("MaskNo2", ReadProgramSetting("MerkMaskNo"));
    settings.documentPart = ReadProgramSetting("DocPart", QStringLiteral("P11"));
    settings.extension = ReadProgramSetting("DocExt", QStringLiteral("DNC"));
    // The second document part and extension default to the first ones, so both are the same
    // unless set.
    settings.documentPart2 = ReadProgramSetting("DocPart2", settings.documentPart);
    settings.extension2 = ReadProgramSetting("DocExt2", settings.extension);
    return settings;
}

QString MountingChoiceList(const MountingSettings &s)
{
    const QString machine = QString::number(s.machine);
    // With work centre "WC" and machine 1468 this gives "WC/1468", the work centre and machine
    // form the station entries use.
    const QString workCenter = s.workCenter + QLatin1Char('/') + machine;
    QStringList mounting;
    // The three-station machine gets one entry per station, with codes "1" to "3", which
    // StationOfCode maps to m_station1 to m_station3.
    if (s.machine == MountingMachine::ThreeStations) {
        for (const QString &station : {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")})
            mounting << ChoiceLine(QStringLiteral("Del på monteringsstasjon ") + station
                                       + QStringLiteral(" klar for maskinering"),
                                   s.documentPart, s.extension, workCenter, station);
    } else {
        mounting << ChoiceLine(QStringLiteral("Del på monteringsstasjon klar for maskinering"), s.documentPart,
                               s.extension, workCenter, QStringLiteral("P"));
        // The fixture-station entry carries the bare work centre, without "/machine".
        if (HasFixtureStation(s.machine))
            mounting << ChoiceLine(QStringLiteral("Del på fiksturstasjon klar for maskinering"), s.documentPart,
                                   s.extension, s.workCenter, QStringLiteral("F"));
        // Marking entries use the second work centre with the marking machine, and the second
        // document part and extension.
        if (HasMarkingEntries(s.machine) && !s.workCenter2.isEmpty() && !s.markingMachine.isEmpty()) {
            const QString marking = s.workCenter2 + QLatin1Char('/') + s.markingMachine;
            mounting << ChoiceLine(QStringLiteral("Del på monteringsstasjon klar for merking"), s.documentPart2,
                                   s.extension2, marking, QStringLiteral("P"));
            mounting << ChoiceLine(QStringLiteral("Del på fiksturstasjon klar for merking"), s.documentPart2,
                                   s.extension2, marking, QStringLiteral("F"));
        }
    }
    // The station entries are joined by CR and followed by LF; the direct-load entry comes after
    // that with an empty code, and the whole list ends in CR.
    return mounting.join(QLatin1Char('\r')) + QLatin1Char('\n')
        + ChoiceLine(QStringLiteral("Last ned program direkte til styringen"), s.documentPart, s.extension, workCenter,
                     QString())
        + QLatin1Char('\r');
}

// Files must hold at least one entry; only the first file names the program.
QString DirectLoadProgramName(const FilRetur &document)
{
    const FilReturFile &file = document.Files[0];
    // With material "123456", operation "0020" and version "01", the name is "123456_0020_01".
    if (!document.MaterialID.isEmpty() && !document.OpNo.isEmpty())
        return document.MaterialID + QLatin1Char('_') + document.OpNo + QLatin1Char('_') + file.Version;
    // Library names carry a suffix after material and operation ("123456_0020_X").
    const QString name = BaseName(file.Name);
    // "123456_0020_X" is 13 characters with '_' at index 6, so it is cut to "123456_0020"; shorter
    // names, or names without '_' there, stay whole.
    return name.size() > 11 && name.at(6) == QLatin1Char('_') ? name.left(11) : name;
}

QString OperationDataText(const FilRetur &document)
{
    // Each part begins with CR, so the text can be appended straight to a message.
    QString text = QStringLiteral("\r\rOperasjonsdata:");
    if (!document.ConfirmationID.isEmpty())
        text += QStringLiteral("\rStrekkode: ") + document.ConfirmationID;
    text += QStringLiteral("\rOrdre: ") + document.OrderNo + QStringLiteral("\rOperasjon: ") + document.OpNo
        + QStringLiteral("\rSerienr.: ") + document.SerialNo;
    // MachiningTime is in days, and only times under one day are shown: 0.1 gives 8,640,000 ms,
    // shown as "02:24:00", followed by the latest start date.
    if (document.MachiningTime < 1.0) {
        const QTime duration = QTime(0, 0).addMSecs(qint64(document.MachiningTime * 86400000.0));
        text += QStringLiteral("\rMask.tid: ") + duration.toString(QStringLiteral("HH:mm:ss"))
            + QStringLiteral("\rSeneste start: ") + document.LatestStart.date().toString(QStringLiteral("dd.MM.yyyy"));
    }
    return text;
}

// Returns false only when the file cannot be read, leaving program as it was.
bool ReadProgramFile(const QString &path, ProgramFile &program)
{
    QByteArray bytes;
    if (!ReadFileBytes(path, bytes))
        return false;
    // The bytes are decoded as Windows-1252 before ProgramLines splits them.
    program.lines = ProgramLines(DecodeCp1252(bytes));
    program.text.clear();
    // Every line, the last one included, ends in CR LF: {"G0", "M30"} gives "G0\r\nM30\r\n".
    for (const QString &line : program.lines)
        program.text += line + QStringLiteral("\r\n");
    return true;
}

MountingStation::MountingStation(TDBModule &db, TSAPDataModul &sap, TRoutingModul &routing)
    : m_db(db)
    , m_sap(sap)
    , m_routing(routing)
{
}

MountingStation::~MountingStation() = default;

void MountingStation::SetStations(int station1, int station2, int station3)
{
    m_station1 = station1;
    m_station2 = station2;
    m_station3 = station3;
}

// The main window's query is used when one is set; otherwise a query of this object's own is
// opened on the first call and kept for later calls.
Query &MountingStation::Pallets()
{
    if (m_pallets)
        return *m_pallets;
    // Without this check, every call would open a new query.
    if (!m_ownPallets)
        m_ownPallets = OpenPalletQuery(false, m_db.InternBase);
    return *m_ownPallets;
}

// Always returns false, so callers can write "return Report(...)" or "x || Report(...)" and still
// yield false on failure.
bool MountingStation::Report(const QString &caption, const QString &error)
{
    AskOperator(caption, error, MbOk | MbIconWarning);
    return false;
}

int MountingStation::StationOfCode(const QString &code) const
{
    // For the three-station machine, "1" to "3" pick the matching station; any other code falls
    // through to the general rule.
    if (m_settings.machine == MountingMachine::ThreeStations) {
        const int stations[] = {m_station1, m_station2, m_station3};
        const int number = IntegerOrZero(code);
        if (number >= 1 && number <= 3)
            return stations[number - 1];
    }
    // "F" means the fixture station and every other code means the mounting station, so on the
    // three-station machine "P" gives m_station1.
    return code == QLatin1String("F") ? m_station2 : m_station1;
}

int MountingStation::ReadyPallet(int station, int *fixture)
{
    Query &pallets = Pallets();
    // The query is closed first so that ReadStation reads fresh rows rather than the ones left
    // open by an earlier call.
    pallets.Close();
    StationContent content;
    const bool read = ReadStation(pallets, true, station, content);
    // A row whose BufferTil is not this station is on its way elsewhere and does not count; every
    // failure shows the same no-pallet message and returns 0.
    if (!read || !content.found || content.bufferTil != station || content.palett <= 0) {
        ShowMessageBox(PalletCaption, NoPalletText);
        return 0;
    }
    // fixture may be null for callers that need only the pallet number.
    if (fixture)
        *fixture = content.fikstur;
    return content.palett;
}

bool MountingStation::CheckStationPallet(const QString &workCenter, const QString &code)
{
    // The direct-load entry has no code and needs no pallet.
    if (code.isEmpty())
        return true;
    int fixture = 0;
    // m_stationPallet is remembered here so that WritePart later writes onto this same pallet; it
    // is 0 after a failed check.
    m_stationPallet = ReadyPallet(StationOfCode(code), &fixture);
    if (m_stationPallet == 0)
        return false;
    if (fixture <= 0) {
        ShowMessageBox(PalletCaption, QStringLiteral("Palett på monteringsstasjon mangler fikstur!"));
        return false;
    }
    // Only for this machine, the SAP module takes the chosen work centre's machine and its program
    // library; m_sapSwitched lets RestoreSapSettings know there is something to undo.
    if (m_settings.machine == MountingMachine::SwitchesLibrary) {
        const QString machine = ZeroPad(m_routing.MachineOfWorkCenter(workCenter, MountingMachine::SwitchesLibrary), 4);
        m_sap.SetMachineNumber(machine);
        m_sap.SetFolder(MachineProgramLibrary(machine));
        m_sapSwitched = true;
    }
    return true;
}

void MountingStation::RestoreSapSettings()
{
    // Without a switch there is nothing to undo, and the SAP settings are not read again.
    if (!m_sapSwitched)
        return;
    m_sap.ReadSapSettings();
    m_sapSwitched = false;
}

// Callers should run CheckStationPallet first, because WritePart uses the pallet it remembered.
bool MountingStation::AcceptDocument(const QString &code, int fileIndex, const FilRetur &document)
{
    // Whatever happens below, the switch of the SAP module ends with this transfer.
    struct Restore
    {
        // The guard's destructor runs on every return below, so the SAP module never keeps the
        // switched machine after the transfer.
        MountingStation &station;
        ~Restore() { station.RestoreSapSettings(); }
    } restore{*this};

    const FilReturFile &second = document.Files[1];
    // Only the first file is accepted, and only when a second file has neither a name nor content;
    // otherwise the operator is warned and the transfer stops.
    if (fileIndex != 1 || !second.Name.isEmpty() || !second.Content.isEmpty()) {
        AskOperator(QStringLiteral("Programkontroll"), QStringLiteral("Flere programfiler finnes på operasjonen. Avbryter."),
                    MbOk | MbIconWarning);
        return false;
    }
    // An empty or non-mounting code sends the program straight to the control, without any pallet
    // checks.
    if (!IsMountingCode(code)) {
        LoadDirect(document);
        return true;
    }
    const QString operationData = OperationDataText(document);
    // The document's machine wins when it is a positive number; otherwise the configured machine
    // decides whether this is marking.
    const int machine = IntegerOrZero(document.Machine) > 0 ? IntegerOrZero(document.Machine) : m_settings.machine;
    const bool marking = IsMarkingMachine(machine);
    // For a marking machine the operator confirms first; on Cancel nothing is written, yet the
    // document still counts as accepted.
    if (marking
        && AskOperator(StationCaption, QStringLiteral("Delen er nå klar for merking!") + operationData, MbOkCancel)
               != IdOk)
        return true;
    // marking is passed as "confirmed", so the closing "klar for maskinering" box is skipped after
    // a marking confirmation; WritePart shows its own failures, and its result does not change the
    // return.
    WritePart(document, operationData, marking);
    return true;
}

void MountingStation::LoadDirect(const FilRetur &document)
{
    // The wait cursor lasts until this method returns.
    CursorOverride wait(Qt::WaitCursor);
    const QString name = DirectLoadProgramName(document);
    // Each hook is optional; an unset hook is simply skipped.
    if (m_loadDirect)
        m_loadDirect(name, DecodeCp1252(document.Files[0].Content));
    if (m_orderTransfer)
        m_orderTransfer(document.OrderNo, document.BatchNo, document.MaterialID, document.OpNo, document.SerialNo,
                        document.WorkCenter, document.DocumentNumber, document.DocumentVersion,
                        document.AttachmentName);
}

bool MountingStation::WritePart(const FilRetur &document, const QString &operationData, bool confirmed)
{
    CursorOverride wait(Qt::WaitCursor);
    // The row is looked up by the pallet that CheckStationPallet remembered.
    Query row(m_db.InternBase, QStringLiteral("Select * From Palett Where Palett = ") + QString::number(m_stationPallet));
    // A query error is reported as it stands; a missing row gets the no-pallet message instead.
    if (!row.Open() || row.Eof()) {
        // The cursor is released before each dialog below, so the operator never sees a wait
        // cursor over a question.
        wait.Release();
        if (!row.LastError().isEmpty())
            return Report(StationCaption, row.LastError());
        ShowMessageBox(PalletCaption, NoPalletText);
        return false;
    }
    const int documentMachine = IntegerOrZero(document.Machine);
    const int rowMachine = row.FieldInt(QStringLiteral("MaskNo"));
    // A serial-number check is made only when a marking document meets a row from a non-marking
    // machine in status 3; the operator may then go on anyway.
    if (IsMarkingMachine(documentMachine) && !IsMarkingMachine(rowMachine) && row.FieldInt(QStringLiteral("Status")) == 3
        && row.FieldText(QStringLiteral("SerieNr")) != document.SerialNo) {
        wait.Release();
        const int answer = AskOperator(QStringLiteral("Serienummerkontroll"),
                                       QStringLiteral("Serienummeret på del kjørt i maskin stemmer ikke med "
                                                      "serienummeret som nå skal merkes!\rEr du sikker på at du vil "
                                                      "fortsette med å merke delen?"),
                                       MbYesNo | MbIconQuestion);
        if (answer != IdYes)
            return false;
    }
    // The part goes onto the pallet only with the fixture SAP names for it; the operator
    // is told which one that is and what the pallet has.
    const int palletFixture = row.FieldInt(QStringLiteral("Fikstur"));
    // A FixtureNo of 0 in the document means no fixture requirement.
    if (document.FixtureNo != 0 && document.FixtureNo != palletFixture) {
        wait.Release();
        const QString has = palletFixture > 0 ? QStringLiteral("paletten har fikstur %1").arg(palletFixture)
                                              : QStringLiteral("paletten har ingen fikstur registrert");
        AskOperator(QStringLiteral("Feil fikstur"),
                    QStringLiteral("Ugyldig fikstur for dette materialet!\rOperasjonen krever fikstur %1, %2.\r"
                                   "Bytt fikstur og utfør en ny overføring.")
                        .arg(document.FixtureNo)
                        .arg(has),
                    MbOk | MbIconWarning);
        return false;
    }

    // A machine number given in the document is used directly; otherwise routing maps the work
    // centre to a machine, with the configured machine as the default.
    const int machine = documentMachine >= 1 ? documentMachine
                                             : m_routing.MachineOfWorkCenter(document.WorkCenter, m_settings.machine);
    const QString program = DecodeCp1252(document.Files[0].Content);
    // All fields are set in a single edit and Post, so the row is not left half-written if Post
    // fails.
    row.Edit();
    SetPartFields(row, document);
    row.SetField(QStringLiteral("FilNavn"), BaseName(document.Files[0].Name));
    row.SetField(QStringLiteral("Fil"), program);
    row.SetField(QStringLiteral("SenesteStart"), document.LatestStart);
    row.SetField(QStringLiteral("PlanlagtMaskineringstid"), document.MachiningTime);
    // A non-numeric confirmation ID is stored as 0.
    row.SetField(QStringLiteral("Strekkode"), IntegerOrZero(document.ConfirmationID));
    row.SetField(QStringLiteral("MaskNo"), machine);
    row.SetField(QStringLiteral("Prioritet"), 1);
    // A failed Post stops the method before the storage record, SAP and tools are touched.
    if (!row.Post()) {
        wait.Release();
        return Report(StationCaption, row.LastError());
    }
    // A failed storage-record delete is reported but does not stop the SAP message or the tool
    // registration.
    if (!m_routing.DeleteStorageRecord(0, document.ConfirmationID, document.OrderNo, document.OpNo))
        Report(StationCaption, m_routing.LastError());
    QString responseType;
    QString message;
    m_sap.SendOperationStatus(false, false, QDateTime(), document.OpNo, document.OrderNo, QString::number(machine),
                              document.WorkCenter, responseType, message);
    wait.Release();
    // Any response type other than "S" shows SAP's message under the allocation caption; the part
    // stays written.
    if (responseType != QLatin1String("S"))
        ShowMessageBox(QStringLiteral("SAP - allokere maskin"), message);
    // Tools are registered from the decoded program, split the same way ReadProgramFile splits it.
    RegisterTools(m_stationPallet, ProgramLines(program));
    if (!confirmed)
        ShowMessageBox(StationCaption, QStringLiteral("Delen er nå klar for maskinering!") + operationData);
    return true;
}

void MountingStation::RegisterTools(int pallet, const QStringList &program)
{
    // A failure only shows the command error; callers go on.
    if (!RegisterProgramTools(m_db, program, pallet, 1, 0, m_settings.machine))
        Report(StationCaption, m_db.Command.LastError());
}

// The first entry is always "Fikstur ikke montert" with pallet 0, which ChangeFixture reads as
// taking the fixture off.
QList<FixtureChoice> MountingStation::FixtureChoices()
{
    // Only set-aside fixtures in storage and the pallet at the station itself: mounting
    // another physical pallet's fixture would renumber that pallet away.
    Query query(m_db.InternBase, QStringLiteral("Select Palett, Fikstur, Individ From Palett Where ((BufferNaa = 0 "
                                                "AND Palett >= 100) OR BufferNaa = ")
                                     + QString::number(m_station1)
                                     + QStringLiteral(") AND Fikstur > 0 Order By Fikstur, Individ, Palett"));
    QList<FixtureChoice> choices{{0, 0, 0, QStringLiteral("Fikstur ikke montert")}};
    // On a query error only the "not mounted" entry is returned, after the error is shown.
    if (!query.Open()) {
        Report(FixtureCaption, query.LastError());
        return choices;
    }
    for (; !query.Eof(); query.Next()) {
        FixtureChoice choice;
        choice.palett = query.FieldInt(QStringLiteral("Palett"));
        choice.fikstur = query.FieldInt(QStringLiteral("Fikstur"));
        choice.individ = query.FieldInt(QStringLiteral("Individ"));
        // The name is fixture and individual, so fixture 12, individual 3 gives "12/3".
        choice.navn = QString::number(choice.fikstur) + QLatin1Char('/') + QString::number(choice.individ);
        choices << choice;
    }
    return choices;
}

// Returns the station pallet's number, matching that pallet's entry in FixtureChoices, or 0, the
// "not mounted" entry, when the pallet has no fixture or cannot be read.
int MountingStation::CurrentFixtureChoice()
{
    Query &pallets = Pallets();
    pallets.Close();
    StationContent content;
    ReadStation(pallets, true, m_station1, content);
    return content.found && content.fikstur > 0 ? content.palett : 0;
}

// A fixture number of 0 or less means nothing was mounted, so there is nothing to store and the
// call succeeds.
bool MountingStation::StoreFixture(int fixture, int individual)
{
    if (fixture <= 0)
        return true;
    Query allRows(m_db.InternBase, QStringLiteral("Select Palett From Palett"));
    // NextStorageNumber looks through every pallet number and gives 0 when no number in the
    // storage range is free.
    const int number = NextStorageNumber(allRows);
    if (!allRows.LastError().isEmpty())
        return Report(FixtureCaption, allRows.LastError());
    if (number == 0)
        return Report(FixtureCaption, QStringLiteral("Ingen ledig lagerplass (100-255) for fiksturen som tas av!"));
    // The new row has status 0, BufferNaa 0 and BufferTil 0, so FixtureChoices lists it among the
    // stored fixtures.
    const QString insert = QStringLiteral("Insert Into Palett (Palett, Fikstur, Individ, Status, BufferNaa, BufferTil) "
                                          "Values (")
        + QString::number(number) + QStringLiteral(", ") + QString::number(fixture) + QStringLiteral(", ")
        + QString::number(individual) + QStringLiteral(", 0, 0, 0)");
    return m_db.Execute(insert) || Report(FixtureCaption, m_db.Command.LastError());
}

// BufferTil is always cleared; only a row with no Palett number yet gets a new one.
bool MountingStation::PrepareFixtureRecord(Query &row)
{
    row.SetField(QStringLiteral("BufferTil"), 0);
    if (!row.Field(QStringLiteral("Palett")).isNull())
        return true;
    // A register row is a storage record: a number from the pallets' range would make a
    // phantom pallet of the cell.
    Query allRows(m_db.InternBase, QStringLiteral("Select Palett From Palett"));
    const int number = NextStorageNumber(allRows);
    if (!allRows.LastError().isEmpty())
        return Report(RegisterCaption, allRows.LastError());
    if (number == 0)
        return Report(RegisterCaption, QStringLiteral("Ingen ledig lagerplass (100-255) for fiksturen!"));
    row.SetField(QStringLiteral("Palett"), number);
    return true;
}

// Returns false when nothing changed: no pallet at the station, the chosen entry is the current
// one, or storing the old fixture failed.
bool MountingStation::ChangeFixture(int chosen)
{
    Query &pallets = Pallets();
    pallets.Close();
    StationContent content;
    if (!ReadStation(pallets, true, m_station1, content) || !content.found || content.palett <= 0) {
        AskOperator(QStringLiteral("Mangler palett"), QStringLiteral("Finner ingen palett på monteringsstasjonen"),
                    MbOk | MbIconWarning);
        return false;
    }
    // Choosing the pallet that is already at the station changes nothing.
    if (chosen == content.palett)
        return false;
    // The fixture taken off is stored first; without a place for it nothing changes.
    if (!StoreFixture(content.fikstur, content.individ))
        return false;
    // Choosing 0 clears the fixture together with the order and program of the station's row,
    // since a part cannot stay on a pallet with no fixture.
    if (chosen == 0) {
        return m_db.Execute(QStringLiteral("Update Palett Set Status = 0, Fikstur = null, Individ = null, Ordre = NULL, "
                                           "Fil = NULL Where BufferNaa = ")
                            + QString::number(m_station1))
            || Report(FixtureCaption, m_db.Command.LastError());
    }
    // Any other choice is a storage row or pallet number, which RenumberPallet applies to the
    // pallet at m_station1.
    return RenumberPallet(content.palett, chosen, m_station1)
        || Report(FixtureCaption, m_db.Command.LastError());
}

// Clears the order and program fields of the row at the mounting station, while the fixture stays
// registered.
bool MountingStation::PartRemoved()
{
    return m_db.Execute(QStringLiteral("Update Palett Set Status = 0, Ordre = NULL, Operasjon = NULL, Material = NULL, "
                                       "Fil = NULL Where BufferNaa = ")
                        + QString::number(m_station1))
        || Report(StationCaption, m_db.Command.LastError());
}

int MountingStation::ReadyMountingPallet()
{
    return ReadyPallet(m_station1, nullptr);
}

// The pallet comes from the caller, normally ReadyMountingPallet.
bool MountingStation::LoadProgramFile(int pallet, const QString &path)
{
    CursorOverride wait(Qt::WaitCursor);
    ProgramFile program;
    // Nothing in the table is touched when the file cannot be read.
    if (!ReadProgramFile(path, program)) {
        wait.Release();
        return Report(StationCaption, QStringLiteral("Kan ikke lese filen ") + path);
    }
    Query row(m_db.InternBase, QStringLiteral("Select * From Palett Where Palett = ") + QString::number(pallet));
    // When no row has this number, nothing is written and no error is raised; the tools are still
    // registered.
    if (row.Open() && !row.Eof()) {
        row.Edit();
        row.SetField(QStringLiteral("FilNavn"), BaseName(path));
        row.SetField(QStringLiteral("Fil"), program.text);
        // 0.1 day is 8,640 s, so the latest start is 2 h 24 min from the application clock's now.
        row.SetField(QStringLiteral("SenesteStart"), AppClock().Now().addSecs(qint64(FileMachiningDays * 86400)));
        row.SetField(QStringLiteral("Maskineringstid"), FileMachiningDays);
        row.SetField(QStringLiteral("Status"), 1);
        // Each column in PreviousOrderColumns is set to null, so no order data from the pallet's
        // earlier part stays with the new program.
        for (const char *column : PreviousOrderColumns)
            row.SetField(QString::fromLatin1(column), QVariant());
        row.Post();
    }
    // Errors from Open, Edit or Post all end up in LastError, which is checked once here.
    if (!row.LastError().isEmpty()) {
        wait.Release();
        return Report(StationCaption, row.LastError());
    }
    RegisterTools(pallet, program.lines);
    return true;
}

void MountingStation::SendTestAlert()
{
    QString responseType;
    QString message;
    // With machine 1468 the alert text is "M1468 - Dette er en test".
    m_sap.SendAlert(QStringLiteral("M") + QString::number(m_settings.machine) + QStringLiteral(" - Dette er en test"),
                    responseType, message);
    // SAP's bare answer ("S", "SUCCESS") says nothing to the operator; the box says in
    // words whether the test alarm went out, with SAP's own text beside it.
    const bool sent = responseType == QLatin1String("S");
    QString text = sent ? QStringLiteral("Testalarmen er sendt til SAP.")
                        : QStringLiteral("Testalarmen ble ikke sendt.");
    if (!message.isEmpty())
        text += QStringLiteral("\rSvar fra SAP: ") + message;
    AskOperator(QStringLiteral("Alarmtest"), text, MbOk | (sent ? MbIconInformation : MbIconError));
}

} // namespace zelt
