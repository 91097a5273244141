/*
 * Sets up a supervisor for tests in a temporary directory. It holds a test database, which gets
 * the cell schema when tables are missing, a control simulator when a scripted state is given, and
 * an ini file pointing the supervisor at both. Start and StartHeadless read that ini and create
 * the windows or the headless cell. Show also runs the main window's show while the fake clock
 * takes longer real slices. Run, Int and Text reach the database through a separate check
 * connection, and the destructor closes the windows and resets the global settings.
 */
#include "CellTestbed.h"

#include "CellEngine.h"
#include "CellSchema.h"
#include "CellSettings.h"
#include "Database.h"
#include "HeadlessCell.h"
#include "IniFile.h"
#include "Oppstart.h"
#include "TestDatabase.h"
#include "TornellU.h"
#include "Util.h"

#include <QTcpServer>

#include <gtest/gtest.h>

namespace zelt::test {

namespace {

// A loopback port nobody listens on, for a supervisor without a control.
int ClosedPort()
{
    // Listening on port 0 picks a free loopback port. The server closes when it goes out of scope,
    // so the returned port has no listener.
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

} // namespace

CellTestbed::CellTestbed(SqlEngine engine, const Options &options) : m_options(options)
{
    // The clock's real slice stays at 10 ms, except while the start-up or show waits for the
    // simulator.
    m_clock.SetRealSliceMs(10);
    // A connection string given in the options is used as is and never reset. Otherwise a database
    // in the temporary directory is created fresh for the engine.
    m_connectionString = options.connectionString.isEmpty() ? TestConnectionString(engine, m_dir.path()) : options.connectionString;
    if (options.connectionString.isEmpty())
        ResetTestDatabase(engine, m_connectionString);
    m_check = std::make_unique<Connection>();
    EXPECT_TRUE(m_check->Open(m_connectionString)) << m_check->LastError().toStdString();
    QString error;
    // The schema is created only when tables are missing, so a given database keeps its existing
    // tables.
    if (!MissingTables(*m_check, SchemaKind::Cell).isEmpty()) {
        EXPECT_TRUE(CreateSchema(*m_check, SchemaKind::Cell, &error)) << error.toStdString();
    }
    // Without a simulator state the supervisor is pointed at a closed port.
    if (options.simState.isEmpty())
        m_port = ClosedPort();
    else
        StartSimulator();
    // Settings are written last because they contain the port and the connection string set above.
    WriteSettings();
}

CellTestbed::~CellTestbed()
{
    // The windows are closed first, then the headless cell is dropped and the simulator stopped.
    if (m_windows)
        Stop();
    m_headless.reset();
    m_sim.Stop();
    // Resets the global settings path, cell settings and test mode, so a later test starts without
    // this bed's values.
    SetSettingsFilePath(QString());
    SetCellSettings(CellSettings{});
    SetTestMode(false);
}

QString CellTestbed::SettingsFile() const
{
    return m_dir.filePath(QStringLiteral("Brya.ini"));
}

void CellTestbed::StartSimulator()
{
    QString error;
    ASSERT_TRUE(m_sim.Start(QStringLiteral(CNCSIM_PATH), m_dir.path(), m_options.simState.toUtf8(), error))
        << error.toStdString();
    m_port = m_sim.Port();
}

void CellTestbed::WriteSettings()
{
    IniFile settings;
    // The same temp folder, with a trailing slash, serves as both Program/Temp and
    // Cimbus/TempKatalog.
    const QString temp = m_dir.filePath(QStringLiteral("temp")) + QLatin1Char('/');
    QDir().mkpath(temp);
    const QList<std::array<QString, 3>> values = {
        {"Program", "MaskNo", QString::number(m_options.machine)},
        {"Program", "WorkCenter", "232501"},
        {"Program", "BufferOfs", QString::number(m_options.stationOffset)},
        {"Program", "TestModus", m_options.testMode ? "True" : "False"},
        {"Program", "Logging", "False"},
        {"Program", "BalluffSjekk", QString::number(m_options.balluffLevel)},
        {"Program", "Temp", temp},
        {"Program", "ExeKatalog", QStringLiteral(ZELT_ASSETS_DIR) + QLatin1Char('/')},
        {"Cimbus", "HostID", "ZELT1"},
        {"Cimbus", "MachineID", "M5266"},
        {"Cimbus", "MachineIP", "127.0.0.1"},
        {"Cimbus", "MachinePort", QString::number(m_port)},
        {"Cimbus", "TempKatalog", temp},
        {"Cimbus", "CimbusKatalog", "\\MPF.DIR\\"},
        {"ADO", "Kilde", "CONNECTIONBUILDER"},
        {"ADO", "DataBase", m_connectionString},
    };
    // Each entry holds a section, a key and a value, in that order.
    for (const auto &value : values)
        settings.SetValue(value[0], value[1], value[2]);
    ASSERT_TRUE(settings.Save(SettingsFile()));
}

void CellTestbed::SetSetting(const QString &section, const QString &key, const QString &value)
{
    IniFile settings;
    // The file is loaded first so the other keys are kept when one is changed.
    ASSERT_TRUE(settings.Load(SettingsFile()));
    settings.SetValue(section, key, value);
    ASSERT_TRUE(settings.Save(SettingsFile()));
    // As the settings window's save does, a running supervisor reads its settings again.
    if (m_windows)
        m_windows->Engine().ReadSettings();
}

CellWindows &CellTestbed::Start()
{
    ReadStartSettings(QStringLiteral(ZELT_PROGRAM_PATH), {SettingsFile()});
    m_windows = std::make_unique<CellWindows>();
    return *m_windows;
}

HeadlessCell &CellTestbed::StartHeadless(bool automatic)
{
    ReadStartSettings(QStringLiteral(ZELT_PROGRAM_PATH), {SettingsFile()});
    m_headless = std::make_unique<HeadlessCell>();
    // Answers of the simulator must be able to arrive while the start-up waits.
    m_clock.SetRealSliceMs(50);
    m_headless->Start(automatic);
    m_clock.SetRealSliceMs(10);
    return *m_headless;
}

CellWindows &CellTestbed::Show()
{
    if (!m_windows)
        Start();
    // Answers of the simulator must be able to arrive while the show handler waits.
    m_clock.SetRealSliceMs(50);
    m_windows->ShowMainWindow();
    m_clock.SetRealSliceMs(10);
    return *m_windows;
}

void CellTestbed::Stop()
{
    if (!m_windows)
        return;
    // Queues Yes for the close question so the main window really closes before the windows are
    // destroyed.
    m_operator.QueueButton(IdYes);
    m_windows->Main().close();
    m_windows.reset();
}

void CellTestbed::Run(const QString &sql)
{
    ASSERT_TRUE(m_check->Exec(sql)) << sql.toStdString() << ": " << m_check->LastError().toStdString();
}

int CellTestbed::Int(const QString &sql)
{
    Query query(*m_check, sql);
    EXPECT_TRUE(query.Open()) << sql.toStdString() << ": " << query.LastError().toStdString();
    // An empty result reads as 0. The value goes through double and is truncated, so a text value
    // of 12 gives 12.
    return query.Eof() ? 0 : int(query.FieldAt(0).toDouble());
}

QString CellTestbed::Text(const QString &sql)
{
    Query query(*m_check, sql);
    EXPECT_TRUE(query.Open()) << sql.toStdString() << ": " << query.LastError().toStdString();
    return query.Eof() ? QString() : query.FieldAt(0).toString();
}

void CellTestbed::AddCellRows()
{
    // Adds one active Buffer row, with status 0, for each of the four station tags, named
    // "M<machine>: <name>". A Maskiner row with Modus 0 and Status 2 follows.
    static const char *const names[] = {"Maskinspindel", "Monteringsstasjon", "Buffer", "Palettveksler"};
    for (int tag = 1; tag <= 4; ++tag) {
        Run(QStringLiteral("Insert Into Buffer (Buffer, Navn, MaskNo, Aktiv, Status) Values (%1, 'M%2: %3', %2, 1, 0)")
                .arg(Station(tag))
                .arg(m_options.machine)
                .arg(QString::fromLatin1(names[tag - 1])));
    }
    Run(QStringLiteral("Insert Into Maskiner (MaskNo, WorkCenter, Modus, ToolsOK, SnartFerdig, Status) Values (%1, 232501, 0, 0, 0, 2)")
            .arg(m_options.machine));
}

std::unique_ptr<CellTestbed> StartUpTestbed(SqlEngine engine, const QString &places, int balluffLevel)
{
    // This shared control script comes first, and the places lines passed by each test are
    // appended after it.
    static const QString control = QStringLiteral(
        "machine M5266\n"
        "fault drop C_SYNCH_M\n"
        "transport-ms 200\n"
        "cycle-ms 300\n"
        "folder \\MPF.DIR\n"
        "file \\WKS.DIR\\PALETT.WPD\\PALETTINN.MPF = ; pallet in\\nM30\\n\n"
        "file \\WKS.DIR\\PALETT.WPD\\PALETTUT.MPF = ; pallet out\\nM30\\n\n");
    CellTestbed::Options options;
    options.simState = control + places;
    options.balluffLevel = balluffLevel;
    auto bed = std::make_unique<CellTestbed>(engine, options);
    // The cell rows are added at once, so the Buffer and Maskiner rows exist before a test inserts
    // pallets or calls Show.
    bed->AddCellRows();
    return bed;
}

} // namespace zelt::test
