// TMachine and the link engine against a control that misbehaves:
// scripted servers on loopback that greet correctly and then send what a broken or
// hostile control could.

#include "CIMBUS_TLB.h"
#include "MachineLink.h"
#include "FakeClock.h"
#include "LinkFrame.h"
#include "ScriptedOperator.h"
#include "TempKat.h"
#include "Util.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QEventLoop>
#include <QHostAddress>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <malloc.h>

#include <algorithm>
#include <map>

namespace zelt {
namespace {

// Builds wire bytes from a telegram in two steps: ToFrameFields lays out the fields, then
// EncodeFrame wraps them in a frame.
QByteArray Frame(const LinkTelegram &telegram)
{
    return QByteArray::fromStdString(EncodeFrame(ToFrameFields(telegram)));
}

// Every RawPeerTest peer sends this answer first, with "0" as its first field and an empty second
// one. HostileControl instead echoes field 1 of the greeting it received.
QByteArray HelloAnswer()
{
    return Frame(LinkTelegram{QLatin1String(HelloAnswerTelegram), {QStringLiteral("0"), QString()}, {}});
}

// Tests give each connection distinct modes (101, 102, 103 …) as markers, so m_modes shows exactly
// which connection's status frames reached OnRxMACHINExH and in what order.
QByteArray StatusFrame(int mode)
{
    MachineEvent event;
    event.machineMode = mode;
    return Frame(ToTelegram(event));
}

// Each connection gets the next script: the bytes to send after the greeting, and whether
// to hang up afterwards.
struct Script
{
    // These bytes are appended to the greeting answer and sent in the same write, so a script can
    // follow a correct greeting with partial, malformed or oversized frames.
    QByteArray bytes;
    // When set, the peer hangs up right after flushing the script. Qt's disconnectFromHost writes
    // pending bytes before closing, so the script still arrives in full.
    bool hangUp = false;
    // After the greeting the peer takes nothing more of what the supervisor sends.
    bool stopReading = false;
};

// A loopback QTcpServer plays the control. Connections take scripts from m_scripts in accept
// order, and the TMachine's status events and link errors are collected into m_modes and m_errors
// for the checks.
class RawPeerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_clock.SetRealSliceMs(20);
        // Port 0 lets the system choose a free port. serverPort later hands that port to the
        // machine.
        ASSERT_TRUE(m_server.listen(QHostAddress::LocalHost, 0));
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            QTcpSocket *socket = m_server.nextPendingConnection();
            // m_connections counts accepts and picks the script. QList::value yields a default
            // Script (no bytes, no hang-up, reading) once the list is used up, so extra reconnects
            // only get the greeting answer.
            const Script script = m_scripts.value(m_connections++);
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, script] {
                // The property marks a socket whose greeting is already answered. The first
                // readyRead is treated as the supervisor's greeting, whatever it holds.
                if (socket->property("greeted").toBool()) {
                    // Later data is drained, except on a peer scripted to stop reading, where it
                    // is left unread.
                    if (!script.stopReading)
                        socket->readAll();
                    return;
                }
                socket->readAll();
                socket->setProperty("greeted", true);
                // A one-byte read buffer keeps Qt from pulling more from the kernel. The OS
                // buffers then fill and the supervisor's writes back up, which the stop-reading
                // tests rely on.
                if (script.stopReading)
                    socket->setReadBufferSize(1);
                socket->write(HelloAnswer() + script.bytes);
                socket->flush();
                if (script.hangUp)
                    socket->disconnectFromHost();
            });
        });
        QObject::connect(&m_machine, &TMachine::OnRxMACHINExH, [this](const MachineEvent &e) { m_modes.append(e.machineMode); });
        QObject::connect(&m_machine, &TMachine::LinkError, [this](const QString &text) { m_errors.append(text); });
        m_machine.SetMachineIP(QStringLiteral("127.0.0.1"));
        m_machine.SetMachinePort(m_server.serverPort());
        // A short reconnect delay lets tests that need two to four connections finish well inside
        // WaitFor's limit.
        m_machine.SetReconnectMs(20);
    }

    bool WaitFor(const std::function<bool()> &done) { return AppClock().WaitFor(done, 30000, 100); }

    test::FakeClock m_clock;
    QTcpServer m_server;
    QList<Script> m_scripts;
    int m_connections = 0;
    TMachine m_machine;
    QList<int> m_modes;
    QStringList m_errors;
};

// The first peer sends half of a mode-101 status frame and hangs up. Only 201 may arrive, over
// exactly two connections, so the half frame must be dropped with its connection and not joined to
// the next connection's bytes.
TEST_F(RawPeerTest, HalfAFrameThenHangUpLeavesNoTraceOnTheNextConnection)
{
    const QByteArray status = StatusFrame(101);
    m_scripts = {{status.left(status.size() / 2), true}, {StatusFrame(201), false}};
    m_machine.SetHostEnabled(true);
    ASSERT_TRUE(WaitFor([&] { return !m_modes.isEmpty(); }));
    EXPECT_EQ(m_modes, QList<int>{201});
    EXPECT_EQ(m_connections, 2);
}

// Four connections are involved. An HTTP reply and an oversized header each close the link with an
// error (two in all). The third peer sends mode 101 plus the first 9 bytes of a 102 frame and
// hangs up; that cut-off frame is neither delivered nor counted as an error. The fourth peer
// delivers 103.
TEST_F(RawPeerTest, GarbageAndOversizedFramesCloseTheLinkWhichReopens)
{
    // The explicit length of 8 keeps the embedded zero byte. Without it the QByteArray constructor
    // would stop at that byte as at the end of a C string.
    QByteArray oversized("ZC\x01\x00\xff\xff\xff\xff", 8);
    m_scripts = {{QByteArray("HTTP/1.0 200 OK\r\n\r\n"), false},
                 {oversized, false},
                 {StatusFrame(101) + StatusFrame(102).left(9), true},
                 {StatusFrame(103), false}};
    m_machine.SetHostEnabled(true);
    ASSERT_TRUE(WaitFor([&] { return m_modes.contains(103); }));
    EXPECT_EQ(m_modes, (QList<int>{101, 103}));
    EXPECT_EQ(m_errors.size(), 2);
    EXPECT_EQ(m_connections, 4);
}

// A single connection carries an unknown telegram name, an R_MACHINE_H with one field, and an
// R_DDEDATA_H whose first field is "z". Each is reported (three errors) and skipped. The status
// frame after them still arrives, and the link is never reopened.
TEST_F(RawPeerTest, UnknownTelegramsAreReportedAndSkipped)
{
    QByteArray bytes = QByteArray::fromStdString(EncodeFrame({"R_SOMETHING_H", "1"}));
    bytes += QByteArray::fromStdString(EncodeFrame({"R_MACHINE_H", "x"}));  // wrong field count
    bytes += Frame(LinkTelegram{QStringLiteral("R_DDEDATA_H"), {QStringLiteral("z"), QStringLiteral("11")}, {}});
    bytes += StatusFrame(101);
    m_scripts = {{bytes, false}};
    m_machine.SetHostEnabled(true);
    ASSERT_TRUE(WaitFor([&] { return !m_modes.isEmpty(); }));
    EXPECT_EQ(m_errors.size(), 3);
    EXPECT_EQ(m_connections, 1);
}

// This server never answers the greeting and writes a status frame straight away. The expected
// outcome is an error, no delivered mode, and a machine that does not count as connected.
TEST_F(RawPeerTest, TelegramsBeforeTheGreetingAreNotDelivered)
{
    QTcpServer rude;
    ASSERT_TRUE(rude.listen(QHostAddress::LocalHost, 0));
    QObject::connect(&rude, &QTcpServer::newConnection, [&] {
        QTcpSocket *socket = rude.nextPendingConnection();
        socket->write(StatusFrame(101));
    });
    m_machine.SetMachinePort(rude.serverPort());
    m_machine.SetHostEnabled(true);
    ASSERT_TRUE(WaitFor([&] { return !m_errors.isEmpty(); }));
    EXPECT_TRUE(m_modes.isEmpty());
    EXPECT_FALSE(m_machine.Connected());
}

TEST_F(RawPeerTest, AFrameThatStopsHalfWayClosesTheLinkOnlyAfterTheStallTime)
{
    // Only 1 MiB of body follows the declared size, so the frame can never complete. Only the
    // stall timer can end it.
    QByteArray header("ZC\x01\x00\x04\x00\x00\x00", 8);  // 64 MiB declared
    m_scripts = {{header + QByteArray(1 << 20, 'x'), false}, {StatusFrame(104), false}};
    // closed takes the application clock time at the LinkError. start is taken before the host is
    // enabled, so every byte arrives after it.
    QDateTime closed;
    QObject::connect(&m_machine, &TMachine::LinkError, [&closed] { closed = AppClock().Now(); });
    const QDateTime start = AppClock().Now();
    m_machine.SetHostEnabled(true);
    const int stallMs = m_machine.FrameStallMs();
    ASSERT_TRUE(AppClock().WaitFor([&] { return !m_errors.isEmpty(); }, stallMs + 30000, 100));
    // The last byte came after the start: the link held out at least the stall time.
    EXPECT_GE(start.msecsTo(closed), stallMs);
    // The error starts with a fixed text and goes on with the decoder's reason, which is printed
    // if the check fails.
    EXPECT_TRUE(m_errors.first().startsWith(QStringLiteral("Brutt telegramramme fra styringen: frame stalled")))
        << m_errors.first().toStdString();
    ASSERT_TRUE(WaitFor([&] { return m_modes.contains(104); }));
    EXPECT_EQ(m_connections, 2);
}

// Three refusals arrive on one connection. T_MACHINE_M is among the telegrams this PC sends, while
// R_NOTHING_M and R_MACHINE_H are not, and exactly those two give errors.
TEST_F(RawPeerTest, RefusalsEndWithTheirConnectionAndOnlyNameTelegramsThisPcSends)
{
    auto refuse = [](const QString &name) {
        return Frame(LinkTelegram{QLatin1String(RefuseTelegram), {name, QStringLiteral("-98"), QStringLiteral("5")}, {}});
    };
    m_scripts = {{refuse(QStringLiteral("T_MACHINE_M")) + refuse(QStringLiteral("R_NOTHING_M"))
                      + refuse(QStringLiteral("R_MACHINE_H")) + StatusFrame(101),
                  true},
                 {StatusFrame(102), false}};
    m_machine.SetHostEnabled(true);
    ASSERT_TRUE(WaitFor([&] { return m_modes.contains(101); }));
    EXPECT_EQ(m_errors.size(), 2);
    ASSERT_TRUE(WaitFor([&] { return m_modes.contains(102); }));
    // After the reconnect T_MACHINE_M(0) returns 0 again, so the refusal from the first connection
    // does not outlive it.
    EXPECT_EQ(m_machine.T_MACHINE_M(0), 0);
}

// Sends large variable sets to a control that reads nothing, until a send is refused or
// the limit of sends is reached; answers the last send's result.
int SendUntilRefused(TMachine &machine, int limit)
{
    // Each send carries 256 Ki characters. At 400 sends that is about 100 Mi characters, far past
    // the 4 MiB send buffer that one test sets.
    const QString data(256 * 1024, QLatin1Char('x'));
    int result = 0;
    // The loop stops at the first nonzero result. The answer is therefore that refusal, or 0 if
    // all limit sends were accepted.
    for (int n = 0; n < limit && result == 0; ++n) {
        result = machine.R_VAR_M(n, 0, QStringLiteral("SET"), QStringLiteral("D"), data);
        // Processing events between sends lets the socket write and the link notice the backlog.
        QCoreApplication::processEvents();
    }
    return result;
}

TEST_F(RawPeerTest, AControlThatStopsReadingFillsABoundedBufferThenTheLinkReopens)
{
    // The third field turns on stopReading for the first connection only. The second connection
    // reads normally and delivers 102.
    m_scripts = {{StatusFrame(101), false, true}, {StatusFrame(102), false}};
    m_machine.SetSendBufferBytes(4 * 1024 * 1024);
    m_machine.SetHostEnabled(true);
    ASSERT_TRUE(WaitFor([&] { return m_modes.contains(101); }));
    // With the bound set, the sends must end in ResultUnreachable and not run through all 400.
    // That refusal comes with exactly one error, and the link then reconnects.
    EXPECT_EQ(SendUntilRefused(m_machine, 400), ResultUnreachable);
    ASSERT_EQ(m_errors.size(), 1);
    EXPECT_TRUE(m_errors.first().startsWith(QStringLiteral("Styringen tar ikke imot: "))) << m_errors.first().toStdString();
    ASSERT_TRUE(WaitFor([&] { return m_modes.contains(102); }));
    EXPECT_EQ(m_connections, 2);
    EXPECT_EQ(m_machine.T_MACHINE_M(0), 0);
}

// This test keeps the default send buffer, and 160 sends stay under it (see the comment below), so
// no send is refused. The error must come from the stall timer instead, measured from the last
// send.
TEST_F(RawPeerTest, AControlThatStopsReadingIsReportedAfterTheStallTime)
{
    m_scripts = {{StatusFrame(101), false, true}, {StatusFrame(102), false}};
    m_machine.SetHostEnabled(true);
    ASSERT_TRUE(WaitFor([&] { return m_modes.contains(101); }));
    // More than the socket buffers of both sides take, less than the send buffer bound.
    EXPECT_EQ(SendUntilRefused(m_machine, 160), 0);
    const QDateTime lastSend = AppClock().Now();
    QDateTime reported;
    QObject::connect(&m_machine, &TMachine::LinkError, [&reported] { reported = AppClock().Now(); });
    const int stallMs = m_machine.FrameStallMs();
    ASSERT_TRUE(AppClock().WaitFor([&] { return !m_errors.isEmpty(); }, stallMs + 30000, 100));
    EXPECT_GE(lastSend.msecsTo(reported), stallMs);
    EXPECT_TRUE(m_errors.first().startsWith(QStringLiteral("Styringen tar ikke imot: ")))
        << m_errors.first().toStdString();
    ASSERT_TRUE(WaitFor([&] { return m_modes.contains(102); }));
    EXPECT_EQ(m_connections, 2);
}

// Builds a complete, unrequested one-part file: both names are the same, lastFile is 1, and the
// content is size bytes of 'N'.
QByteArray FileFrame(const QString &name, qsizetype size)
{
    DataEvent event;
    event.name1 = name;
    event.name2 = name;
    event.lastFile = 1;
    return Frame(ToFileTelegram(event, QByteArray(size, 'N')));
}

TEST_F(RawPeerTest, UnaskedFilesAreBoundedInSizeAndInCountPerFolder)
{
    QTemporaryDir folder;
    m_machine.SetReceiveFolder(folder.path());
    // The test sets 1000 bytes per unasked file and 2 unasked files per folder. The trace below
    // shows 1000 bytes is still accepted and 1001 is not.
    m_machine.SetUnsolicitedFileLimits(1000, 2);
    QStringList written;
    QList<int> failures;
    QObject::connect(&m_machine, &TMachine::OnRxDATAxH,
                     [&](const DataEvent &e) { written.append(QFileInfo(e.name2).fileName()); });
    QObject::connect(&m_machine, &TMachine::OnRxREPORTxH, [&](const ReportEvent &e) { failures.append(e.Number0()); });
    // Once the first connection's files are in, one is taken away: that makes room.
    QObject::connect(&m_machine, &TMachine::OnRxMACHINExH, [&](const MachineEvent &e) {
        if (e.machineMode == 101)
            QFile::remove(folder.filePath(QStringLiteral("A.MPF")));
    });
    // First connection, traced: A(10) is written, B(1000) is written, A(20) replaces A so the
    // folder still holds two files and it is written, C(10) is refused with two files already in,
    // and D(1001) is refused as too large. After mode 101, A is removed, so C on the second
    // connection fits. That gives written A, B, A, C.
    m_scripts = {{FileFrame(QStringLiteral("A.MPF"), 10) + FileFrame(QStringLiteral("B.MPF"), 1000)
                      + FileFrame(QStringLiteral("A.MPF"), 20) + FileFrame(QStringLiteral("C.MPF"), 10)
                      + FileFrame(QStringLiteral("D.MPF"), 1001) + StatusFrame(101),
                  true},
                 {FileFrame(QStringLiteral("C.MPF"), 10) + StatusFrame(102), false}};
    m_machine.SetHostEnabled(true);
    ASSERT_TRUE(WaitFor([&] { return m_modes.contains(102); }));
    EXPECT_EQ(written, (QStringList{QStringLiteral("A.MPF"), QStringLiteral("B.MPF"), QStringLiteral("A.MPF"),
                                    QStringLiteral("C.MPF")}));
    // Each of the two refused files is also answered with a report, and both reports carry the
    // same number.
    EXPECT_EQ(failures, (QList<int>{-300, -300}));
    ASSERT_EQ(m_errors.size(), 2);
    EXPECT_TRUE(m_errors.at(0).contains(QStringLiteral("2 unasked files already in"))) << m_errors.at(0).toStdString();
    EXPECT_TRUE(m_errors.at(1).contains(QStringLiteral("1001 bytes, at most 1000"))) << m_errors.at(1).toStdString();
    // The file that was too large must leave nothing in the folder.
    EXPECT_FALSE(QFileInfo::exists(folder.filePath(QStringLiteral("D.MPF"))));
}

// ---- The supervisor's link engine against a hostile control ----------------------------------

// A control that greets as it should, then sends what the test hands it and keeps what
// the supervisor sends back.
class HostileControl
{
public:
    // Listens on a free loopback port. Each new connection replaces m_peer, adds one to
    // connections, and resets the decoder, so a partial frame from the previous connection is not
    // joined to the new one's bytes.
    HostileControl()
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            m_peer = m_server.nextPendingConnection();
            ++connections;
            m_decoder.Reset();
            QObject::connect(m_peer, &QTcpSocket::readyRead, m_peer, [this] { Read(); });
        });
    }

    quint16 Port() const { return m_server.serverPort(); }
    // Send and HangUp act on the latest connection and need one to exist. HostileControlTest's
    // SetUp ensures this by asserting the link is connected.
    void Send(const QByteArray &bytes) { m_peer->write(bytes); }
    void HangUp() { m_peer->disconnectFromHost(); }

    // The T_DATA_M the supervisor sent, in order.
    QList<DataRequestJob> requests;
    // connections counts accepts. greetings counts HelloTelegram frames over all connections;
    // HostileStartUp uses it to see that the started program reached the control.
    int connections = 0;
    int greetings = 0;

private:
    // Feeds all available bytes to the decoder and takes out every complete frame. The loop stops
    // at the first non-Frame result, leaving a partial frame in the decoder for the next
    // readyRead. Frames that don't parse as telegrams are skipped. Greetings are answered, and
    // anything that parses as a data request is kept in requests.
    void Read()
    {
        const QByteArray bytes = m_peer->readAll();
        m_decoder.Feed(std::string_view(bytes.constData(), size_t(bytes.size())));
        FrameView fields;
        while (m_decoder.Next(fields) == FrameDecoder::Result::Frame) {
            LinkTelegram telegram;
            DataRequestJob request;
            if (!FromFrameFields(fields, telegram))
                continue;
            if (telegram.name == QLatin1String(HelloTelegram))
                ++greetings;
            if (telegram.name == QLatin1String(HelloTelegram))
                m_peer->write(Frame(LinkTelegram{QLatin1String(HelloAnswerTelegram), {QStringLiteral("0"), telegram.fields.value(1)}, {}}));
            else if (FromTelegram(telegram, request))
                requests.append(request);
        }
    }

    QTcpServer m_server;
    QTcpSocket *m_peer = nullptr;
    FrameDecoder m_decoder;
};

// Notes how deep the telegram handlers nest.
class DepthLink : public MachineLink
{
public:
    // The highest nesting of the overridden handlers seen so far. A value of 1 means no handler
    // was entered while another was still running.
    int deepest = 0;

    // Each override runs the base handler inside Run, so any handler entered while another is on
    // the stack raises the depth above 1.
    void CNC_R_MACHINE_H(const MachineEvent &e) override { Run([&] { MachineLink::CNC_R_MACHINE_H(e); }); }
    void CNC_R_REPORT_H(const ReportEvent &e) override { Run([&] { MachineLink::CNC_R_REPORT_H(e); }); }
    void CNC_T_DATA_H(const DataEvent &e) override { Run([&] { MachineLink::CNC_T_DATA_H(e); }); }
    void CNC_R_DATA_H(const DataEvent &e) override { Run([&] { MachineLink::CNC_R_DATA_H(e); }); }
    void CNC_R_VAR_H(const VarEvent &e) override { Run([&] { MachineLink::CNC_R_VAR_H(e); }); }
    void CNC_R_DDEDATA_H(const DdeEvent &e) override { Run([&] { MachineLink::CNC_R_DDEDATA_H(e); }); }

private:
    void Run(const std::function<void()> &handler)
    {
        deepest = std::max(deepest, ++m_depth);
        handler();
        --m_depth;
    }

    int m_depth = 0;
};

QByteArray DdeFrame(int orderNum, const QString &data)
{
    return Frame(ToTelegram(DdeEvent{orderNum, data}));
}

// Bytes the allocator has handed out and not taken back.
qint64 HeapInUse()
{
    // In glibc's mallinfo2, uordblks counts bytes in use in the arenas and hblkhd counts bytes in
    // mmap-ed blocks. Adding hblkhd covers large allocations such as multi-MiB frames.
    const struct mallinfo2 info = mallinfo2();
    return qint64(info.uordblks + info.hblkhd);
}

// Writes a settings file in a temporary folder that points the link at HostileControl's port. It
// then opens a DepthLink against that control, and every log line is counted against the texts
// that Watch registered.
class HostileControlTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(QDir().mkpath(Temp()));
        SetSettingsFilePath(m_dir.filePath(QStringLiteral("Brya.ini")));
        const QList<std::array<QString, 3>> values = {
            {"Program", "MaskNo", "0"},
            {"Program", "Logging", "1"},
            {"Cimbus", "HostID", "ZELT1"},
            {"Cimbus", "MachineIP", "127.0.0.1"},
            {"Cimbus", "MachinePort", QString::number(m_control.Port())},
            {"Cimbus", "TempKatalog", Temp()},
            {"Cimbus", "NomFil", "TNOM.TXT"},
        };
        for (const auto &value : values)
            ASSERT_TRUE(WriteIniString(value[0], value[1], value[2]));
        SetTestMode(false);
        SetTempFolder(Temp());
        m_link = std::make_unique<DepthLink>();
        m_link->CNC()->SetReconnectMs(20);
        // A line adds one for each watched text it contains. Only keys set by Watch exist, so
        // other lines cost nothing.
        QObject::connect(m_link.get(), &MachineLink::LogLineAdded, [this](const QString &line) {
            for (auto &[text, count] : m_counts)
                count += line.contains(text) ? 1 : 0;
        });
        m_clock.SetRealSliceMs(100);
        m_link->Open();
        m_clock.SetRealSliceMs(20);
        // Every test starts with the link connected, and m_control has already counted one
        // connection.
        ASSERT_TRUE(m_link->CNC()->Connected());
    }

    void TearDown() override
    {
        m_link.reset();
        SetSettingsFilePath(QString());
    }

    // The trailing slash is needed because callers add file names directly, as LogFile does.
    QString Temp() const { return m_dir.filePath(QStringLiteral("temp")) + '/'; }

    bool WaitFor(const std::function<bool()> &done, int timeoutMs = 60000)
    {
        return AppClock().WaitFor(done, timeoutMs, 100);
    }

    // The supervisor is alive when it answers a DDE request 11 with its T_DATA_M.
    bool AnswersLiveness()
    {
        // Each probe takes a fresh order number above 500000. The flood uses only 1000 to 20999,
        // so no earlier request can match a probe.
        const int orderNum = ++m_liveness;
        m_control.Send(DdeFrame(orderNum, QStringLiteral("11")));
        return WaitFor([&] {
            // The search covers every request ever received, so an answer that came before the
            // wait began still counts.
            return std::any_of(m_control.requests.begin(), m_control.requests.end(), [&](const DataRequestJob &r) {
                return r.orderNum == orderNum && r.sfkt == 90;
            });
        });
    }

    // Counts the log lines that hold one of the texts from now on; the lines themselves
    // are not kept, so that the test's own memory stays flat.
    void Watch(const QStringList &texts)
    {
        for (const QString &text : texts)
            m_counts[text] = 0;
    }
    // std::map::at throws std::out_of_range for any text that was not passed to Watch.
    qsizetype CountLines(const QString &text) const { return m_counts.at(text); }

    QByteArray LogFile() const
    {
        // The log file is named after the link's start time in yyyy-MM-dd-HH-mm-ss with ".Txt",
        // inside the temp folder. If it cannot be opened, the result is empty.
        QFile file(Temp() + m_link->StartTime().toString(QStringLiteral("yyyy-MM-dd-HH-mm-ss")) + QStringLiteral(".Txt"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir m_dir;
    test::FakeClock m_clock;
    test::ScriptedOperator m_operator;
    HostileControl m_control;
    std::unique_ptr<DepthLink> m_link;
    std::map<QString, qsizetype> m_counts;
    int m_liveness = 500000;
};

TEST_F(HostileControlTest, UnansweredRequestsAreHandledOneAfterAnotherNeverNested)
{
    constexpr int requests = 20000;
    const QString received = QStringLiteral("Mottatt R_DDEDATA_H: 201:");
    const QString started = QStringLiteral("Starter programoverføring til PC: ");
    const QString refused = QStringLiteral("Forespørsel fra styringen avvist, ");
    Watch({received, started, refused});
    QByteArray flood;
    for (int k = 0; k < requests; ++k)
        flood += DdeFrame(1000 + k, QStringLiteral("201:P%1.MPF").arg(k));
    // All 20000 DDE requests go out in one send, so the link receives them back to back.
    m_control.Send(flood);
    // The liveness request comes after the flood and is handled after it, in order.
    ASSERT_TRUE(AnswersLiveness());
    EXPECT_EQ(CountLines(received), requests);
    EXPECT_EQ(m_link->deepest, 1);

    // Every request is started or refused, none lost; the started ones go out in order.
    m_clock.SetRealSliceMs(0);
    // The test allows up to an hour for every request to be logged as started or refused.
    ASSERT_TRUE(WaitFor([&] { return CountLines(started) + CountLines(refused) == requests; }, 3600000));
    EXPECT_GT(CountLines(refused), 0);
    QList<int> uploads;
    // The uploads the supervisor sent are the requests with sfkt 1. Their count must equal the
    // started lines, and they must begin at 1000 and be sorted, so started uploads keep arrival
    // order.
    for (const DataRequestJob &request : m_control.requests) {
        if (request.sfkt == 1)
            uploads.append(request.orderNum);
    }
    ASSERT_EQ(uploads.size(), CountLines(started));
    EXPECT_EQ(uploads.first(), 1000);
    EXPECT_TRUE(std::is_sorted(uploads.begin(), uploads.end()));
    EXPECT_EQ(m_link->deepest, 1);
    EXPECT_TRUE(AnswersLiveness());
}

TEST_F(HostileControlTest, LargeTextsAreCutInTheShownLogAndNonNumbersRefusedUnread)
{
    const QString prefix = QStringLiteral("Mottatt R_DDEDATA_H: ");
    const QString refused = QStringLiteral("Ukjent telegram fra styringen: telegram R_MACHINE_H: field 1 is no number (1048576 bytes)");
    Watch({refused});
    for (const int size : {4 << 20, 16 << 20}) {
        SCOPED_TRACE(size);
        m_control.Send(DdeFrame(7, QString(size, 'X')));
        ASSERT_TRUE(AnswersLiveness());
        // The log shows the start of the line and how long it was; the file keeps more.
        const qsizetype length = QStringLiteral("00:00:00 ").size() + prefix.size() + size;
        const QString note = QStringLiteral(" … (") + QString::number(length) + QStringLiteral(" tegn)");
        const QStringList shown = m_link->LogLines().filter(note);
        ASSERT_EQ(shown.size(), 1);
        EXPECT_TRUE(shown.first().contains(prefix + QStringLiteral("XXX")));
        EXPECT_TRUE(shown.first().endsWith(note));
        // The shown line is held to 1000 characters plus the note, though the text holds millions.
        EXPECT_LE(shown.first().size(), 1000 + note.size());
        const QByteArray file = LogFile();
        // lastIndexOf finds this round's line, because the file also holds the line from the
        // earlier round.
        const qsizetype at = file.lastIndexOf((prefix + QStringLiteral("XXX")).toLatin1());
        ASSERT_GE(at, 0);
        const qsizetype end = file.indexOf('\n', at);
        // The file keeps more than 65000 bytes of the line, against the 1000 characters shown.
        EXPECT_GT(end - at, 65000);
        EXPECT_TRUE(file.mid(at, end - at).endsWith(" (" + QByteArray::number(length) + " tegn)"));
        m_link->AddLogLine(QStringLiteral("neste"));
    }

    FrameFields status{"R_MACHINE_H"};
    for (int i = 0; i < 20; ++i)
        status.emplace_back(size_t(1) << 20, 'x');
    const qint64 before = HeapInUse();
    m_control.Send(QByteArray::fromStdString(EncodeFrame(status)));
    // The test's own 20 MiB copy is freed before the measurement, so the growth measured is what
    // the link itself keeps.
    status.clear();
    ASSERT_TRUE(AnswersLiveness());
    EXPECT_EQ(CountLines(refused), 1);
    // About 20 MiB arrived, and heap growth must stay under 64 MiB.
    EXPECT_LT(HeapInUse() - before, 64 << 20);
    for (const QString &line : m_link->LogLines())
        EXPECT_LE(line.size(), 1100);
}

TEST_F(HostileControlTest, RoundsOfUnknownTelegramsAndRefusalsLeaveMemoryBounded)
{
    constexpr int rounds = 5;
    constexpr int telegrams = 20000;
    const QString unknown = QStringLiteral("Ukjent telegram fra styringen: unknown telegram R_UNKNOWN");
    Watch({unknown});
    QList<qint64> heap;
    for (int round = 0; round < rounds; ++round) {
        QByteArray bytes;
        for (int i = 0; i < telegrams; ++i) {
            // Names never repeat across rounds. For example, round 2 with i of 7 gives
            // R_UNKNOWN2_7_H.
            const std::string name = "R_UNKNOWN" + std::to_string(round) + '_' + std::to_string(i) + "_H";
            bytes += QByteArray::fromStdString(EncodeFrame({name, "1"}));
            // Every tenth telegram (2000 per round) is followed by a refusal naming it with H
            // turned into M, for example R_UNKNOWN2_7_M.
            if (i % 10 == 0)
                bytes += Frame(LinkTelegram{QLatin1String(RefuseTelegram),
                                            {QString::fromStdString(name).replace('H', 'M'), QStringLiteral("-98"), QStringLiteral("3")}, {}});
        }
        m_control.Send(bytes);
        ASSERT_TRUE(AnswersLiveness()) << round;
        // The connection ends and the link comes back.
        const int connections = m_control.connections;
        m_control.HangUp();
        // Waits until a new connection has been accepted and the link reports itself connected
        // again.
        ASSERT_TRUE(WaitFor([&] { return m_control.connections > connections && m_link->CNC()->Connected(); }));
        heap.append(HeapInUse());
    }
    EXPECT_EQ(CountLines(unknown), rounds * telegrams);
    // Although 100000 unknown lines are logged, at most 10000 log lines are kept.
    EXPECT_LE(m_link->LogLines().size(), 10000);
    // The first rounds fill the kept log; after that nothing may grow.
    EXPECT_LT(heap.last() - heap.at(1), 8 << 20) << (heap.last() - heap.at(1));
    EXPECT_EQ(m_link->CNC()->T_MACHINE_M(0), 0);
}

TEST_F(HostileControlTest, AFrameThatStallsClosesTheLinkWhichComesBack)
{
    const QString broken = QStringLiteral("Brutt telegramramme fra styringen: frame stalled");
    Watch({broken});
    QByteArray header("ZC\x01\x00\x04\x00\x00\x00", 8);
    m_control.Send(header + QByteArray(1 << 20, 'x'));
    // A count of two connections means the stalled frame closed the first link and the link came
    // back. The broken-frame line must be logged only once.
    ASSERT_TRUE(WaitFor([&] { return m_control.connections == 2 && m_link->CNC()->Connected(); }));
    EXPECT_EQ(CountLines(broken), 1);
    EXPECT_TRUE(AnswersLiveness());
}

// The supervisor started without a display and with its database out of reach: the
// message nobody can see is logged, and start-up goes on to connect to the control.
TEST(HostileStartUp, AnUnseenMessageDoesNotStopTheStart)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    HostileControl control;
    const QString settings = dir.filePath(QStringLiteral("Brya.ini"));
    QFile file(settings);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // QString::arg fills the lowest-numbered placeholders first and replaces every copy: the first
    // call fills both %1 entries and %2, and the second fills %3. The database sits in a folder
    // that does not exist.
    file.write(QStringLiteral("[Program]\r\nTemp=%1\r\n"
                              "[ADO]\r\nKilde=CONNECTIONBUILDER\r\nDataBase=Provider=SQLite;Data Source=%2\r\n"
                              "[Cimbus]\r\nHostID=ZELT1\r\nMachineIP=127.0.0.1\r\nMachinePort=%3\r\nTempKatalog=%1\r\n")
                   .arg(dir.filePath(QStringLiteral("temp")), dir.filePath(QStringLiteral("missing/cell.db")))
                   .arg(control.Port())
                   .toUtf8());
    file.close();
    QProcess zelt;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // BRYA_INI points the program at this settings file, and the offscreen platform gives it no
    // display.
    environment.insert(QStringLiteral("BRYA_INI"), settings);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    zelt.setProcessEnvironment(environment);
    zelt.start(QStringLiteral(ZELT_PATH), {});
    ASSERT_TRUE(zelt.waitForStarted(10000));
    // A limit for a failing start, not a measure of time.
    QDeadlineTimer limit(120000);
    // The loop ends once a greeting is seen, the process exits, or 120 s pass. Handling events in
    // 50 ms steps lets the server accept connections and read.
    while (control.greetings == 0 && zelt.state() == QProcess::Running && !limit.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_GE(control.greetings, 1);
    EXPECT_EQ(zelt.state(), QProcess::Running);
    // Termination is asked for first, and the process is killed only if it has not finished within
    // 10 s.
    zelt.terminate();
    if (!zelt.waitForFinished(10000))
        zelt.kill();
    // Standard error must hold the logged form of the database message that no one could see.
    EXPECT_TRUE(zelt.readAllStandardError().contains("Ubemannet: Melding \"Database\": Feil med tilkopling til database: / "));
}

} // namespace
} // namespace zelt
