// TMachine against a peer that misbehaves on the wire: a scripted server on loopback.

#include "CIMBUS_TLB.h"
#include "FakeClock.h"
#include "LinkFrame.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

namespace zelt {
namespace {

QByteArray Frame(const LinkTelegram &telegram)
{
    return QByteArray::fromStdString(EncodeFrame(ToFrameFields(telegram)));
}

QByteArray HelloAnswer()
{
    return Frame(LinkTelegram{QLatin1String(HelloAnswerTelegram), {QStringLiteral("0"), QString()}, {}});
}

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
    QByteArray bytes;
    bool hangUp = false;
};

class RawPeerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_clock.SetRealSliceMs(20);
        ASSERT_TRUE(m_server.listen(QHostAddress::LocalHost, 0));
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            QTcpSocket *socket = m_server.nextPendingConnection();
            const Script script = m_scripts.value(m_connections++);
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, script] {
                socket->readAll();
                if (socket->property("greeted").toBool())
                    return;
                socket->setProperty("greeted", true);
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

TEST_F(RawPeerTest, HalfAFrameThenHangUpLeavesNoTraceOnTheNextConnection)
{
    const QByteArray status = StatusFrame(101);
    m_scripts = {{status.left(status.size() / 2), true}, {StatusFrame(201), false}};
    m_machine.SetHostEnabled(true);
    ASSERT_TRUE(WaitFor([&] { return !m_modes.isEmpty(); }));
    EXPECT_EQ(m_modes, QList<int>{201});
    EXPECT_EQ(m_connections, 2);
}

TEST_F(RawPeerTest, GarbageAndOversizedFramesCloseTheLinkWhichReopens)
{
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

} // namespace
} // namespace zelt
