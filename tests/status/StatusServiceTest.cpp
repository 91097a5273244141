/*
 * Tests the status service end to end against a real database of each engine, with a fake clock
 * fixed at T0. StatusServiceTest fills one cell's tables, starts a StatusServer on a free loopback
 * port and queries it through the raw client in HttpClient. The cell, production, OEE, error,
 * static-file, token, plant-view and command-line tests run on that fixture. HostileClientTest
 * adds floods, partial requests and slow or idle clients under set connection limits.
 * StatusPageTest drives a browser script, and TlsStatusTest serves over TLS with certificates made
 * by openssl.
 */
#include "CellStatus.h"
#include "CellStatusReader.h"
#include "CellStatusSource.h"
#include "Clock.h"
#include "DBUtil.h"
#include "FakeClock.h"
#include "HttpClient.h"
#include "IniFile.h"
#include "OeeSettings.h"
#include "StatusQueries.h"
#include "StatusServer.h"
#include "StatusSettings.h"
#include "TestDatabase.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QJsonArray>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <gmock/gmock.h>

#include <memory>
#include <vector>

namespace zelt::test {
namespace {

// All row times below are offsets from T0, which is 10:00, and the fake clock stands still there.
constexpr int Machine = 7;
const QDateTime T0(QDate(2026, 3, 2), QTime(10, 0));

// The cell as the database holds it: the source of the plant view, and here of the cell
// API, so the service is tested on real rows without a running engine.
class DatabaseCellSource : public CellStatusSource
{
public:
    DatabaseCellSource(Connection &connection, int machine) : m_connection(connection), m_machine(machine) {}
    // Reads the rows again on every call, so a row inserted during a test shows in the next
    // answer.
    CellStatus Current() override
    {
        CellStatus status;
        // The reader fills the status and its problem field in one pass.
        CellStatusReader(m_connection, m_machine).Read(status, status.problem);
        // AppClock is the fake clock during these tests, so updated is always T0.
        status.updated = AppClock().Now();
        return status;
    }

private:
    Connection &m_connection;
    int m_machine;
};

// Pumps the event loop in 20 ms slices until done holds or the time runs out. It returns silently
// on timeout, which is why callers assert the condition again after it.
void WaitUntil(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer elapsed;
    elapsed.start();
    while (!done() && elapsed.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

class StatusServiceTest : public CellDatabaseTest
{
protected:
    void SetUp() override
    {
        CellDatabaseTest::SetUp();
        // The clock is set before any row or server exists, so everything that asks for the time
        // sees T0.
        SetAppClock(&m_clock);
        AddCell(Machine, 0, 1, "232501");
        m_source = std::make_unique<DatabaseCellSource>(Db().InternBase, Machine);
    }
    void TearDown() override
    {
        // The server goes first, while the clock and the database connection it was given still
        // exist.
        m_server.reset();
        SetAppClock(nullptr);
        CellDatabaseTest::TearDown();
    }

    // Dates are written in the engine's own literal syntax, so the same inserts work on each
    // engine.
    QString Lit(const QDateTime &t) { return Db().InternBase.Dialect().DateTime(t); }

    // A cell of four stations from offset+1: pallet p machining in the spindle, pallet p+1
    // ready at the mounting station, one warning and a stop message.
    void AddCell(int machine, int offset, int pallet, const char *workCenter)
    {
        // The work center is inserted unquoted as a number, and the cell API returns it as an
        // integer.
        Run(QStringLiteral("Insert Into Maskiner (MaskNo, WorkCenter, Modus, ToolsOK, SnartFerdig, Status) Values (%1, %2, 1, 0, 0, 0)")
                .arg(machine)
                .arg(workCenter));
        // Station tags are offset+1 to offset+4. Machine 8 with offset 4 therefore gets stations 5
        // to 8.
        const char *names[] = {"Maskinspindel", "Monteringsstasjon", "Buffer", "Palettveksler"};
        for (int i = 0; i < 4; ++i)
            Run(QStringLiteral("Insert Into Buffer (Buffer, Aktiv, Status, Navn, MaskNo) Values (%1, 1, 0, %2, %3)")
                    .arg(offset + i + 1)
                    .arg(SqlQuote(QStringLiteral("M%1: %2").arg(machine).arg(names[i])))
                    .arg(machine));
        // The spindle pallet gets status 2 and the mounting pallet status 1. The cell test expects
        // these as station states 7 and 6.
        AddPallet(pallet, offset + 1, 2, "4711", "P4711");
        AddPallet(pallet + 1, offset + 2, 1, "4712", "P4712");
        // The warning is five minutes old; it is the only entry expected in the warnings list.
        Run(QStringLiteral("Insert Into AktiveMeldinger (MaskNo, Melding, Dato, Slett) Values (%1, 'Venter på truck', %2, 0)")
                .arg(machine)
                .arg(Lit(T0.addSecs(-300))));
        // The fault (Feil 1) at 08:00 is the stop the API must report. The non-fault message at
        // 09:00 is newer but must not replace it.
        Run(QStringLiteral("Insert Into DriftsMelding (MaskNo, Dato, Feil, Melding) Values (%1, %2, 1, 'Palettuoverenstemmelse')")
                .arg(machine)
                .arg(Lit(T0.addSecs(-7200))));
        Run(QStringLiteral("Insert Into DriftsMelding (MaskNo, Dato, Feil, Melding) Values (%1, %2, 0, 'Verktøydata lastet')")
                .arg(machine)
                .arg(Lit(T0.addSecs(-3600))));
        // The day shift so far: two parts, one aborted, and the control active 07-09.
        Run(QStringLiteral("Insert Into Produsert (MaskNo, MaskineringSlutt, MaskineringStart, Maskineringstid, Material, Ordre, "
                           "Operasjon, SerieNr, Stopp) Values (%1, %2, %3, %4, 'M1', '4700', '0010', 'S1', 0)")
                .arg(machine)
                .arg(Lit(T0.addSecs(-3 * 3600)), Lit(T0.addSecs(-4 * 3600)))
                .arg(1.0 / 24, 0, 'g', 17));
        // The second part ran 07:00 to 08:00 with Stopp 1; it is the aborted one, which halves
        // quality.
        Run(QStringLiteral("Insert Into Produsert (MaskNo, MaskineringSlutt, MaskineringStart, Maskineringstid, Material, Ordre, "
                           "Operasjon, SerieNr, Stopp) Values (%1, %2, %3, %4, 'M1', '4701', '0010', 'S2', 1)")
                .arg(machine)
                .arg(Lit(T0.addSecs(-2 * 3600)), Lit(T0.addSecs(-3 * 3600)))
                .arg(1.0 / 24, 0, 'g', 17));
        // These two active hours give an availability of 0.5 against four planned hours.
        Run(QStringLiteral("Insert Into MaskinTilstand (MaskNo, Modus, Status, Start, Slutt) Values (%1, 101, 2, %2, %3)")
                .arg(machine)
                .arg(Lit(T0.addSecs(-3 * 3600)), Lit(T0.addSecs(-3600))));
    }

    void AddPallet(int pallet, int station, int status, const char *order, const char *program)
    {
        // BufferNaa and BufferTil are the same station, so the pallet is not moving. Individ
        // repeats the pallet number, and MaskineringStart 30 minutes before T0 becomes
        // programSince 09:30.
        Run(QStringLiteral("Insert Into Palett (Palett, BufferNaa, BufferTil, Status, Fikstur, Individ, MaskNo, Ordre, Operasjon, "
                           "Material, SerieNr, FilNavn, Stopp, MaskineringStart) Values (%1, %2, %2, %3, 11, %1, %4, %5, '0010', "
                           "'M1', 'S9', %6, 0, %7)")
                .arg(pallet)
                .arg(station)
                .arg(status)
                .arg(Machine)
                .arg(SqlQuote(QString::fromLatin1(order)), SqlQuote(QString::fromLatin1(program)), Lit(T0.addSecs(-1800))));
    }

    // Starts the service on a free loopback port; the plant view when asked.
    void StartServer(bool plant = false, const QString &token = QString(), const QString &certificate = QString(),
                     const QString &key = QString())
    {
        // A fresh server for each call, replacing any earlier one.
        m_server = std::make_unique<StatusServer>();
        m_server->SetPlantView(plant);
        // The plant view gets no cell source; the plant test expects /api/cell to answer 404 then.
        if (!plant)
            m_server->SetCellSource(m_source.get());
        // A fixed OEE section, so the OEE figures depend only on this text and not on the settings
        // file.
        const IniFile ini(QStringLiteral("[OEE]\r\nPlanlagteStans=5\r\n"));
        // The plant view's queries are given machine 0 instead of the one cell.
        m_server->SetQueries(std::make_unique<StatusQueries>(Db().InternBase, plant ? 0 : Machine,
                                                             ReadOeeSettings(ini, {})));
        StatusSettings settings;
        settings.token = token;
        settings.certificateFile = certificate;
        settings.keyFile = key;
        QString error;
        // An ASSERT here only leaves this helper, so callers that must stop on failure wrap it in
        // ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(m_server->Start(settings, error)) << error.toStdString();
    }

    HttpAnswer Get(const QByteArray &path, const QByteArray &token = QByteArray())
    {
        return Exchange(m_server->Port(), GetRequest(path, token));
    }

    // Declared before m_server, so it is destroyed after it.
    FakeClock m_clock{T0};
    std::unique_ptr<DatabaseCellSource> m_source;
    std::unique_ptr<StatusServer> m_server;
};

TEST_P(StatusServiceTest, CellShowsStationsOrdersWarningsAndLastStop)
{
    StartServer();
    const HttpAnswer answer = Get("/api/cell");
    ASSERT_EQ(answer.status, 200) << answer.body.toStdString();
    EXPECT_EQ(answer.Header("Content-Type"), "application/json");
    const QJsonObject cell = answer.Json();
    EXPECT_EQ(cell["machine"].toInt(), Machine);
    EXPECT_EQ(cell["name"].toString(), "M7");
    EXPECT_EQ(cell["workCenter"].toInt(), 232501);
    // Maskiner.Modus 1 from AddCell becomes this mode text.
    EXPECT_EQ(cell["modeText"].toString(), "Automatisk kjøring");
    EXPECT_EQ(cell["machineStateText"].toString(), "Maskinerer");
    EXPECT_EQ(cell["warnings"].toArray(), QJsonArray({"Venter på truck"}));
    EXPECT_EQ(cell["program"].toString(), "P4711");
    // Taken from the spindle pallet's MaskineringStart, 30 minutes before T0.
    EXPECT_EQ(cell["programSince"].toString(), "2026-03-02T09:30:00");
    EXPECT_EQ(cell["lastStop"].toObject()["cause"].toString(), "Palettuoverenstemmelse");
    // The 08:00 fault, not the 09:00 non-fault message.
    EXPECT_EQ(cell["lastStop"].toObject()["time"].toString(), "2026-03-02T08:00:00");
    EXPECT_TRUE(cell["link"].isNull());
    EXPECT_TRUE(cell["step"].isNull());

    const QJsonArray stations = cell["stations"].toArray();
    ASSERT_EQ(stations.size(), 4);
    struct Expected
    {
        const char *name;
        int pallet;
        int state;
        const char *picture;
        const char *order;
    };
    // An empty station reports pallet 0, state 2, picture "Buffer" and an empty order.
    const Expected expected[] = {{"Maskinspindel", 1, 7, "PStartet", "4711"},
                                 {"Monteringsstasjon", 2, 6, "PKlar", "4712"},
                                 {"Buffer", 0, 2, "Buffer", ""},
                                 {"Palettveksler", 0, 2, "Buffer", ""}};
    for (int i = 0; i < 4; ++i) {
        const QJsonObject station = stations[i].toObject();
        // Tags run 1 to 4 because this cell was added with offset 0.
        EXPECT_EQ(station["tag"].toInt(), i + 1);
        EXPECT_EQ(station["name"].toString(), expected[i].name);
        EXPECT_EQ(station["pallet"].toInt(), expected[i].pallet);
        EXPECT_EQ(station["state"].toInt(), expected[i].state);
        EXPECT_EQ(station["picture"].toString(), expected[i].picture);
        EXPECT_EQ(station["order"].toString(), expected[i].order);
    }
}

TEST_P(StatusServiceTest, ProductionAndOeeOfTheDay)
{
    StartServer();
    HttpAnswer answer = Get("/api/production?from=2026-03-02&to=2026-03-02");
    ASSERT_EQ(answer.status, 200) << answer.body.toStdString();
    QJsonArray rows = answer.Json()["rows"].toArray();
    // Both parts of the day come back, ordered with order 4700 first.
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].toObject()["Ordre"].toString(), "4700");
    EXPECT_EQ(rows[0].toObject()["MaskineringSlutt"].toString(), "2026-03-02T07:00:00");
    EXPECT_DOUBLE_EQ(rows[1].toObject()["Stopp"].toDouble(), 1);
    // With only from given, the next day has no rows.
    EXPECT_EQ(Get("/api/production?from=2026-03-03").Json()["rows"].toArray().size(), 0);

    // Day shift to 10:00: 4 h planned, 2 h active, ideal 1 h x 2 parts, 1 of 2 good.
    answer = Get("/api/oee");
    ASSERT_EQ(answer.status, 200) << answer.body.toStdString();
    const QJsonObject day = answer.Json()["days"].toArray().at(0).toObject();
    EXPECT_EQ(day["day"].toString(), "2026-03-02");
    EXPECT_DOUBLE_EQ(day["plannedSeconds"].toDouble(), 4 * 3600);
    // Planned time is 06:00 to 10:00, four hours. Availability is 2 h active / 4 h = 0.5,
    // performance is 1 h ideal × 2 parts / 2 h = 1.0, quality is 1 good / 2 = 0.5, and OEE is 0.5
    // × 1.0 × 0.5 = 0.25.
    EXPECT_DOUBLE_EQ(day["availability"].toDouble(), 0.5);
    EXPECT_DOUBLE_EQ(day["performance"].toDouble(), 1.0);
    EXPECT_DOUBLE_EQ(day["quality"].toDouble(), 0.5);
    EXPECT_DOUBLE_EQ(day["oee"].toDouble(), 0.25);
    // Filtering by the shift label leaves just the day shift.
    const QJsonArray shifts = Get("/api/oee?from=2026-03-02&shift=Dag").Json()["shifts"].toArray();
    ASSERT_EQ(shifts.size(), 1);
    EXPECT_EQ(shifts[0].toObject()["label"].toString(), "Dag");
}

// Requests the service must refuse with a clear answer, each on its own connection.
TEST_P(StatusServiceTest, EveryOtherRequestGetsAShortJsonError)
{
    StartServer();
    struct Case
    {
        QByteArray request;
        int status;
    };
    // Methods other than GET and HEAD give 405 on any path. Malformed request lines give 400,
    // unknown routes and paths climbing out of /static, plain or percent-encoded, give 404, and
    // bad or reversed dates or a six-year range give 400.
    const Case cases[] = {
        {GetRequest("/api/cell", {}, "POST"), 405},
        {GetRequest("/", {}, "DELETE"), 405},
        {GetRequest("/api/cell", {}, "PUT"), 405},
        {GetRequest("/api/cell", {}, "OPTIONS"), 405},
        {GetRequest("/api/cell", {}, "BREW"), 405},
        {GetRequest("/api/cell", {}, "PROPFIND"), 405},
        {"GET\r\n\r\n", 400},
        {"GET /api/cell\r\n\r\n", 400},
        {"GET /api/cell HTTP/9.9\r\nHost: x\r\n\r\n", 400},
        {"GET  /api/cell HTTP/1.1\r\n\r\n", 400},
        {QByteArray("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03\r\n\r\n", 15), 400},
        {QByteArray("G\x00T / HTTP/1.1\r\n\r\n", 18), 400},
        {GetRequest("/nothing"), 404},
        {GetRequest("/api/"), 404},
        {GetRequest("/api/plant"), 404},
        {GetRequest("/plant"), 404},
        {GetRequest("/../etc/passwd"), 404},
        {GetRequest("/static/../../etc/passwd"), 404},
        {GetRequest("/static/%2e%2e/%2e%2e/etc/passwd"), 404},
        {GetRequest("/static/..%2f..%2fetc%2fpasswd"), 404},
        {GetRequest("/static/%2fetc%2fpasswd"), 404},
        {GetRequest("/static/cell.html/.."), 404},
        {GetRequest("/static//etc/passwd"), 404},
        {GetRequest("/api/production?from=2026-13-01"), 400},
        {GetRequest("/api/production?from=yesterday"), 400},
        {GetRequest("/api/oee?from=2026-03-02&to=2026-03-01"), 400},
        {GetRequest("/api/oee?from=2020-01-01&to=2026-01-01"), 400},
    };
    // Exchange opens a new connection for each case. Every refusal must carry a JSON body with a
    // non-empty "error".
    for (const Case &c : cases) {
        SCOPED_TRACE(c.request.toStdString());
        const HttpAnswer answer = Exchange(m_server->Port(), c.request);
        EXPECT_EQ(answer.status, c.status) << answer.head.toStdString();
        EXPECT_FALSE(answer.Json()["error"].toString().isEmpty()) << answer.body.toStdString();
    }
    // The 405 answer lists the allowed methods.
    const HttpAnswer allowed = Exchange(m_server->Port(), GetRequest("/api/cell", {}, "POST"));
    EXPECT_EQ(allowed.Header("Allow"), "GET, HEAD");
    // After all of them the service still answers.
    EXPECT_EQ(Get("/api/cell").status, 200);
}

TEST_P(StatusServiceTest, PageAndPicturesComeFromTheBinary)
{
    StartServer();
    struct Case
    {
        QByteArray path;
        QByteArray type;
        QByteArray contains;
    };
    // Each case is checked by content type and a fragment of the body. "BM" is the start of every
    // bitmap file.
    const Case cases[] = {
        {"/", "text/html; charset=utf-8", "id=\"warnings\""},
        {"/static/cell.js", "text/javascript; charset=utf-8", "/api/cell"},
        {"/static/style.css", "text/css; charset=utf-8", ".cell"},
        {"/static/PKlar.bmp", "image/bmp", "BM"},
        {"/static/Celle.bmp", "image/bmp", "BM"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        const HttpAnswer answer = Get(c.path);
        EXPECT_EQ(answer.status, 200);
        EXPECT_EQ(answer.Header("Content-Type"), c.type);
        EXPECT_TRUE(answer.body.contains(c.contains));
    }
    // The HEAD answer has Content-Length but no body, so Complete never sees it as done. Exchange
    // returns when the service closes the connection or the timeout ends.
    const HttpAnswer head = Exchange(m_server->Port(), GetRequest("/api/cell", {}, "HEAD"));
    EXPECT_EQ(head.status, 200);
    EXPECT_GT(head.Header("Content-Length").toInt(), 0);
    EXPECT_TRUE(head.body.isEmpty());
}

// The page draws the stations where the main window has them.
TEST_P(StatusServiceTest, PageLayoutIsTheMainWindowLayout)
{
    StartServer();
    const QByteArray script = Get("/static/cell.js").body;
    // Checks literal text in the served script, so any change of spacing in those lines breaks the
    // test.
    EXPECT_TRUE(script.contains("panel: [660, 580]"));
    EXPECT_TRUE(script.contains("1: [356, 86, 100, 100], 2: [24, 318, 100, 100], 3: [196, 318, 100, 100], 4: [356, 318, 100, 100]"));
    EXPECT_TRUE(script.contains("machineStatus: [552, 40, 80, 80]"));
}

TEST_P(StatusServiceTest, TokenGuardsTheApiNotThePage)
{
    StartServer(false, QStringLiteral("s3cret-token"));
    struct Case
    {
        QByteArray path;
        QByteArray authorization;   // the whole header value; empty: none
        int status;
    };
    // A prefix, a longer value and another scheme are all refused. The page and the static files
    // are served without any token.
    const Case cases[] = {
        {"/api/cell", "", 401},
        {"/api/cell", "Bearer wrong", 401},
        {"/api/cell", "Bearer s3cret-toke", 401},
        {"/api/cell", "Bearer s3cret-token-and-more", 401},
        {"/api/cell", "Basic czNjcmV0LXRva2Vu", 401},
        {"/api/cell", "Bearer s3cret-token", 200},
        {"/api/oee", "Bearer s3cret-token", 200},
        {"/api/oee", "", 401},
        {"/", "", 200},
        {"/static/cell.js", "", 200},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path.toStdString() + " " + c.authorization.toStdString());
        // Built by hand so the whole Authorization value can be chosen, including none.
        QByteArray request = "GET " + c.path + " HTTP/1.1\r\nHost: x\r\n";
        if (!c.authorization.isEmpty())
            request += "Authorization: " + c.authorization + "\r\n";
        const HttpAnswer answer = Exchange(m_server->Port(), request + "\r\n");
        EXPECT_EQ(answer.status, c.status);
        // No answer may echo the configured token.
        EXPECT_FALSE(answer.body.contains("s3cret"));
        if (c.status == 401)
            EXPECT_EQ(answer.Header("WWW-Authenticate"), "Bearer");
    }
}

TEST_P(StatusServiceTest, PlantViewShowsEveryMachineFromTheDatabase)
{
    // A second cell, machine 8, has stations 5 to 8 and pallets 11 and 12, with its own copy of
    // the messages and production.
    AddCell(8, 4, 11, "232502");
    // A bare machine row without stations; the test expects only machines 7 and 8 among the tiles.
    Run("Insert Into Maskiner (MaskNo, WorkCenter, Modus, ToolsOK, SnartFerdig, Status) Values (9500, 1, 0, 0, 0, 2)");
    StartServer(true);
    EXPECT_EQ(Get("/api/cell").status, 404);
    const HttpAnswer page = Get("/plant");
    EXPECT_EQ(page.status, 200);
    EXPECT_TRUE(page.body.contains("/static/plant.js"));
    // In the plant view the root path serves the same page as /plant.
    EXPECT_EQ(Get("/").body, page.body);

    const HttpAnswer answer = Get("/api/plant");
    ASSERT_EQ(answer.status, 200) << answer.body.toStdString();
    const QJsonArray machines = answer.Json()["machines"].toArray();
    ASSERT_EQ(machines.size(), 2);
    for (int i = 0; i < 2; ++i) {
        const QJsonObject tile = machines[i].toObject();
        SCOPED_TRACE(i);
        // Tiles come in machine order, 7 then 8.
        EXPECT_EQ(tile["machine"].toInt(), 7 + i);
        EXPECT_EQ(tile["stations"].toArray()[0].toObject()["pallet"].toInt(), i == 0 ? 1 : 11);
        // A tile's first station is tag 1 for machine 7 and tag 5 for machine 8.
        EXPECT_EQ(tile["stations"].toArray()[0].toObject()["station"].toInt(), i == 0 ? 1 : 5);
        EXPECT_EQ(tile["modeText"].toString(), "Automatisk kjøring");
        EXPECT_EQ(tile["lastStop"].toObject()["cause"].toString(), "Palettuoverenstemmelse");
        EXPECT_EQ(tile["today"].toObject()["parts"].toInt(), 2);
        // Each machine has the same two parts, so the day's OEE is again 0.25.
        EXPECT_DOUBLE_EQ(tile["today"].toObject()["oee"].toDouble(), 0.25);
    }
}

// `zelt SETTINGS --plant-status` serves the plant view of the settings' database.
TEST_P(StatusServiceTest, PlantStatusCommandServesTheDatabase)
{
    AddCell(8, 4, 11, "232502");
    quint16 port = 0;
    {
        // The probe takes a free port from the system and closes at the end of the block, so the
        // child process can bind it.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        port = probe.serverPort();
    }
    SetSetting("Status", "Port", QString::number(port));
    QProcess zelt;
    zelt.setProcessChannelMode(QProcess::MergedChannels);
    // The binary is found through ZELT_BINARY_DIR, and the settings file comes from the fixture.
    zelt.start(qEnvironmentVariable("ZELT_BINARY_DIR") + "/src/app/zelt", {SettingsFile(), "--plant-status"});
    QByteArray output;
    // Stops waiting as soon as the ready line shows or the process exits, so a failed start
    // doesn't take the full 20 s.
    WaitUntil([&] {
        output += zelt.readAll();
        return output.contains("plant view on") || zelt.state() == QProcess::NotRunning;
    }, 20000);
    ASSERT_TRUE(output.contains("plant view on")) << output.toStdString();
    const HttpAnswer tiles = Exchange(port, GetRequest("/api/plant"));
    EXPECT_EQ(tiles.status, 200);
    EXPECT_EQ(tiles.Json()["machines"].toArray().size(), 2) << tiles.body.toStdString();
    EXPECT_EQ(Exchange(port, GetRequest("/plant")).status, 200);
    EXPECT_EQ(Exchange(port, GetRequest("/api/cell")).status, 404);
    // Ends the child; QProcess must see it finish before the object is reused below.
    zelt.terminate();
    EXPECT_TRUE(zelt.waitForFinished(5000));

    // Without a port it says what is missing.
    SetSetting("Status", "Port", "");
    zelt.start(qEnvironmentVariable("ZELT_BINARY_DIR") + "/src/app/zelt", {SettingsFile(), "--plant-status"});
    ASSERT_TRUE(zelt.waitForFinished(20000));
    EXPECT_NE(zelt.exitCode(), 0);
    // The message names the missing key as [Status] Port.
    EXPECT_TRUE(zelt.readAll().contains("[Status] Port"));
}

// Instantiates the parameterized fixture through ZELT_INSTANTIATE_ENGINES.
ZELT_INSTANTIATE_ENGINES(StatusServiceTest);

// A connection from a loopback address of the test's choosing: Linux routes all of
// 127.0.0.0/8 to the loopback device, so a socket bound to 127.0.0.2 reaches the service on
// 127.0.0.1, which sees a client of another address.
std::unique_ptr<QTcpSocket> ConnectFrom(const QString &address, quint16 port)
{
    // Binding before the connect chooses the local address. This uses EXPECT, not ASSERT, because
    // the function returns a value. The connect doesn't block, so callers wait for the connected
    // state themselves.
    auto socket = std::make_unique<QTcpSocket>();
    EXPECT_TRUE(socket->bind(QHostAddress(address))) << address.toStdString() << ": " << socket->errorString().toStdString();
    socket->connectToHost(QHostAddress::LocalHost, port);
    return socket;
}

// Connections that never send a byte. A renewing hoarder opens another from the same
// address the moment the service closes one, as the misbehaving client of a plant kept
// its places.
class IdleHoarder
{
public:
    // With renew set, every close is answered by a new connection from the same address.
    IdleHoarder(quint16 port, bool renew) : m_port(port), m_renew(renew) {}
    ~IdleHoarder()
    {
        // A socket being destroyed reports its end; that must not open another.
        for (const auto &socket : m_sockets)
            socket->disconnect();
    }

    void Open(const QString &from)
    {
        // Closed sockets stay in the vector. The raw pointer captured below stays valid when the
        // vector grows, because only the unique_ptrs move.
        m_sockets.push_back(ConnectFrom(from, m_port));
        QTcpSocket *socket = m_sockets.back().get();
        // Counts answers carrying status 503, the refusal the service gives when it cannot make
        // room.
        QObject::connect(socket, &QTcpSocket::readyRead, [this, socket] {
            if (socket->readAll().contains(" 503 "))
                ++m_refused;
        });
        // Called from within the signal, Open adds to m_sockets while the closed socket stays
        // owned by it.
        QObject::connect(socket, &QTcpSocket::disconnected, [this, from] {
            ++m_closed;
            if (m_renew)
                Open(from);
        });
    }

    // Those still connected, from the one address when given.
    int Connected(const QString &from = QString()) const
    {
        // Counts only sockets still connected, so renewed and closed ones are told apart. A
        // non-empty from matches the bound local address.
        return int(std::count_if(m_sockets.begin(), m_sockets.end(), [&from](const auto &socket) {
            return socket->state() == QAbstractSocket::ConnectedState
                && (from.isEmpty() || socket->localAddress() == QHostAddress(from));
        }));
    }
    int Closed() const { return m_closed; }
    int Refused() const { return m_refused; }

private:
    quint16 m_port;
    bool m_renew;
    std::vector<std::unique_ptr<QTcpSocket>> m_sockets;
    // Closes seen by the client, whether the service evicted the connection or cut it.
    int m_closed = 0;
    int m_refused = 0;
};

// A request whose header has not ended: the connection has a request in progress.
const QByteArray HalfRequest = "GET /api/cell HTTP/1.1\r\nHost: 127.0.0.1\r\n";

// The hostile clients, each bounded in count and time; the service must answer or close
// them and stay usable, and free every connection it took.
class HostileClientTest : public StatusServiceTest
{
protected:
    // Each hostile test starts on a running server with the default limits until it sets its own.
    void SetUp() override
    {
        StatusServiceTest::SetUp();
        StartServer();
    }

    // Default-constructs ListenerLimits, so any field not set here goes back to its default.
    void SetLimits(int maxConnections, int maxPerAddress)
    {
        ListenerLimits limits;
        limits.maxConnections = maxConnections;
        limits.maxPerAddress = maxPerAddress;
        m_server->Listener().SetLimits(limits);
    }

    // Opens a connection from the address and waits until the service holds it, so that
    // the service sees the connections in the order of the calls.
    std::unique_ptr<QTcpSocket> Hold(const QString &from)
    {
        // The live count is taken before connecting. Waiting for it to rise makes the service's
        // order of arrival match the order of Hold calls.
        const int live = m_server->Listener().LiveConnections();
        auto socket = ConnectFrom(from, m_server->Port());
        WaitUntil([&] {
            return socket->state() == QAbstractSocket::ConnectedState && m_server->Listener().LiveConnections() > live;
        }, 3000);
        EXPECT_EQ(m_server->Listener().LiveConnections(), live + 1) << from.toStdString();
        return socket;
    }

    // Sends half a request and waits until the service has seen it.
    void StartRequest(QTcpSocket &socket)
    {
        // A connection stops counting as idle once the service has bytes of a request from it. The
        // drop by one shows the bytes arrived.
        const int idle = m_server->Listener().IdleConnections();
        socket.write(HalfRequest);
        WaitUntil([&] { return m_server->Listener().IdleConnections() == idle - 1; }, 3000);
        ASSERT_EQ(m_server->Listener().IdleConnections(), idle - 1);
    }

    void WaitUntilAllClosed()
    {
        // Gives the service up to 5 s to release every connection after the client sockets are
        // gone.
        WaitUntil([&] { return m_server->Listener().LiveConnections() == 0; }, 5000);
        ASSERT_EQ(m_server->Listener().LiveConnections(), 0);
    }
};

TEST_P(HostileClientTest, OneMegabyteHeaderIsRefused)
{
    // A 1 MiB header field is answered with 431.
    QByteArray request = "GET /api/cell HTTP/1.1\r\nHost: x\r\nX-Big: " + QByteArray(1024 * 1024, 'a') + "\r\n\r\n";
    const HttpAnswer answer = Exchange(m_server->Port(), request);
    EXPECT_EQ(answer.status, 431);
    // A 1 MiB request line is answered with 414.
    const QByteArray longLine = "GET /" + QByteArray(1024 * 1024, 'b') + " HTTP/1.1\r\n\r\n";
    EXPECT_EQ(Exchange(m_server->Port(), longLine).status, 414);
    // Both refused connections must be released, and a normal request still works after them.
    WaitUntil([&] { return m_server->Listener().LiveConnections() == 0; }, 3000);
    EXPECT_EQ(m_server->Listener().LiveConnections(), 0);
    EXPECT_EQ(Get("/api/cell").status, 200);
}

// A thousand idle connections at once from eight addresses: the service never holds more
// than its limit nor an address more than its share, closes the longest-idle connection
// for each newcomer rather than refusing it, serves a real client in the midst of them and
// frees every connection.
TEST_P(HostileClientTest, ThousandConnectionsAtOnce)
{
    // A thousand sockets spread over eight addresses, 125 from each.
    constexpr int Clients = 1000;
    const QStringList from = {"127.0.0.1", "127.0.0.2", "127.0.0.3", "127.0.0.4",
                              "127.0.0.5", "127.0.0.6", "127.0.0.7", "127.0.0.8"};
    // The default limits, read rather than set, so the checks follow whatever they are.
    const ListenerLimits limits = m_server->Listener().Limits();
    {
        IdleHoarder flood(m_server->Port(), false);
        for (int i = 0; i < Clients; ++i)
            flood.Open(from[i % from.size()]);
        int peak = 0;
        WaitUntil([&] {
            peak = std::max(peak, m_server->Listener().LiveConnections());
            // Every connection beyond the limit must evict an idle one. So exactly Clients −
            // maxConnections closes are expected and no 503s.
            return flood.Closed() >= Clients - limits.maxConnections;
        }, 30000);
        EXPECT_EQ(flood.Closed(), Clients - limits.maxConnections);
        EXPECT_EQ(flood.Refused(), 0);
        EXPECT_EQ(peak, limits.maxConnections);
        EXPECT_EQ(m_server->Listener().LiveConnections(), limits.maxConnections);
        // No address may hold more than its share, even though the flood is spread evenly.
        for (const QString &address : from)
            EXPECT_LE(flood.Connected(address), limits.maxPerAddress) << address.toStdString();
        // The real client must be served while the limit is full of idle connections.
        EXPECT_EQ(Get("/api/cell").status, 200);
    }
    // Leaving the block destroys the flood's sockets; the service must then free all of them.
    WaitUntilAllClosed();
    EXPECT_EQ(Get("/api/cell").status, 200);
}

// The limit full of idle connections that their client renews the moment one is closed:
// a real client is served every time, whether the hoarder's addresses are its own or not,
// and the hoarder gets its places back.
TEST_P(HostileClientTest, IdleConnectionsMakeRoomForARealClient)
{
    constexpr int Limit = 8;
    struct Case
    {
        const char *hoarder;
        QStringList from;
        int maxPerAddress;
    };
    // In the last case one address may fill the whole limit, so the client competes with its own
    // address's connections.
    const Case cases[] = {
        {"on other addresses", {"127.0.0.2", "127.0.0.3"}, 4},
        {"partly on the client's address", {"127.0.0.1", "127.0.0.2"}, 4},
        {"on the client's address alone", {"127.0.0.1"}, Limit},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.hoarder);
        // Limits are set again for each case, since SetLimits resets the rest to defaults.
        SetLimits(Limit, c.maxPerAddress);
        {
            IdleHoarder hoarder(m_server->Port(), true);
            for (int i = 0; i < Limit; ++i)
                hoarder.Open(c.from[i % c.from.size()]);
            // Waits until the service counts all eight as idle, so each request below must evict
            // one.
            WaitUntil([&] { return hoarder.Connected() == Limit && m_server->Listener().IdleConnections() == Limit; }, 5000);
            ASSERT_EQ(m_server->Listener().LiveConnections(), Limit);
            // Five requests, each evicting an idle connection that the hoarder at once opens
            // again.
            for (int i = 0; i < 5; ++i)
                EXPECT_EQ(Get("/api/cell").status, 200) << i;
            // The hoarder's renewals must be accepted again, filling the limit back to eight.
            WaitUntil([&] { return hoarder.Connected() == Limit; }, 5000);
            EXPECT_EQ(hoarder.Connected(), Limit);
            EXPECT_GE(hoarder.Closed(), 5);
            EXPECT_EQ(hoarder.Refused(), 0);
        }
        WaitUntilAllClosed();
    }
}

// Connections in the middle of a request are never closed to make room: with none idle the
// newcomer is told 503; otherwise the longest-idle one makes way, from the newcomer's own
// address when that address holds its share.
TEST_P(HostileClientTest, ConnectionsWithARequestInProgressStay)
{
    // A limit of eight connections and two per address.
    SetLimits(8, 2);
    struct Case
    {
        const char *what;
        QStringList idle;   // opened first, in this order
        QStringList busy;   // then these, each with half a request sent
        int status;
        int madeWay;        // the index of the idle one that must go; -1: none
    };
    // Case 1: eight busy connections fill the limit and none is idle. Case 2: the client's own
    // address holds its two in requests. Case 3: the one idle connection makes way. Case 4: the
    // client's address holds an idle and a busy one, so its own idle one goes, not the older one
    // from the other address.
    const Case cases[] = {
        {"the limit full of requests",
         {},
         {"127.0.0.2", "127.0.0.2", "127.0.0.3", "127.0.0.3", "127.0.0.4", "127.0.0.4", "127.0.0.5", "127.0.0.5"},
         503,
         -1},
        {"the client's share in requests", {}, {"127.0.0.1", "127.0.0.1"}, 503, -1},
        {"the limit full, one idle",
         {"127.0.0.5"},
         {"127.0.0.2", "127.0.0.2", "127.0.0.3", "127.0.0.3", "127.0.0.4", "127.0.0.4", "127.0.0.5"},
         200,
         0},
        {"the client's share, one idle", {"127.0.0.2", "127.0.0.1"}, {"127.0.0.1"}, 200, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::unique_ptr<QTcpSocket>> idle;
        std::vector<std::unique_ptr<QTcpSocket>> busy;
        for (const QString &from : c.idle)
            idle.push_back(Hold(from));
        for (const QString &from : c.busy) {
            busy.push_back(Hold(from));
            ASSERT_NO_FATAL_FAILURE(StartRequest(*busy.back()));
        }
        // In the refused cases the live count must stay at this number.
        const int held = int(idle.size() + busy.size());

        const HttpAnswer answer = Get("/api/cell");
        EXPECT_EQ(answer.status, c.status) << answer.head.toStdString();
        if (c.madeWay < 0) {
            EXPECT_FALSE(answer.Json()["error"].toString().isEmpty());
            // A refused newcomer must not be counted among the live connections once answered.
            EXPECT_EQ(m_server->Listener().LiveConnections(), held);
        } else {
            // Only in cases with an idle connection to evict.
            QTcpSocket &gone = *idle[c.madeWay];
            WaitUntil([&] { return gone.state() == QAbstractSocket::UnconnectedState; }, 3000);
            EXPECT_EQ(gone.state(), QAbstractSocket::UnconnectedState);
        }
        for (int i = 0; i < int(idle.size()); ++i) {
            if (i != c.madeWay) {
                EXPECT_EQ(idle[i]->state(), QAbstractSocket::ConnectedState) << "idle " << i;
            }
        }
        for (const auto &socket : busy)
            EXPECT_EQ(socket->state(), QAbstractSocket::ConnectedState);
        // Closing every client socket before the next case, so each case starts from an empty
        // service.
        idle.clear();
        busy.clear();
        WaitUntilAllClosed();
    }
}

// An address at its share gives up its own longest-idle connection, never another
// address's, however long that one has been idle; a connection whose answer was written
// last counts as idle from then.
TEST_P(HostileClientTest, AnAddressAtItsShareGivesWayToItself)
{
    SetLimits(8, 2);
    const QString a = QStringLiteral("127.0.0.2");
    const QString b = QStringLiteral("127.0.0.3");
    // b1 and b2 are held first, so they are the longest idle of all.
    const auto b1 = Hold(b);
    const auto b2 = Hold(b);
    const auto a1 = Hold(a);
    const auto a2 = Hold(a);
    // Opens a connection from a and waits for the one it must take the place of.
    const auto takesPlaceOf = [&](QTcpSocket &gone) {
        auto socket = ConnectFrom(a, m_server->Port());
        WaitUntil([&] {
            return gone.state() == QAbstractSocket::UnconnectedState && socket->state() == QAbstractSocket::ConnectedState;
        }, 3000);
        EXPECT_EQ(gone.state(), QAbstractSocket::UnconnectedState);
        return socket;
    };
    // a is at its share of two. Its oldest idle, a1, goes, though b1 and b2 have been idle longer.
    const auto a3 = takesPlaceOf(*a1);
    // a2 is now mid-request and cannot be evicted.
    ASSERT_NO_FATAL_FAILURE(StartRequest(*a2));
    // a2, the older, has a request in progress: a3 goes.
    const auto a4 = takesPlaceOf(*a3);
    // Only a4 is idle from a, so it makes way for a5.
    const auto a5 = takesPlaceOf(*a4);
    // a2's answer is written after a5 came: a5 has been idle longer.
    a2->write("\r\n");
    QByteArray answer;
    WaitUntil([&] {
        answer += a2->readAll();
        // After the answer, idle connections are b1, b2, a2 and a5, four in all.
        return answer.contains("\"machine\":7") && m_server->Listener().IdleConnections() == 4;
    }, 3000);
    EXPECT_TRUE(answer.startsWith("HTTP/1.1 200")) << answer.left(200).toStdString();
    ASSERT_EQ(m_server->Listener().IdleConnections(), 4);
    // a5 has been idle since before a2's answer, so a5 goes and a2 stays.
    const auto a6 = takesPlaceOf(*a5);
    for (QTcpSocket *kept : {b1.get(), b2.get(), a2.get(), a6.get()})
        EXPECT_EQ(kept->state(), QAbstractSocket::ConnectedState);
    // b1, b2, a2 and a6 are the live connections left.
    EXPECT_EQ(m_server->Listener().LiveConnections(), 4);
}

TEST_P(HostileClientTest, ClientThatCrawlsIsCutAtTheDeadline)
{
    ListenerLimits limits;
    // Other limits revert to their defaults here.
    limits.requestDeadlineMs = 300;
    m_server->Listener().SetLimits(limits);
    QTcpSocket slow;
    slow.connectToHost(QStringLiteral("127.0.0.1"), m_server->Port());
    ASSERT_TRUE(slow.waitForConnected(2000));
    const QByteArray request = GetRequest("/api/cell");
    QElapsedTimer elapsed;
    elapsed.start();
    // The request is 43 bytes, so one byte per 50 ms would take about 2.15 s against the 300 ms
    // deadline.
    int sent = 0;
    // One byte every 50 ms: the request would need over a second.
    QTimer drip;
    QObject::connect(&drip, &QTimer::timeout, [&] {
        if (sent < request.size() && slow.state() == QAbstractSocket::ConnectedState)
            slow.write(request.mid(sent++, 1));
    });
    drip.start(50);
    WaitUntil([&] { return slow.state() == QAbstractSocket::UnconnectedState; }, 5000);
    EXPECT_EQ(slow.state(), QAbstractSocket::UnconnectedState);
    // The connection must be cut before the whole request has been sent.
    EXPECT_LT(sent, request.size());
    EXPECT_LT(elapsed.elapsed(), 3000);
    // An idle connection goes the same way; the service meanwhile serves others.
    QTcpSocket idle;
    idle.connectToHost(QStringLiteral("127.0.0.1"), m_server->Port());
    ASSERT_TRUE(idle.waitForConnected(2000));
    EXPECT_EQ(Get("/api/cell").status, 200);
    WaitUntil([&] { return idle.state() == QAbstractSocket::UnconnectedState; }, 5000);
    EXPECT_EQ(idle.state(), QAbstractSocket::UnconnectedState);
    WaitUntil([&] { return m_server->Listener().LiveConnections() == 0; }, 3000);
    EXPECT_EQ(m_server->Listener().LiveConnections(), 0);
}

TEST_P(HostileClientTest, KeepAliveClientIsServedRequestAfterRequest)
{
    QTcpSocket client;
    client.connectToHost(QStringLiteral("127.0.0.1"), m_server->Port());
    ASSERT_TRUE(client.waitForConnected(2000));
    // Each answer is read before the next request is written on the same connection.
    for (int i = 0; i < 3; ++i) {
        client.write(GetRequest("/api/cell"));
        QByteArray received;
        WaitUntil([&] {
            received += client.readAll();
            // The compact JSON body of the cell answer contains this text.
            return received.contains("\"machine\":7");
        }, 3000);
        EXPECT_TRUE(received.startsWith("HTTP/1.1 200")) << received.left(200).toStdString();
    }
}

ZELT_INSTANTIATE_ENGINES(HostileClientTest);

TEST(StatusSecretTest, ComparedWhole)
{
    EXPECT_TRUE(SecretsEqual("abc", "abc"));
    EXPECT_TRUE(SecretsEqual("", ""));
    EXPECT_FALSE(SecretsEqual("abc", "abd"));
    EXPECT_FALSE(SecretsEqual("abc", "ab"));
    EXPECT_FALSE(SecretsEqual("ab", "abc"));
    EXPECT_FALSE(SecretsEqual("", "a"));
    // Lengths are given so the embedded zero byte is part of each value; only the last byte
    // differs.
    EXPECT_FALSE(SecretsEqual(QByteArray("a\0b", 3), QByteArray("a\0c", 3)));
}

TEST(StatusSettingsTest, ReadAndChecked)
{
    struct Case
    {
        const char *ini;
        bool enabled;
        const char *address;
        bool tls;
        bool problem;
    };
    // Without a [Status] port the service is disabled, with the default address still set. A
    // wildcard address is a problem unless a token is set. An unparseable address reads as empty,
    // port 70000 is out of range, and a certificate without Nokkel is a problem while both
    // together mean TLS.
    const Case cases[] = {
        {"", false, "127.0.0.1", false, false},
        {"[Status]\r\nPort=8080\r\n", true, "127.0.0.1", false, false},
        {"[Status]\r\nPort=8080\r\nAdresse=::1\r\n", true, "::1", false, false},
        {"[Status]\r\nPort=8080\r\nAdresse=0.0.0.0\r\n", true, "0.0.0.0", false, true},
        {"[Status]\r\nPort=8080\r\nAdresse=0.0.0.0\r\nToken=abc\r\n", true, "0.0.0.0", false, false},
        {"[Status]\r\nPort=8080\r\nAdresse=not an address\r\n", true, "", false, true},
        {"[Status]\r\nPort=70000\r\n", true, "127.0.0.1", false, true},
        {"[Status]\r\nPort=8443\r\nSertifikat=/x/cert.pem\r\n", true, "127.0.0.1", true, true},
        {"[Status]\r\nPort=8443\r\nSertifikat=/x/cert.pem\r\nNokkel=/x/key.pem\r\n", true, "127.0.0.1", true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.ini);
        const StatusSettings settings = ReadStatusSettings(IniFile(QString::fromLatin1(c.ini)));
        EXPECT_EQ(settings.Enabled(), c.enabled);
        EXPECT_EQ(settings.address.toString(), c.address);
        EXPECT_EQ(settings.Tls(), c.tls);
        EXPECT_EQ(!settings.Problem().isEmpty(), c.problem) << settings.Problem().toStdString();
    }
}

// The page in a real browser: headless Chromium loads it, finds the stations and the
// warning list, and shows a new warning within a second; screenshots at phone and wall
// sizes go to ZELT_STATUS_SHOTS when set (docs/images is made that way).
class StatusPageTest : public StatusServiceTest
{
};

TEST_P(StatusPageTest, BrowserShowsTheCellAndFollowsIt)
{
    StartServer();
    QTemporaryDir shots;
    // Screenshots go to ZELT_STATUS_SHOTS when set, otherwise to a temporary folder removed after
    // the test.
    const QString shotFolder = qEnvironmentVariableIsSet("ZELT_STATUS_SHOTS") ? qEnvironmentVariable("ZELT_STATUS_SHOTS")
                                                                                : shots.path();
    QProcess browser;
    browser.setProcessChannelMode(QProcess::MergedChannels);
    // The script gets the page URL and the shot folder. It prints LOADED, then reads a warning
    // text from stdin and prints SHOWN with a time in milliseconds.
    browser.start("/usr/bin/python3", {"-u", qEnvironmentVariable("ZELT_SOURCE_DIR") + "/tests/status/page_check.py",
                                       QStringLiteral("http://127.0.0.1:%1/").arg(m_server->Port()), shotFolder});
    QByteArray output;
    // Stops waiting on the awaited word, on FAIL or when the script has exited, so a failure
    // doesn't wait out the timeout.
    const auto said = [&](const QByteArray &word) {
        output += browser.readAll();
        return output.contains(word) || output.contains("FAIL") || browser.state() == QProcess::NotRunning;
    };
    WaitUntil([&] { return said("LOADED"); }, 60000);
    ASSERT_TRUE(output.contains("LOADED")) << output.toStdString();

    // The cell source reads the database on each request, so this row reaches the page at its next
    // refresh.
    Run(QStringLiteral("Insert Into AktiveMeldinger (MaskNo, Melding, Dato, Slett) Values (7, 'Palett 2 mangler fikstur', %1, 0)")
            .arg(Lit(T0)));
    // Tells the script which text to wait for on the page.
    browser.write("Palett 2 mangler fikstur\n");
    WaitUntil([&] { return said("SHOWN"); }, 10000);
    const int shown = output.indexOf("SHOWN ");
    ASSERT_GE(shown, 0) << output.toStdString();
    // The number after "SHOWN " must be below 1000.
    EXPECT_LT(output.mid(shown + 6).split('\n').first().trimmed().toInt(), 1000) << output.toStdString();
    WaitUntil([&] { return browser.state() == QProcess::NotRunning; }, 30000);
    output += browser.readAll();
    EXPECT_EQ(browser.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(QFile::exists(shotFolder + "/status-phone.png"));
    EXPECT_TRUE(QFile::exists(shotFolder + "/status-wall.png"));
}

// Runs only on SQLite.
INSTANTIATE_TEST_SUITE_P(Sqlite, StatusPageTest, ::testing::Values(SqlEngine::Sqlite), EngineName);

// TLS with a certificate and key made here by openssl.
class TlsStatusTest : public StatusServiceTest
{
protected:
    void StartTlsServer()
    {
        // A self-signed RSA key and certificate for the loopback address. -nodes leaves the key
        // without a passphrase, so the server can load it.
        const int made = QProcess::execute("openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", m_key, "-out",
                                                       m_certificate, "-days", "2", "-subj", "/CN=127.0.0.1"});
        ASSERT_EQ(made, 0);
        // The fixture's usual start, with the PEM files and no token.
        StartServer(false, QString(), m_certificate, m_key);
    }

    const QString m_certificate = Folder() + "/cert.pem";
    const QString m_key = Folder() + "/key.pem";
};

TEST_P(TlsStatusTest, ServesOverTlsWithPemFiles)
{
    ASSERT_NO_FATAL_FAILURE(StartTlsServer());
    const HttpAnswer answer = Exchange(m_server->Port(), GetRequest("/api/cell"), true);
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.Json()["machine"].toInt(), Machine);
    // Plain text on the TLS port gets nowhere, and the port still serves TLS after it.
    EXPECT_EQ(Exchange(m_server->Port(), GetRequest("/api/cell"), false, 1500).status, 0);
    EXPECT_EQ(Exchange(m_server->Port(), GetRequest("/api/cell"), true).status, 200);

    // The key and certificate paths are swapped, so Start must fail and say why.
    StatusServer broken;
    StatusSettings settings;
    settings.certificateFile = m_key;
    settings.keyFile = m_certificate;
    QString error;
    EXPECT_FALSE(broken.Start(settings, error));
    EXPECT_FALSE(error.isEmpty());
}

// A connection that never began its handshake is idle: a TLS client takes the place of the
// longest-idle one, and the service frees every connection it took.
TEST_P(TlsStatusTest, IdleConnectionsMakeRoomForATlsClient)
{
    ASSERT_NO_FATAL_FAILURE(StartTlsServer());
    ListenerLimits limits;
    // Only maxConnections is set, so the per-address share keeps its default.
    limits.maxConnections = 2;
    m_server->Listener().SetLimits(limits);
    {
        IdleHoarder hoarder(m_server->Port(), false);
        hoarder.Open(QStringLiteral("127.0.0.2"));
        hoarder.Open(QStringLiteral("127.0.0.3"));
        WaitUntil([&] { return hoarder.Connected() == 2 && m_server->Listener().LiveConnections() == 2; }, 3000);
        ASSERT_EQ(m_server->Listener().LiveConnections(), 2);
        // The TLS client's connection evicts the longest-idle one, the first opened.
        EXPECT_EQ(Exchange(m_server->Port(), GetRequest("/api/cell"), true).status, 200);
        WaitUntil([&] { return hoarder.Closed() == 1; }, 3000);
        EXPECT_EQ(hoarder.Closed(), 1);
        // Only the second hoarder connection remains.
        EXPECT_EQ(hoarder.Connected(QStringLiteral("127.0.0.3")), 1);
    }
    // The hoarder's sockets are destroyed at the end of the block, and the service must then
    // release them all.
    WaitUntil([&] { return m_server->Listener().LiveConnections() == 0; }, 3000);
    EXPECT_EQ(m_server->Listener().LiveConnections(), 0);
}

INSTANTIATE_TEST_SUITE_P(Sqlite, TlsStatusTest, ::testing::Values(SqlEngine::Sqlite), EngineName);

} // namespace
} // namespace zelt::test
