// The machine communication window against a control that misbehaves: how long the
// supervisor needs before it answers a liveness request after each kind of abuse, how
// deep telegram handlers nest, and how much memory a round of abuse leaves behind.

#include "CIMBUS_TLB.h"
#include "CimbusU.h"
#include "LinkFrame.h"
#include "LinkWire.h"
#include "TempKat.h"
#include "Util.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QHash>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

using namespace zelt;

QByteArray Frame(const LinkTelegram &telegram)
{
    return QByteArray::fromStdString(EncodeFrame(ToFrameFields(telegram)));
}

QByteArray DdeFrame(int orderNum, const QString &data)
{
    return Frame(ToTelegram(DdeEvent{orderNum, data}));
}

// Bytes the allocator has handed out and not taken back.
qint64 HeapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return qint64(info.uordblks + info.hblkhd);
}

// A control that greets and then sends what it is told; it notes the nominal tool life
// requests (T_DATA_M with SFkt 90) that answer its liveness requests.
class Control
{
public:
    Control()
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            m_peer = m_server.nextPendingConnection();
            m_decoder.Reset();
            QObject::connect(m_peer, &QTcpSocket::readyRead, m_peer, [this] { Read(); });
        });
    }

    quint16 Port() const { return m_server.serverPort(); }

    void Send(const QByteArray &bytes)
    {
        if (m_peer)
            m_peer->write(bytes);
    }

    // When the request was answered (milliseconds since the epoch), 0 while it is not.
    qint64 AnsweredAt(int orderNum) const { return m_answered.value(orderNum); }

private:
    void Read()
    {
        const QByteArray bytes = m_peer->readAll();
        m_decoder.Feed(std::string_view(bytes.constData(), size_t(bytes.size())));
        FrameFields fields;
        while (m_decoder.Next(fields) == FrameDecoder::Result::Frame) {
            LinkTelegram telegram;
            if (!FromFrameFields(fields, telegram))
                continue;
            if (telegram.name == QLatin1String(HelloTelegram))
                m_peer->write(Frame(LinkTelegram{QLatin1String(HelloAnswerTelegram), {QStringLiteral("0"), telegram.fields.value(1)}, {}}));
            DataRequestJob job;
            if (FromTelegram(telegram, job) && job.sfkt == 90)
                m_answered.insert(job.orderNum, QDateTime::currentMSecsSinceEpoch());
        }
    }

    QTcpServer m_server;
    QTcpSocket *m_peer = nullptr;
    FrameDecoder m_decoder;
    QHash<int, qint64> m_answered;
};

// Notes how deep the handlers of the control's DDE requests nest.
class DepthForm : public TMaskinForm
{
public:
    int depth = 0;
    int deepest = 0;

protected:
    void CNC_R_DDEDATA_H(const DdeEvent &event) override
    {
        deepest = std::max(deepest, ++depth);
        TMaskinForm::CNC_R_DDEDATA_H(event);
        --depth;
    }
};

// One supervisor window connected to one control, on a settings file of its own.
class Cell
{
public:
    Cell()
    {
        SetSettingsFilePath(m_dir.filePath(QStringLiteral("Brya.ini")));
        const QString temp = m_dir.filePath(QStringLiteral("temp")) + '/';
        QDir().mkpath(temp);
        const QList<std::array<QString, 3>> values = {
            {"Program", "MaskNo", "0"},       {"Cimbus", "HostID", "ZELT1"},
            {"Cimbus", "MachineIP", "127.0.0.1"}, {"Cimbus", "MachinePort", QString::number(control.Port())},
            {"Cimbus", "TempKatalog", temp},  {"Cimbus", "NomFil", "TNOM.TXT"},
        };
        for (const auto &value : values)
            WriteIniString(value[0], value[1], value[2]);
        SetTestMode(false);
        SetTempFolder(temp);
        form = std::make_unique<DepthForm>();
        form->show();
    }

    ~Cell()
    {
        form.reset();
        SetSettingsFilePath(QString());
    }

    // Sends the bytes, then a liveness request; the seconds until it is answered, or -1
    // when it is not answered within the limit.
    double Abuse(const QByteArray &bytes, int limitMs = 300000)
    {
        control.Send(bytes);
        return Liveness(limitMs);
    }

    double Liveness(int limitMs = 300000)
    {
        const int orderNum = ++m_liveness;
        control.Send(DdeFrame(orderNum, QStringLiteral("11")));
        const qint64 sent = QDateTime::currentMSecsSinceEpoch();
        while (!control.AnsweredAt(orderNum) && QDateTime::currentMSecsSinceEpoch() - sent < limitMs)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        const qint64 answered = control.AnsweredAt(orderNum);
        return answered ? (answered - sent) / 1000.0 : -1;
    }

    QTemporaryDir m_dir;
    Control control;
    std::unique_ptr<DepthForm> form;

private:
    int m_liveness = 500000;
};

// A DDE request whose data is the given number of bytes.
void BM_LargeDdeField(benchmark::State &state)
{
    Cell cell;
    const QByteArray frame = DdeFrame(7, QString(state.range(0), 'X'));
    for (auto _ : state) {
        state.SetIterationTime(cell.Abuse(frame));
        state.counters["next_event_s"] = cell.Liveness();
    }
}
BENCHMARK(BM_LargeDdeField)->Arg(4 << 20)->Arg(16 << 20)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// A machine status whose twenty fields are texts of the given size where numbers belong.
void BM_NonNumericMachineStatus(benchmark::State &state)
{
    Cell cell;
    FrameFields fields{"R_MACHINE_H"};
    for (int i = 0; i < 20; ++i)
        fields.emplace_back(size_t(state.range(0)), 'x');
    const QByteArray frame = QByteArray::fromStdString(EncodeFrame(fields));
    for (auto _ : state) {
        const qint64 before = HeapInUse();
        state.SetIterationTime(cell.Abuse(frame));
        state.counters["heap_growth_MB"] = (HeapInUse() - before) / 1048576.0;
        state.counters["next_event_s"] = cell.Liveness();
    }
}
BENCHMARK(BM_NonNumericMachineStatus)->Arg(1 << 20)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// Rounds of unknown telegrams and refusal announcements with distinct names; the heap
// growth of the last round.
void BM_UnknownTelegramRounds(benchmark::State &state)
{
    Cell cell;
    const int count = int(state.range(0));
    int round = 0;
    for (auto _ : state) {
        QByteArray bytes;
        for (int i = 0; i < count; ++i) {
            const std::string name = "R_UNKNOWN" + std::to_string(round) + '_' + std::to_string(i) + "_H";
            bytes += QByteArray::fromStdString(EncodeFrame({name, "1"}));
            bytes += Frame(LinkTelegram{QLatin1String(RefuseTelegram),
                                        {QString::fromStdString(name), QStringLiteral("-98"), QStringLiteral("1")}, {}});
        }
        ++round;
        const qint64 before = HeapInUse();
        state.SetIterationTime(cell.Abuse(bytes));
        state.counters["heap_growth_MB"] = (HeapInUse() - before) / 1048576.0;
    }
}
BENCHMARK(BM_UnknownTelegramRounds)->Arg(100000)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

// Program upload requests that the control never answers, all in one write.
void BM_UnansweredUploadRequests(benchmark::State &state)
{
    Cell cell;
    QByteArray bytes;
    for (int k = 0; k < state.range(0); ++k)
        bytes += DdeFrame(1000 + k, QStringLiteral("201:P%1.MPF").arg(k));
    for (auto _ : state) {
        state.SetIterationTime(cell.Abuse(bytes));
        state.counters["handler_depth"] = cell.form->deepest;
    }
}
BENCHMARK(BM_UnansweredUploadRequests)->Arg(3000)->Arg(20000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
