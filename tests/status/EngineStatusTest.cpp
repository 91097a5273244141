// The supervisor's own status service over a real engine root connected to a real cncsim
// on loopback, on each database engine: what /api/cell takes from the running engine, how
// seldom it reads the database, and how the service starts or says why it did not.
#include "CIMBUS_TLB.h"
#include "CellAutomation.h"
#include "CellEngine.h"
#include "CncSimProcess.h"
#include "DBUtil.h"
#include "EngineStatus.h"
#include "FakeClock.h"
#include "HttpClient.h"
#include "MachineLink.h"
#include "OperatingMode.h"
#include "PalettNr.h"
#include "StatusServer.h"
#include "StatusService.h"
#include "TempKat.h"
#include "TestDatabase.h"
#include "Util.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QTcpServer>

#include <gtest/gtest.h>

#include <array>
#include <memory>

namespace zelt::test {
namespace {

constexpr int Machine = 7;

const QByteArray SimState = QByteArrayLiteral("machine M5266\n"
                                              "mode 101\n"
                                              "folder \\MPF.DIR\n"
                                              "pallet 5 at mounting fixture 12 individual 3\n");

// A loopback port nothing listens on right now.
int FreePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

class EngineStatusTest : public CellDatabaseTest
{
protected:
    void SetUp() override
    {
        CellDatabaseTest::SetUp();
        if (HasFatalFailure())
            return;
        SetAppClock(&m_clock);
        const QString temp = Folder() + QStringLiteral("/temp/");
        ASSERT_TRUE(QDir().mkpath(temp));
        QString error;
        ASSERT_TRUE(m_sim.Start(QStringLiteral(CNCSIM_PATH), Folder(), SimState, error)) << error.toStdString();
        const QList<std::array<QString, 3>> values = {
            {"Program", "MaskNo", QString::number(Machine)},
            {"Cimbus", "HostID", "ZELT1"},
            {"Cimbus", "MachineID", "M5266"},
            {"Cimbus", "MachineIP", "127.0.0.1"},
            {"Cimbus", "MachinePort", QString::number(m_sim.Port())},
            {"Cimbus", "CimbusKatalog", "\\MPF.DIR\\"},
            {"Cimbus", "TempKatalog", temp},
            {"Status", "Navn", "Dreiecelle 7"},
        };
        for (const auto &value : values)
            SetSetting(value[0], value[1], value[2]);
        SetTestMode(false);
        SetTempFolder(temp);
        SetPalletNumberSettings(PalletNumberSettings());
        Run(QStringLiteral("Insert Into Maskiner (MaskNo, WorkCenter, Modus, ToolsOK, SnartFerdig, Status) "
                           "Values (%1, 232501, 0, 0, 0, 2)").arg(Machine));
        for (int station = 1; station <= 4; ++station)
            Run(QStringLiteral("Insert Into Buffer (Buffer, Aktiv, Status, Navn, MaskNo) Values (%1, 1, 0, 'M7: %1', %2)")
                    .arg(station)
                    .arg(Machine));
        m_engine = std::make_unique<CellEngine>();
        // The opening waits for the link on the application clock: longer real slices
        // give the simulator time to answer.
        m_clock.SetRealSliceMs(100);
        m_engine->Open();
        m_clock.SetRealSliceMs(10);
        QObject::connect(&m_engine->Link(), &MachineLink::LogLineAdded, [this](const QString &line) { m_log << line; });
    }
    void TearDown() override
    {
        m_service.reset();
        m_engine.reset();
        m_sim.Stop();
        SetPalletNumberSettings(PalletNumberSettings());
        SetAppClock(nullptr);
        CellDatabaseTest::TearDown();
    }

    // The service as the supervisor starts it, from the settings file.
    void StartService()
    {
        SetSetting(QStringLiteral("Status"), QStringLiteral("Port"), QString::number(FreePort()));
        m_service = StartStatusService(*m_engine, {});
        ASSERT_TRUE(m_service->Running()) << m_log.join(QLatin1Char('\n')).toStdString();
    }
    QJsonObject Cell()
    {
        const HttpAnswer answer = Exchange(m_service->Server()->Port(), GetRequest("/api/cell"));
        EXPECT_EQ(answer.status, 200) << answer.body.toStdString();
        return answer.Json();
    }
    int PalletAt(const QJsonObject &cell, int tag)
    {
        for (const QJsonValue &station : cell["stations"].toArray()) {
            if (station["tag"].toInt() == tag)
                return station["pallet"].toInt();
        }
        return -1;
    }
    bool WaitFor(const std::function<bool()> &done) { return AppClock().WaitFor(done, 30000, 100); }

    FakeClock m_clock;
    CncSimProcess m_sim;
    std::unique_ptr<CellEngine> m_engine;
    std::unique_ptr<StatusService> m_service;
    QStringList m_log;
};

// Mode, warnings and the link come from the engine at once, not from the database.
TEST_P(EngineStatusTest, CellAnswerFollowsTheRunningEngine)
{
    StartService();
    ASSERT_TRUE(WaitFor([&] { return m_engine->Link().CNC()->Connected(); }));
    QJsonObject cell = Cell();
    EXPECT_EQ(cell["machine"].toInt(), Machine);
    EXPECT_EQ(cell["name"].toString(), "Dreiecelle 7");
    EXPECT_EQ(cell["workCenter"].toInt(), 232501);
    EXPECT_EQ(cell["link"].toString(), "tilkoblet");
    EXPECT_TRUE(cell["step"].isDouble());
    EXPECT_EQ(cell["stations"].toArray().size(), 4);

    m_engine->Mode().Choose(ModeAutomaticToManual);
    // The sequencer's step runs on the mode change and shows the cell's own warnings.
    QCoreApplication::processEvents();
    const QStringList warnings{QStringLiteral("Venter på truck"), QStringLiteral("Verktøy mangler")};
    emit m_engine->Cell().WarningsChanged(warnings, true);
    cell = Cell();
    EXPECT_EQ(cell["mode"].toInt(), int(ModeAutomaticToManual));
    EXPECT_EQ(cell["modeText"].toString(), "Automatisk -> Manuell");
    EXPECT_EQ(cell["warnings"].toVariant().toStringList(), warnings);
    // A hidden list is shown as none, as in the main window.
    emit m_engine->Cell().WarningsChanged(warnings, false);
    EXPECT_TRUE(Cell()["warnings"].toArray().isEmpty());

    m_sim.Stop();
    ASSERT_TRUE(WaitFor([&] { return !m_engine->Link().CNC()->Connected(); }));
    EXPECT_NE(Cell()["link"].toString(), "tilkoblet");
}

// However often the page or a client asks, the database is read at most once per
// interval; a change the engine reports shows after the interval, any other after the
// longest age.
TEST_P(EngineStatusTest, DatabaseIsReadAtMostOncePerInterval)
{
    StartService();
    const EngineStatus &source = *m_service->Source();
    for (int i = 0; i < 20; ++i)
        Cell();
    const int reads = source.DatabaseReads();
    EXPECT_EQ(reads, 1);

    Run(QStringLiteral("Insert Into Palett (Palett, BufferNaa, BufferTil, Status, Fikstur, Individ, MaskNo, Stopp) "
                       "Values (3, 3, 3, 1, 11, 3, %1, 0)").arg(Machine));
    emit m_engine->Cell().CellChanged(true, false, false);
    struct Step
    {
        int advanceMs;
        int pallet;      // at the buffer in the answer
        int reads;       // database reads so far
    };
    const Step changed[] = {
        {0, 0, reads},
        {EngineStatus::MinReadIntervalMs - 1, 0, reads},
        {1, 3, reads + 1},
        {1, 3, reads + 1},
    };
    for (const Step &step : changed) {
        m_clock.Advance(step.advanceMs);
        SCOPED_TRACE(m_clock.Now().toString(Qt::ISODateWithMs).toStdString());
        EXPECT_EQ(PalletAt(Cell(), 3), step.pallet);
        EXPECT_EQ(source.DatabaseReads(), step.reads);
    }

    // A change the engine did not report (another program's row) waits for the longest age.
    Run(QStringLiteral("Update Palett Set BufferNaa = 4, BufferTil = 4 Where Palett = 3"));
    m_clock.Advance(EngineStatus::MaxAgeMs - EngineStatus::MinReadIntervalMs);
    EXPECT_EQ(PalletAt(Cell(), 4), 0);
    m_clock.Advance(EngineStatus::MinReadIntervalMs);
    EXPECT_EQ(PalletAt(Cell(), 4), 3);
    EXPECT_EQ(source.DatabaseReads(), reads + 2);
}

// The service starts when the settings set a port; when it cannot start the communication
// log says why and the supervisor runs on. The token is never written to the log.
TEST_P(EngineStatusTest, StartsAsTheSettingsSayOrLogsWhy)
{
    QTcpServer occupied;
    ASSERT_TRUE(occupied.listen(QHostAddress::LocalHost, 0));
    const QString token = QStringLiteral("hemmelig-7f3a");
    struct Case
    {
        const char *name;
        QString port;
        QString address;
        QString token;
        bool running;
        QString logged;       // the start of the log line; empty: none
    };
    const Case cases[] = {
        {"no port", {}, {}, {}, false, {}},
        {"free loopback port", QString::number(FreePort()), {}, {}, true, "Statustjenesten lytter på 127.0.0.1 port "},
        {"port in use", QString::number(occupied.serverPort()), {}, {}, false, "Statustjenesten startet ikke: kan ikke lytte"},
        {"open address without a token", QString::number(FreePort()), "0.0.0.0", {}, false,
         "Statustjenesten startet ikke: [Status] Token mangler"},
        {"open address with a token", QString::number(FreePort()), "0.0.0.0", token, true, "Statustjenesten lytter på 0.0.0.0"},
        {"no IP address", QString::number(FreePort()), "cellen.local", token, false,
         "Statustjenesten startet ikke: [Status] Adresse"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SetSetting(QStringLiteral("Status"), QStringLiteral("Port"), c.port);
        SetSetting(QStringLiteral("Status"), QStringLiteral("Adresse"), c.address);
        SetSetting(QStringLiteral("Status"), QStringLiteral("Token"), c.token);
        m_log.clear();
        m_service = StartStatusService(*m_engine, {});
        EXPECT_EQ(m_service->Running(), c.running);
        const QStringList lines = m_log.filter(QStringLiteral("Statustjenesten"));
        if (c.logged.isEmpty()) {
            EXPECT_TRUE(lines.isEmpty()) << lines.join(QLatin1Char('\n')).toStdString();
        } else {
            ASSERT_EQ(lines.size(), 1) << m_log.join(QLatin1Char('\n')).toStdString();
            EXPECT_TRUE(lines[0].contains(c.logged)) << lines[0].toStdString();
        }
        EXPECT_FALSE(m_log.join(QLatin1Char('\n')).contains(token));
        m_service.reset();
    }
}

ZELT_INSTANTIATE_ENGINES(EngineStatusTest);

} // namespace
} // namespace zelt::test
