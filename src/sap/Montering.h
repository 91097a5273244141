#pragma once
// Montering: the mounting station's rules: fixtures, parts and programs on a pallet.
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace zelt {

class Query;
class TDBModule;
class TRoutingModul;
class TSAPDataModul;
struct FilRetur;

// Machines of the plant that the mounting station treats in their own way.
namespace MountingMachine {
inline constexpr int PlacementRegister = 1468;   // the fixture register shows the placement
inline constexpr int SwitchesLibrary = 5101;     // a transfer uses the library of the chosen work centre
inline constexpr int MarkingA = 5398;            // marking machines: a program for them is confirmed
inline constexpr int MarkingB = 5460;
inline constexpr int ThreeStations = 5519;       // three mounting stations
} // namespace MountingMachine

// The mounting station's settings of section Program.
struct MountingSettings
{
    int machine = 1468;
    QString workCenter;
    QString workCenter2;
    QString markingMachine;
    QString documentPart = QStringLiteral("P11");
    QString extension = QStringLiteral("DNC");
    QString documentPart2 = QStringLiteral("P11");
    QString extension2 = QStringLiteral("DNC");
};

MountingSettings ReadMountingSettings();

// The choices of the document retrieval frame: lines of label;part;extension;work
// centre[/machine];code separated by carriage returns, the barcode and order pages'
// own entries before a line feed, the entries of every page after it.
QString MountingChoiceList(const MountingSettings &settings);

// The name a program loaded straight into the control gets.
QString DirectLoadProgramName(const FilRetur &document);

// The operation data shown with "Delen er nå klar ...".
QString OperationDataText(const FilRetur &document);

// An NC program file as lines, and as a pallet's Fil holds it (CR LF after each line).
struct ProgramFile
{
    QStringList lines;
    QString text;
};
bool ReadProgramFile(const QString &path, ProgramFile &program);

// One entry of the fixture choice: a set-aside fixture in storage, the pallet at the
// station, or "Fikstur ikke montert" (number 0).
struct FixtureChoice
{
    int palett = 0;
    int fikstur = 0;
    int individ = 0;
    QString navn;
};

// The checks and writes of the mounting station, apart from its window: the pallet at
// the station before SAP is asked, the document SAP delivered, the part written onto
// its pallet, the fixture change, the part removed and a program from a file.
class MountingStation
{
public:
    using LoadDirectHook = std::function<void(const QString &name, const QString &program)>;
    using OrderTransferHook = std::function<void(const QString &order, const QString &batch, const QString &material,
                                                 const QString &operation, const QString &serialNo,
                                                 const QString &workCenter, const QString &documentNo,
                                                 const QString &documentVersion, const QString &documentName)>;

    MountingStation(TDBModule &db, TSAPDataModul &sap, TRoutingModul &routing);
    ~MountingStation();

    void SetSettings(const MountingSettings &settings) { m_settings = settings; }
    const MountingSettings &Settings() const { return m_settings; }
    // The mounting station, the fixture station and a third mounting station (0: none).
    void SetStations(int station1, int station2, int station3);
    int Station1() const { return m_station1; }
    // The main window's query over the pallets in stations; a query of its own unless set.
    void SetPalletTable(Query *pallets) { m_pallets = pallets; }
    void SetLoadDirect(LoadDirectHook hook) { m_loadDirect = std::move(hook); }
    void SetOrderTransfer(OrderTransferHook hook) { m_orderTransfer = std::move(hook); }

    // Before SAP is asked: a pallet with a fixture at rest at the station the code
    // names. For the machine that switches libraries, the SAP module works with the
    // chosen work centre's machine until the transfer ends.
    bool CheckStationPallet(const QString &workCenter, const QString &code);
    int StationPallet() const { return m_stationPallet; }

    // The document SAP delivered: loaded straight into the control, or checked and
    // written onto the station pallet. True when the document is accepted.
    bool AcceptDocument(const QString &code, int fileIndex, const FilRetur &document);

    // Gives the SAP module its own machine and folder back after a switch.
    void RestoreSapSettings();

    // The fixture choice for the mounting station, and the entry to show for the pallet there.
    QList<FixtureChoice> FixtureChoices();
    int CurrentFixtureChoice();

    // Mounts the chosen fixture (0: takes the fixture off); true when something changed.
    bool ChangeFixture(int chosen);

    // Before a fixture register row is stored: BufferTil 0 and, for a new row, the
    // lowest free storage number. False when none is free (shown).
    bool PrepareFixtureRecord(Query &row);

    // "Del demontert".
    bool PartRemoved();

    // The pallet at rest at the mounting station; 0 after "Ingen palett på monteringsstasjonen!".
    int ReadyMountingPallet();
    // A program from a file onto the pallet at the mounting station.
    bool LoadProgramFile(int pallet, const QString &path);

    // "Alarmtest".
    void SendTestAlert();

private:
    Query &Pallets();
    int StationOfCode(const QString &code) const;
    int ReadyPallet(int station, int *fixture);
    bool WritePart(const FilRetur &document, const QString &operationData, bool confirmed);
    void LoadDirect(const FilRetur &document);
    bool StoreFixture(int fixture, int individual);
    void RegisterTools(int pallet, const QStringList &program);
    bool Report(const QString &caption, const QString &error);

    TDBModule &m_db;
    TSAPDataModul &m_sap;
    TRoutingModul &m_routing;
    MountingSettings m_settings;
    int m_station1 = 0;
    int m_station2 = 0;
    int m_station3 = 0;
    Query *m_pallets = nullptr;
    std::unique_ptr<Query> m_ownPallets;
    LoadDirectHook m_loadDirect;
    OrderTransferHook m_orderTransfer;
    int m_stationPallet = 0;
    bool m_sapSwitched = false;
};

} // namespace zelt
