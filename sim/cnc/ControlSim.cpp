/*
 * Simulates the control on a loopback TCP server. Each peer's bytes are decoded into telegrams
 * that are dispatched by name to handlers. The handlers change a simulated state (files, pallet
 * places, chips, tools) and answer with reports, file or variable telegrams. A peer must greet
 * first, and until then only greetings are handled. Single-shot timers drive the start delay, the
 * cycle and the pallet transports, and state changes are broadcast to greeted peers. Text
 * commands, taken from the state at construction or from a peer's command telegram, set faults,
 * move pallets by hand and send unasked telegrams.
 */
#include "ControlSim.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace zelt::sim {

namespace {

// A function-local static that starts on its first call. The constructor calls it, so machine time
// counts from when the first simulator is made.
QElapsedTimer &Uptime()
{
    static QElapsedTimer timer;
    if (!timer.isValid())
        timer.start();
    return timer;
}

qint64 NowSeconds()
{
    return QDateTime::currentSecsSinceEpoch();
}

bool IsNul(const QString &text)
{
    return text.isEmpty() || text == NulText();
}

// Where the answer file of a request goes on the PC: the path the request named, or a
// bare name the link puts into its receive folder.
QString LocalName(const DataRequestJob &job, const QString &fallback)
{
    if (!IsNul(job.name2))
        return job.name2;
    const QString name = FileNameOf(job.name1);
    return IsNul(name) ? fallback : name;
}

// The fault names a telegram answers to, most particular first: a variable set (the two
// DNCREM1 commands apart as DNCREM1:RESET and DNCREM1:START), the telegram, everything.
QStringList FaultKeys(const LinkTelegram &telegram)
{
    // For example, an R_VAR_M with the set "dncrem1" and command 4 gives DNCREM1:START, DNCREM1,
    // R_VAR_M and *. ApplyFault uses the first of these that has a fault.
    QStringList keys;
    if (telegram.name == QLatin1String("R_VAR_M")) {
        const QString set = telegram.fields.value(2).toUpper();
        if (set == QLatin1String("DNCREM1")) {
            const QString command = DataField(telegram.fields.value(4), 1);
            if (command == QLatin1String("1"))
                keys.append(QStringLiteral("DNCREM1:RESET"));
            else if (command == QLatin1String("4"))
                keys.append(QStringLiteral("DNCREM1:START"));
        }
        keys.append(set);
    }
    keys.append(telegram.name);
    keys.append(QStringLiteral("*"));
    return keys;
}

QString Flag(bool value)
{
    return value ? QStringLiteral("1") : QStringLiteral("0");
}

// Given as the answer to "help" and appended to the error for an unknown command.
const char helpText[] =
    "commands: fail NAME CODE [COUNT] | silence NAME|all [COUNT] | drop NAME|all [COUNT] | "
    "refuse NAME CODE COUNT | stuck-transport [COUNT] | chip STATION FIXTURE INDIVIDUAL | clear | "
    "cycle-ms N | transport-ms N | start-delay-ms N | system-ready 0|1 | safety-acknowledged 0|1 | "
    "fixture-connected 0|1 | hand-put STATION PALLET | hand-take STATION | chip-read STATION | "
    "abort | feed-hold | resume | request-program NAME | dde DATA | upload NAME [CODE] | "
    "loggstat [DATA] | tool-change INTERNAL | tool-load INTERNAL TNO [duplo D] [count C] [time T] | "
    "tool-unload INTERNAL | send-file LOCALNAME TEXT | oee DATA | palerror TEXT | send-var SET DATA | status | pstatus | "
    "positions | machine-status N | mode N | disconnect | files [FOLDER] | cat PATH | "
    "put PATH TEXT | places | active | orderdata | hmi";

} // namespace

ControlSim::ControlSim(const SimState &state, QObject *parent)
    : QObject(parent)
    , m_state(state)
    , m_server(new QTcpServer(this))
    , m_cycleTimer(new QTimer(this))
    , m_startTimer(new QTimer(this))
    , m_transportTimer(new QTimer(this))
{
    // Starts the uptime clock now, not at the first telegram, so machine time includes the time
    // before any peer connects.
    Uptime();
    // All three timers are single-shot and are started explicitly for each start delay, cycle or
    // transport.
    m_cycleTimer->setSingleShot(true);
    m_startTimer->setSingleShot(true);
    m_transportTimer->setSingleShot(true);
    connect(m_cycleTimer, &QTimer::timeout, this, &ControlSim::EndCycle);
    connect(m_startTimer, &QTimer::timeout, this, &ControlSim::StartCycle);
    connect(m_transportTimer, &QTimer::timeout, this, &ControlSim::FinishTransport);
    connect(m_server, &QTcpServer::newConnection, this, &ControlSim::NewConnection);
    // The commands run before Listen, while there are no peers, so their broadcasts reach nobody
    // and only their state changes take effect.
    for (const QString &command : m_state.commands)
        Command(command);
}

ControlSim::~ControlSim()
{
    // Signals are disconnected before the peer is deleted, so a disconnected signal during
    // teardown cannot reach DropPeer with a deleted peer. The sockets are children of this object.
    for (Peer *peer : m_peers) {
        peer->socket->disconnect(this);
        delete peer;
    }
}

quint16 ControlSim::Listen(quint16 port)
{
    // Returns 0 when listening fails. Port 0 returns the port the system chose.
    if (!m_server->listen(QHostAddress::LocalHost, port))
        return 0;
    return m_server->serverPort();
}

void ControlSim::Log(const QString &line)
{
    if (m_log)
        m_log(QDateTime::currentDateTime().toString(QStringLiteral("HH:mm:ss.zzz ")) + line);
}

void ControlSim::Event(const QString &line)
{
    Log(QStringLiteral("event: ") + line);
}

QString ControlSim::CycleText() const
{
    return QStringLiteral("program=%1 pallet=%2").arg(m_activeProgram).arg(m_state.places.value(StationMachine));
}

bool ControlSim::CycleBusy() const
{
    // A cycle counts as busy while machining (status 2), while waiting out the start delay, or
    // while in a feed hold.
    return m_machineStatus == 2 || m_startTimer->isActive() || m_held;
}

void ControlSim::NewConnection()
{
    // Takes every pending connection. The socket becomes a child of this object, and the Peer is
    // owned through m_peers until DropPeer.
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        auto *peer = new Peer;
        peer->socket = socket;
        socket->setParent(this);
        m_peers.append(peer);
        Log(QStringLiteral("connection from %1:%2").arg(socket->peerAddress().toString()).arg(socket->peerPort()));
        connect(socket, &QTcpSocket::readyRead, this, [this, peer] { ReadPeer(peer); });
        connect(socket, &QTcpSocket::disconnected, this, [this, peer] { DropPeer(peer); });
    }
}

void ControlSim::DropPeer(Peer *peer)
{
    // Returns if the peer was already removed, so the disconnected signal and an explicit call
    // after abort act only once. The socket is deleted later because this can run inside its own
    // signal.
    if (!m_peers.removeOne(peer))
        return;
    Log(QStringLiteral("connection closed"));
    peer->socket->disconnect(this);
    peer->socket->deleteLater();
    delete peer;
}

void ControlSim::ReadPeer(Peer *peer)
{
    const QByteArray bytes = peer->socket->readAll();
    peer->decoder.Feed(std::string_view(bytes.constData(), size_t(bytes.size())));
    FrameView fields;
    // Decodes every complete frame in the buffer. NeedMore waits for the next readyRead, and a
    // decoding error closes the connection. A frame that does not convert into a telegram is
    // skipped, and reading goes on.
    for (;;) {
        const FrameDecoder::Result result = peer->decoder.Next(fields);
        if (result == FrameDecoder::Result::NeedMore)
            return;
        if (result == FrameDecoder::Result::Error) {
            Log(QStringLiteral("broken frame, closing: ") + QString::fromStdString(peer->decoder.ErrorText()));
            peer->socket->abort();
            DropPeer(peer);
            return;
        }
        LinkTelegram telegram;
        QString error;
        if (!FromFrameFields(fields, telegram, &error)) {
            Log(QStringLiteral("refused telegram: ") + error);
            continue;
        }
        Handle(peer, telegram);
        // Handling can drop the peer, for example through a refused greeting, so the peer is not
        // used again once it has left the list.
        if (!m_peers.contains(peer))
            return;
    }
}

void ControlSim::Handle(Peer *peer, const LinkTelegram &telegram)
{
    Log(QStringLiteral("<- ") + TelegramLine(telegram));
    // A greeting is handled at any time, also from a peer that has already been accepted.
    if (telegram.name == QLatin1String(HelloTelegram)) {
        HandleHello(peer, telegram);
        return;
    }
    if (!peer->accepted) {
        Log(QStringLiteral("ignored: no greeting yet"));
        return;
    }
    if (telegram.name == QLatin1String(SimCommandTelegram)) {
        // The command's text answer goes back in a single-field answer telegram, and no fault is
        // applied to it.
        Write(peer, LinkTelegram{QLatin1String(SimAnswerTelegram), {Command(telegram.fields.value(0))}, {}});
        return;
    }
    const int orderNum = telegram.fields.value(0).toInt();
    // Faults are looked up after greetings and command telegrams, so those are never faulted. A
    // drop fault returns false, so handling goes on with its answers suppressed.
    if (ApplyFault(peer, telegram, orderNum))
        return;

    bool ok = true;
    if (telegram.name == QLatin1String("T_MACHINE_M")) {
        Answer(peer, MachineTelegram(orderNum));
    } else if (telegram.name == QLatin1String("C_SYNCH_M")) {
        // Only a synchronisation with field 1 equal to "1" is answered, with the machine telegram,
        // PSTATUS and PALPOS. Any other value gets no answer.
        if (telegram.fields.value(1) == QLatin1String("1")) {
            Answer(peer, MachineTelegram(0));
            Answer(peer, VarTelegram(QStringLiteral("PSTATUS"), QString::number(StatusBits())));
            Answer(peer, VarTelegram(QStringLiteral("PALPOS"),
                                     PalletPositionsData({m_state.places[100], m_state.places[1],
                                                          m_state.places[2], m_state.places[3]})));
        }
    } else if (telegram.name == QLatin1String("C_ORDER_M")) {
        OrderJob job;
        if ((ok = FromTelegram(telegram, job)))
            HandleOrder(peer, job);
    } else if (telegram.name == QLatin1String("C_DELETE_M")) {
        DeleteJob job;
        if ((ok = FromTelegram(telegram, job)))
            HandleDelete(peer, job);
    } else if (telegram.name == QLatin1String("T_DATA_M")) {
        DataRequestJob job;
        if ((ok = FromTelegram(telegram, job)))
            HandleDataRequest(peer, job);
    } else if (telegram.name == QLatin1String("R_DATA_M")) {
        DataSendJob job;
        if ((ok = FromTelegram(telegram, job)))
            HandleDataSend(peer, job, telegram.contents);
    } else if (telegram.name == QLatin1String("R_VAR_M")) {
        VarJob job;
        if ((ok = FromTelegram(telegram, job)))
            HandleVar(peer, job);
    } else if (telegram.name == QLatin1String("R_DDEDATA_M")) {
        // The HMI has taken the DDE answer or message.
        m_lastHmiMessage = telegram.fields.value(4);
        Report(peer, orderNum, ReportAcknowledged, AckDdeFinished);
    } else {
        Report(peer, orderNum, ReportFailed, -99);
    }
    // ok is false when the telegram could not be converted into its job. The failure report is
    // sent in addition to nothing else.
    if (!ok)
        Report(peer, orderNum, ReportFailed, -99);
    // Reset after each telegram, so a drop fault suppresses only the answers to that telegram.
    // Broadcasts go through Write and are never dropped.
    m_dropReports = false;
}

void ControlSim::HandleHello(Peer *peer, const LinkTelegram &telegram)
{
    const QString host = telegram.fields.value(0);
    const QString machine = telegram.fields.value(1);
    int code = 0;
    // An empty machine id or host list accepts any value. The machine id is checked before the
    // host.
    if (!m_state.machineId.isEmpty() && !machine.isEmpty()
        && machine.compare(m_state.machineId, Qt::CaseInsensitive) != 0)
        code = -100;
    else if (!m_state.hosts.isEmpty() && !m_state.hosts.contains(host, Qt::CaseInsensitive))
        code = -110;
    // The answer is sent even on refusal, and it is flushed before the disconnect so that it goes
    // out.
    Write(peer, LinkTelegram{QLatin1String(HelloAnswerTelegram), {QString::number(code), m_state.machineId}, {}});
    if (code != 0) {
        Log(QStringLiteral("greeting refused: %1").arg(ResultText(code)));
        peer->socket->flush();
        peer->socket->disconnectFromHost();
        return;
    }
    peer->accepted = true;
}

bool ControlSim::ApplyFault(Peer *peer, const LinkTelegram &telegram, int orderNum)
{
    // The first key that has a fault wins. remaining 0 means the fault lasts until cleared,
    // because the count is decremented only when it is positive. For example, "fail T_MACHINE_M -5
    // 2" applies twice and is then erased.
    auto fault = m_faults.end();
    for (const QString &key : FaultKeys(telegram)) {
        if ((fault = m_faults.find(key)) != m_faults.end())
            break;
    }
    if (fault == m_faults.end())
        return false;
    // The fault is copied before the erase, which invalidates the iterator.
    const Fault applied = *fault;
    if (fault->remaining > 0 && --fault->remaining == 0)
        m_faults.erase(fault);
    switch (applied.kind) {
    case Fault::Silence:
        Log(QStringLiteral("fault: silence"));
        return true;
    case Fault::FailReport:
        Log(QStringLiteral("fault: failure report %1").arg(applied.code));
        Report(peer, orderNum, ReportFailed, applied.code);
        return true;
    case Fault::DropAnswer:
        Log(QStringLiteral("fault: answers dropped"));
        m_dropReports = true;
        return false;
    }
    return false;
}

void ControlSim::HandleOrder(Peer *peer, const OrderJob &job)
{
    const QString path = job.names[0];
    SimFile *file = nullptr;
    auto found = m_state.files.find(FileKey(path));
    if (found != m_state.files.end())
        file = &found.value();
    // Evaluated once before the switch, so the running state is the one at the moment the order
    // arrives.
    const bool running = CycleBusy();
    switch (job.function) {
    case 2:  // load from the hard disk into the NC
        if (!file)
            return Report(peer, job.orderNum, ReportFailed, -262);
        file->inNc = true;
        return Report(peer, job.orderNum, ReportCompleted);
    case 3:  // load and activate
    case 5:  // activate a pallet transport program
        if (running)
            return Report(peer, job.orderNum, ReportFailed, -200);
        if (!file)
            return Report(peer, job.orderNum, ReportFailed, job.function == 3 ? -263 : -265);
        file->inNc = true;
        m_activeProgram = file->path;
        // Marks a pallet-change program. This lets a cycle start with an empty spindle and makes
        // EndCycle move or release pallets.
        m_programIsPalletChange = job.function == 5;
        m_programEnd = false;
        Report(peer, job.orderNum, ReportCompleted);
        BroadcastStatus();
        return;
    case 4:  // upload a file from the NC to the hard disk
        if (!file || !file->inNc)
            return Report(peer, job.orderNum, ReportFailed, -264);
        file->inNc = false;
        return Report(peer, job.orderNum, ReportCompleted);
    case 6:  // deactivate the active program
        if (running)
            return Report(peer, job.orderNum, ReportFailed, -266);
        m_activeProgram.clear();
        m_programIsPalletChange = false;
        return Report(peer, job.orderNum, ReportCompleted);
    default:
        return Report(peer, job.orderNum, ReportFailed, -99);
    }
}

void ControlSim::HandleDelete(Peer *peer, const DeleteJob &job)
{
    const QString key = FileKey(job.name1);
    // Only function 1 deletes, and never the active program's file.
    const bool active = !m_activeProgram.isEmpty() && FileKey(m_activeProgram) == key;
    if (job.function != 1 || !m_state.files.contains(key) || active)
        return Report(peer, job.orderNum, ReportFailed, -250);
    m_state.files.remove(key);
    Report(peer, job.orderNum, ReportAcknowledged);
}

const SimFile *ControlSim::FindReadable(const QString &path) const
{
    const QString key = FileKey(path);
    auto found = m_state.files.find(key);
    if (found != m_state.files.end())
        return &found.value();
    // A path through the cross-reference folder names the same file as its real folder.
    const QString wks = QStringLiteral("\\WKS.DIR\\");
    if (!key.startsWith(wks))
        return nullptr;
    const QString rest = key.mid(wks.size());
    const QString shortName = rest.section('\\', 0, 0).section('.', 0, 0);
    if (!m_state.xref.contains(shortName))
        return nullptr;
    found = m_state.files.find(m_state.xref.value(shortName) + '\\' + rest.section('\\', 1));
    return found == m_state.files.end() ? nullptr : &found.value();
}

void ControlSim::HandleDataRequest(Peer *peer, const DataRequestJob &job)
{
    // The answer names the requested path and carries the current time unless a file's own time
    // replaces it below.
    DataEvent answer{job.orderNum, job.sfkt, job.name1, QString(), int(NowSeconds()), 1};
    QByteArray contents;
    switch (job.sfkt) {
    case 10:
        // sfkt 10 lists a folder instead of reading a file.
        if (!FolderExists(m_state, job.name1))
            return Report(peer, job.orderNum, ReportFailed, -6003);
        // The folder is named, not a file: the listing gets a name of its own.
        answer.name2 = IsNul(job.name2) ? QStringLiteral("dir%1.txt").arg(job.orderNum) : job.name2;
        contents = FolderListing(m_state, job.name1);
        break;
    case 1: {
        const SimFile *file = FindReadable(job.name1);
        if (!file)
            return Report(peer, job.orderNum, ReportFailed, -300);
        // A file loaded into the NC cannot be read from the disk.
        if (file->inNc)
            return Report(peer, job.orderNum, ReportFailed, -320);
        answer.name2 = LocalName(job, FileNameOf(file->path));
        answer.dateVal = int(file->time);
        contents = file->contents;
        break;
    }
    case 90:
        // For sfkt 90 the order number selects the contents: the cross-reference file, a readable
        // log file, or otherwise the tools' nominal life file.
        if (job.orderNum == OrderNumber::CrossReference) {
            if (FileKey(job.name1) != FileKey(CrossReferenceRequest(QString()).name1))
                return Report(peer, job.orderNum, ReportFailed, -320);
            contents = CrossReferenceFile(m_state.xref);
        } else if (job.orderNum == OrderNumber::LogFile) {
            const SimFile *file = FindReadable(job.name1);
            if (!file)
                return Report(peer, job.orderNum, ReportFailed, -320);
            contents = file->contents;
        } else {
            contents = NominalLifeFile(m_state.tools);
        }
        answer.name2 = LocalName(job, QStringLiteral("TNomLT0.txt"));
        break;
    case 20:
        answer.name2 = LocalName(job, QStringLiteral("Tool.Txt"));
        contents = ToolDataFile(m_state.tools);
        break;
    default:
        return Report(peer, job.orderNum, ReportFailed, -99);
    }
    Answer(peer, ToFileTelegram(answer, contents));
}

void ControlSim::HandleDataSend(Peer *peer, const DataSendJob &job, const QByteArray &contents)
{
    // Only sfkt 1 and 90 with a name are accepted. The file is stored on the disk (not in the NC),
    // and the acknowledgement number depends on the sfkt.
    if ((job.sfkt != 1 && job.sfkt != 90) || IsNul(job.name1))
        return Report(peer, job.orderNum, ReportFailed, -400);
    PutFile(m_state, SimFile{job.name1, contents, job.dateVal, false});
    Report(peer, job.orderNum, ReportAcknowledged, job.sfkt == 90 ? AckNominalLifeTaken : AckFileTaken);
}

void ControlSim::HandleVar(Peer *peer, const VarJob &job)
{
    const QString set = job.varSet.toUpper();
    if (set == QLatin1String("DNCREM1")) {
        // Field 1 of DNCREM1 is the command. 1 resets, stopping any busy cycle and setting status
        // 1, and 4 starts a cycle.
        const QString command = DataField(job.varData, 1);
        if (command == QLatin1String("1")) {
            if (CycleBusy())
                StopCycle(QStringLiteral("reset"));
            m_machineStatus = 1;
            Report(peer, job.orderNum, ReportAcknowledged);
            BroadcastStatus();
        } else if (command == QLatin1String("4")) {
            HandleCycleStart(peer, job);
        } else {
            Report(peer, job.orderNum, ReportFailed, -820);
        }
    } else if (set == QLatin1String("PALDATA") && job.orderNum == OrderNumber::FixtureData) {
        // The fixture data has exactly 8 fields, and the fifth is split as fixture = code / 100
        // and individual = code % 100. For example, 1203 gives fixture 12, individual 3. It is
        // stored for the pallet at place 1, if there is one.
        const QStringList fields = job.varData.split('|');
        bool ok = fields.size() == 8;
        const int code = ok ? fields.at(4).toInt(&ok) : 0;
        if (!ok)
            return Report(peer, job.orderNum, ReportFailed, -820);
        if (m_state.places[1] > 0)
            m_state.chips[m_state.places[1]] = SimChip{code / 100, code % 100};
        Report(peer, job.orderNum, ReportAcknowledged);
    } else if (set == QLatin1String("PALDATA") || set == QLatin1String("PALETT1")) {
        HandlePalletPositions(peer, job);
    } else if (set == QLatin1String("ORDREVAR") || set == QLatin1String("PDOWNLOAD")) {
        if (set == QLatin1String("PDOWNLOAD")) {
            m_lastHmiMessage = job.varData;
        } else {
            OrderData data;
            if (!ParseOrderData(job.varData, data)) {
                Event(QStringLiteral("order data unreadable: ") + job.varData);
                return Report(peer, job.orderNum, ReportFailed, -820);
            }
            m_lastOrderData = job.varData;
            Event(QStringLiteral("order data order=%1 batch=%2 material=%3 operation=%4 serial=%5 workcentre=%6 "
                                 "document=%7 version=%8 name=%9")
                      .arg(data.order, data.batch, data.material, data.operation, data.serialNumber, data.workCentre,
                           data.documentNumber, data.documentVersion, data.documentName));
        }
        Report(peer, job.orderNum, ReportAcknowledged);
    } else if (set == QLatin1String("PALTRANS")) {
        HandleTransport(peer, job);
    } else if (set == QLatin1String("PSTLESE")) {
        bool ok = false;
        const int code = job.varData.toInt(&ok);
        if (!ok || !m_state.places.contains(code))
            return Report(peer, job.orderNum, ReportFailed, -820);
        ReadChip(code, peer, job.orderNum);
    } else {
        Report(peer, job.orderNum, ReportFailed, -810);
    }
}

void ControlSim::HandlePalletPositions(Peer *peer, const VarJob &job)
{
    QStringList fields = job.varData.split('|');
    // The data ends with four unused "-1" fields.
    if (fields.size() < 5 || fields.mid(fields.size() - 4) != QStringList(4, QStringLiteral("-1")))
        return Report(peer, job.orderNum, ReportFailed, -820);
    // For example, PALDATA "5|7|0|-1|-1|-1|-1" keeps 5, 7 and 0, and PALETT1 "7|-1|-1|-1|-1" keeps
    // 7.
    fields.resize(fields.size() - 4);
    QList<int> values;
    for (const QString &field : fields) {
        bool ok = false;
        values.append(field.toInt(&ok));
        if (!ok || values.last() < 0)
            return Report(peer, job.orderNum, ReportFailed, -820);
    }
    const bool withChanger = job.varSet.toUpper() == QLatin1String("PALDATA");
    // PALDATA starts at the changer code 100 and takes 2 to 4 values, and PALETT1 starts at code 1
    // and takes 1 to 3. So PALDATA 5|7|0 sets places 100 = 5, 1 = 7 and 2 = 0.
    if (values.size() > (withChanger ? 4 : 3) || values.size() < (withChanger ? 2 : 1))
        return Report(peer, job.orderNum, ReportFailed, -820);
    const int codes[] = {100, 1, 2, 3};
    for (int i = 0, code = withChanger ? 0 : 1; i < values.size(); ++i, ++code)
        m_state.places[codes[code]] = values.at(i);
    Report(peer, job.orderNum, ReportAcknowledged);
    BroadcastPositions();
}

void ControlSim::HandleTransport(Peer *peer, const VarJob &job)
{
    // The fields are from, target and pallet, and the target is translated by TransportTargetCode.
    // The checks run in order: the fields, another transport under way, a pallet at from with an
    // empty target, and then the interlocks.
    const QStringList fields = job.varData.split('|');
    bool ok = fields.size() == 3;
    int values[3] = {0, 0, 0};
    for (int i = 0; ok && i < 3; ++i)
        values[i] = fields.at(i).toInt(&ok);
    const int from = values[0];
    const int to = TransportTargetCode(values[1]);
    const int pallet = values[2];
    if (!ok || !m_state.places.contains(from) || !m_state.places.contains(to))
        return Report(peer, job.orderNum, ReportFailed, -820);
    if (m_transportPallet != 0)
        return Report(peer, job.orderNum, ReportFailed, -200);
    if (pallet <= 0 || m_state.places.value(from) != pallet || m_state.places.value(to) != 0)
        return Report(peer, job.orderNum, ReportFailed, -700);
    const QString interlock = TransportInterlock(from, to);
    if (!interlock.isEmpty()) {
        Event(QStringLiteral("refused transport of pallet %1 from %2 to %3: %4").arg(pallet).arg(from).arg(to).arg(interlock));
        return Report(peer, job.orderNum, ReportFailed, -700);
    }
    // A pallet that leaves the machine is no longer released.
    if (from == StationMachine)
        m_releasedPallet = 0;
    // The pallet leaves its place at once. While it travels it stands at no place and is held only
    // in m_transportPallet.
    m_state.places[from] = 0;
    m_transportPallet = pallet;
    m_transportFrom = from;
    m_transportTo = to;
    BroadcastPositions();
    // A stuck transport starts no timer, and only the "clear" command puts the pallet back.
    if (m_stuckTransports > 0) {
        --m_stuckTransports;
        Log(QStringLiteral("fault: transport of pallet %1 will never arrive").arg(pallet));
        return;
    }
    m_transportTimer->start(m_state.transportMs);
}

QString ControlSim::TransportInterlock(int fromCode, int toCode) const
{
    // The conditions are checked in this order, and the first that fails is the reason given.
    if (!m_systemReady)
        return QStringLiteral("the pallet system is not ready");
    if (!m_changeAreaSafe)
        return QStringLiteral("the safety of the change area is not acknowledged");
    if (m_fixtureConnected && (fromCode == StationMounting || toCode == StationMounting))
        return QStringLiteral("the fixture system is connected");
    if (fromCode == StationMachine && CycleBusy())
        return QStringLiteral("a cycle runs");
    // The spindle pallet may leave only once a pallet-out program has ended and released it in
    // EndCycle.
    if (fromCode == StationMachine && m_releasedPallet != m_state.places.value(StationMachine))
        return QStringLiteral("the pallet-out program has not ended");
    return QString();
}

void ControlSim::FinishTransport()
{
    // Guards against a timer that fires after "clear" has already put the pallet back.
    if (m_transportPallet == 0)
        return;
    const int pallet = m_transportPallet;
    const int to = m_transportTo;
    m_state.places[to] = pallet;
    m_transportPallet = 0;
    Event(QStringLiteral("transport arrived pallet=%1 from=%2 to=%3").arg(pallet).arg(m_transportFrom).arg(to));
    BroadcastPositions();
    if (to == StationChanger) {
        // The changer's reader sees the chip of every pallet that arrives.
        ReadChip(to);
        Broadcast(VarTelegram(QStringLiteral("PSTATUS"), QString::number(StatusBits())));
    }
}

void ControlSim::ReadChip(int code, Peer *asker, int orderNum)
{
    const int pallet = m_state.places.value(code);
    // An override set for the station wins over the chip stored for its pallet. An empty station
    // reports 0 for both values.
    const SimChip chip = m_chipOverrides.contains(code) ? m_chipOverrides.value(code) : m_state.chips.value(pallet);
    const LinkTelegram data = VarTelegram(QStringLiteral("PSTDATA"),
                                          StationDataText({code, pallet, pallet ? chip.fixture : 0,
                                                           pallet ? chip.individual : 0}),
                                          orderNum);
    // A requested read answers the one who asked; a read of the station's own accord
    // goes to everyone.
    if (asker)
        Answer(asker, data);
    else
        Broadcast(data);
}

QString ControlSim::PutByHand(int code, int pallet)
{
    // Pallet 0 means taking a pallet off. A put needs an empty station and a pallet that neither
    // stands elsewhere nor is being transported.
    if (pallet > 0) {
        if (m_state.places.value(code) != 0)
            return QStringLiteral("error: the station is taken");
        for (auto it = m_state.places.cbegin(); it != m_state.places.cend(); ++it) {
            if (it.value() == pallet)
                return QStringLiteral("error: pallet %1 stands at station %2").arg(pallet).arg(it.key());
        }
        if (pallet == m_transportPallet)
            return QStringLiteral("error: pallet %1 is being transported").arg(pallet);
    }
    // Checked for both putting and taking, so nothing changes at the machine during a cycle.
    if (code == StationMachine && CycleBusy())
        return QStringLiteral("error: a cycle runs");
    const int before = m_state.places.value(code);
    m_state.places[code] = pallet;
    Event(pallet > 0 ? QStringLiteral("pallet %1 put on station %2 by hand").arg(pallet).arg(code)
                     : QStringLiteral("pallet %1 taken off station %2 by hand").arg(before).arg(code));
    BroadcastPositions();
    // The station's reader sees what was put there.
    ReadChip(code);
    Broadcast(VarTelegram(QStringLiteral("PSTATUS"), QString::number(StatusBits())));
    return QStringLiteral("ok");
}

void ControlSim::HandleCycleStart(Peer *peer, const VarJob &job)
{
    // Checked in order: an active program, status 1 with no busy cycle, then a pallet at the
    // machine for a machining program.
    if (m_activeProgram.isEmpty())
        return Report(peer, job.orderNum, ReportFailed, -265);
    if (m_machineStatus != 1 || CycleBusy())
        return Report(peer, job.orderNum, ReportFailed, -200);
    if (!m_programIsPalletChange && m_state.places.value(StationMachine) == 0) {
        Event(QStringLiteral("refused start of %1: the spindle is empty").arg(m_activeProgram));
        return Report(peer, job.orderNum, ReportFailed, -805);
    }
    Report(peer, job.orderNum, ReportAcknowledged);
    BeginMachining();
}

void ControlSim::BeginMachining()
{
    m_programEnd = false;
    m_loadingFinished = false;
    // A delay of zero or less starts the cycle at once, with no start timer.
    if (m_state.startDelayMs <= 0) {
        StartCycle();
        return;
    }
    // Between the acknowledgement and the machining the axes already leave their safe
    // position.
    m_startTimer->start(m_state.startDelayMs);
    Broadcast(VarTelegram(QStringLiteral("PSTATUS"), QString::number(StatusBits())));
}

void ControlSim::StartCycle()
{
    m_machineStatus = 2;
    m_programEnd = false;
    m_loadingFinished = false;
    // Kept for EndCycle, which charges the elapsed seconds to the spindle and axis times.
    m_cycleStartedMs = Uptime().elapsed();
    // A machining cycle clears the released pallet, while a pallet-change cycle keeps it until
    // EndCycle decides.
    if (!m_programIsPalletChange)
        m_releasedPallet = 0;
    Event(QStringLiteral("cycle start ") + CycleText());
    // The machine time is the saved machine seconds plus the whole seconds of uptime.
    Broadcast(VarTelegram(QStringLiteral("LOGGSTAT"),
                          QStringLiteral("8|%1|%2|%3")
                              .arg(TimeField(m_state.machineSeconds + Uptime().elapsed() / 1000),
                                   TimeField(m_state.spindleSeconds), TimeField(m_state.axisSeconds))));
    BroadcastStatus();
    m_cycleTimer->start(m_state.cycleMs);
}

void ControlSim::EndCycle()
{
    // The seconds are rounded up and include any feed hold. For example, 1 500 ms gives 2 s for
    // the spindle and 2 × 4 / 5 = 1 s for the axes.
    const qint64 seconds = (Uptime().elapsed() - m_cycleStartedMs + 999) / 1000;
    m_state.spindleSeconds += seconds;
    m_state.axisSeconds += seconds * 4 / 5;
    if (m_programIsPalletChange) {
        int &machine = m_state.places[StationMachine];
        int &changer = m_state.places[StationChanger];
        // The pallet-in program loads the changer's pallet; the pallet-out program only
        // releases the spindle pallet for the transport that carries it away.
        if (machine == 0 && changer > 0) {
            machine = changer;
            changer = 0;
            m_loadingFinished = true;
            m_releasedPallet = 0;
            BroadcastPositions();
        } else {
            // A pallet-out cycle, or one with nothing to load, releases the spindle pallet so that
            // the transport interlock lets it leave.
            m_releasedPallet = machine;
        }
    }
    m_machineStatus = 1;
    m_programEnd = true;
    Event(QStringLiteral("cycle end %1 seconds=%2").arg(CycleText()).arg(seconds));
    BroadcastStatus();
}

void ControlSim::StopCycle(const QString &why)
{
    // Broadcasts nothing itself, so each caller sends the status when it needs to.
    m_cycleTimer->stop();
    m_startTimer->stop();
    m_held = false;
    m_machineStatus = 1;
    m_programEnd = false;
    Event(QStringLiteral("cycle aborted (%1) ").arg(why) + CycleText());
}

void ControlSim::HoldFeed()
{
    // remainingTime gives -1 when the timer is not running, so the remainder is clamped to 0, and
    // a resume then ends the cycle at once.
    m_heldRemainingMs = qMax(0, m_cycleTimer->remainingTime());
    m_cycleTimer->stop();
    m_held = true;
    m_machineStatus = 1;
    Event(QStringLiteral("feed hold ") + CycleText());
    BroadcastStatus();
}

void ControlSim::ResumeFeed()
{
    m_held = false;
    m_machineStatus = 2;
    // The cycle continues for the time that was left when the feed hold began.
    m_cycleTimer->start(m_heldRemainingMs);
    Event(QStringLiteral("feed resumed ") + CycleText());
    BroadcastStatus();
}

int ControlSim::StatusBits() const
{
    PalletSystemStatus status;
    status.systemReady = m_systemReady;
    // The changer is ready for loading only when the system is ready, a pallet waits at the
    // changer, the spindle is empty and no transport runs.
    status.changerReadyForLoading = m_systemReady && m_state.places.value(StationChanger) > 0
        && m_state.places.value(StationMachine) == 0 && m_transportPallet == 0;
    status.loadingFinished = m_loadingFinished;
    status.changeAreaSafe = m_changeAreaSafe;
    status.fixtureSystemDisconnected = !m_fixtureConnected;
    // Axes are in their safe position only while no cycle runs, starts or waits in a
    // feed hold.
    status.readyForPalletChange = !CycleBusy();
    status.programEnd = m_programEnd;
    return PalletSystemStatusData(status).toInt();
}

void ControlSim::BroadcastStatus()
{
    Broadcast(MachineTelegram(0));
    Broadcast(VarTelegram(QStringLiteral("PSTATUS"), QString::number(StatusBits())));
}

void ControlSim::BroadcastPositions()
{
    Broadcast(VarTelegram(QStringLiteral("PALPOS"),
                          PalletPositionsData({m_state.places[100], m_state.places[1],
                                               m_state.places[2], m_state.places[3]})));
}

// The telegram describes the three docks with their occupancy and pallet numbers. The machine
// place itself is not among them.
LinkTelegram ControlSim::MachineTelegram(int orderNum) const
{
    MachineEvent event;
    event.orderNum = orderNum;
    event.machineMode = m_state.machineMode;
    event.machineStatus = m_machineStatus;
    event.ncProgramm = m_activeProgram.isEmpty() ? NulText() : m_activeProgram;
    event.clampCubeSide = 1;
    const int docks[3] = {StationMounting, StationBuffer, StationChanger};
    for (int i = 0; i < 3; ++i) {
        event.dockPos[i] = docks[i];
        event.dockPosStatus[i] = m_state.places.value(docks[i]) > 0 ? 1 : 0;
        event.wpc[i] = QString::number(m_state.places.value(docks[i]));
    }
    return ToTelegram(event);
}

LinkTelegram ControlSim::VarTelegram(const QString &set, const QString &data, int orderNum) const
{
    return ToTelegram(VarEvent{orderNum, 0, set, NulText(), data});
}

void ControlSim::Report(Peer *peer, int orderNum, int typ, int number)
{
    ReportEvent report;
    report.orderNum = orderNum;
    report.typ = typ;
    report.number = {number};
    Answer(peer, ToTelegram(report));
}

void ControlSim::Answer(Peer *peer, const LinkTelegram &telegram)
{
    // Only answers to the telegram being handled are dropped, while broadcasts bypass this check.
    if (m_dropReports) {
        Log(QStringLiteral("fault: dropped -> ") + TelegramLine(telegram));
        return;
    }
    Write(peer, telegram);
}

void ControlSim::Broadcast(const LinkTelegram &telegram)
{
    // Peers that have not greeted receive no broadcasts.
    for (Peer *peer : std::as_const(m_peers)) {
        if (peer->accepted)
            Write(peer, telegram);
    }
}

void ControlSim::Write(Peer *peer, const LinkTelegram &telegram)
{
    Log(QStringLiteral("-> ") + TelegramLine(telegram));
    // The frame is a view, so it is written to the socket before anything else is encoded.
    const std::string_view frame = EncodeTelegram(telegram, m_encoder);
    peer->socket->write(frame.data(), qint64(frame.size()));
}

SimTool *ControlSim::FindTool(int internal)
{
    for (SimTool &tool : m_state.tools) {
        if (tool.internal == internal)
            return &tool;
    }
    return nullptr;
}

void ControlSim::SendSingleToolFile(const SimTool &tool)
{
    // The file of a single tool: sfkt 21, named after the tool number, with local name
    // T<internal>.TXT, sent to every greeted peer.
    Broadcast(ToFileTelegram(DataEvent{NextControlOrder(), 21, QString::number(tool.tno),
                                       QStringLiteral("T%1.TXT").arg(tool.internal), int(NowSeconds()), 1},
                             ToolDataFile({tool})));
}

QString ControlSim::Command(const QString &line)
{
    Log(QStringLiteral("command: ") + line);
    // words splits on spaces and drops empty words, while rest is the whole line after the first
    // space, with its inner spacing kept.
    const QStringList words = line.split(' ', Qt::SkipEmptyParts);
    const QString verb = words.value(0).toLower();
    const QString rest = line.section(' ', 1).trimmed();
    bool ok = true;
    // A missing word gives the fallback without an error. A word that is not a number clears ok,
    // and the final check turns the answer into an error.
    auto intAt = [&](int index, int fallback) {
        if (index >= words.size())
            return fallback;
        bool good = false;
        const int value = words.at(index).toInt(&good);
        ok = ok && good;
        return value;
    };
    // "all" becomes "*", the key that FaultKeys appends for every telegram.
    auto name = [&]() {
        const QString word = words.value(1);
        return word.compare(QLatin1String("all"), Qt::CaseInsensitive) == 0 ? QStringLiteral("*") : word.toUpper();
    };
    QString answer = QStringLiteral("ok");

    if (verb == QLatin1String("fail") && words.size() >= 3) {
        // By default a failure applies once, silence lasts until cleared (count 0), and a drop
        // applies once.
        m_faults.insert(name(), Fault{Fault::FailReport, intAt(2, 0), intAt(3, 1)});
    } else if (verb == QLatin1String("silence") && words.size() >= 2) {
        m_faults.insert(name(), Fault{Fault::Silence, 0, intAt(2, 0)});
    } else if (verb == QLatin1String("drop") && words.size() >= 2) {
        m_faults.insert(name(), Fault{Fault::DropAnswer, 0, intAt(2, 1)});
    } else if (verb == QLatin1String("refuse") && words.size() >= 4) {
        // The refusal is broadcast only when both numbers parse.
        const LinkTelegram refusal{QLatin1String(RefuseTelegram),
                                   {words.at(1).toUpper(), QString::number(intAt(2, 0)), QString::number(intAt(3, 1))},
                                   {}};
        if (ok)
            Broadcast(refusal);
    } else if (verb == QLatin1String("stuck-transport")) {
        m_stuckTransports = intAt(1, 1);
    } else if (verb == QLatin1String("chip") && words.size() >= 4) {
        bool known = false;
        const int code = ParseStationCode(words.at(1), &known);
        if (!known)
            return QStringLiteral("error: unknown station ") + words.at(1);
        m_chipOverrides.insert(code, SimChip{intAt(2, 0), intAt(3, 0)});
    } else if (verb == QLatin1String("clear")) {
        m_faults.clear();
        m_chipOverrides.clear();
        m_stuckTransports = 0;
        // A stuck transport returns its pallet to its starting place, while a transport whose
        // timer runs is left to arrive.
        if (m_transportPallet != 0 && !m_transportTimer->isActive()) {
            m_state.places[m_transportFrom] = m_transportPallet;
            m_transportPallet = 0;
        }
    } else if (verb == QLatin1String("cycle-ms")) {
        m_state.cycleMs = intAt(1, m_state.cycleMs);
    } else if (verb == QLatin1String("transport-ms")) {
        m_state.transportMs = intAt(1, m_state.transportMs);
    } else if (verb == QLatin1String("start-delay-ms")) {
        m_state.startDelayMs = intAt(1, m_state.startDelayMs);
    } else if (verb == QLatin1String("system-ready") || verb == QLatin1String("safety-acknowledged")
               || verb == QLatin1String("fixture-connected")) {
        const bool on = intAt(1, 1) != 0;
        if (!ok)
            return QStringLiteral("error: a number was expected");
        // Selects which of the three flags to set, so a single branch handles all three commands
        // and broadcasts the new status.
        bool &bit = verb == QLatin1String("system-ready")          ? m_systemReady
                    : verb == QLatin1String("safety-acknowledged") ? m_changeAreaSafe
                                                                   : m_fixtureConnected;
        bit = on;
        Event(QStringLiteral("%1 %2").arg(verb, Flag(on)));
        Broadcast(VarTelegram(QStringLiteral("PSTATUS"), QString::number(StatusBits())));
    } else if ((verb == QLatin1String("hand-put") && words.size() >= 3)
               || (verb == QLatin1String("hand-take") && words.size() >= 2)
               || (verb == QLatin1String("chip-read") && words.size() >= 2)) {
        bool known = false;
        const int code = ParseStationCode(words.at(1), &known);
        if (!known)
            return QStringLiteral("error: unknown station ") + words.at(1);
        if (verb == QLatin1String("chip-read")) {
            ReadChip(code);
        } else {
            const int pallet = verb == QLatin1String("hand-put") ? intAt(2, 0) : 0;
            // hand-put needs a positive pallet, and hand-take always passes 0.
            if (!ok || pallet < 0 || (verb == QLatin1String("hand-put") && pallet == 0))
                return QStringLiteral("error: a pallet number was expected");
            return PutByHand(code, pallet);
        }
    } else if (verb == QLatin1String("abort")) {
        if (!CycleBusy())
            return QStringLiteral("error: no cycle runs");
        StopCycle(QStringLiteral("operator"));
        BroadcastStatus();
    } else if (verb == QLatin1String("feed-hold")) {
        // A feed hold needs a machining cycle that is not already held.
        if (m_machineStatus != 2 || m_held)
            return QStringLiteral("error: no cycle is machining");
        HoldFeed();
    } else if (verb == QLatin1String("resume")) {
        if (!m_held)
            return QStringLiteral("error: no feed hold");
        ResumeFeed();
    } else if (verb == QLatin1String("request-program") && words.size() >= 2) {
        Broadcast(ToFileRequestTelegram(DataEvent{NextControlOrder(), 1, words.at(1), NulText(), 0, 0}));
    } else if (verb == QLatin1String("dde") && words.size() >= 2) {
        Broadcast(ToTelegram(DdeEvent{NextControlOrder(), rest}));
    } else if (verb == QLatin1String("upload") && words.size() >= 2) {
        // The code defaults to "201" when none is given.
        const QString code = words.value(2, QStringLiteral("201"));
        Broadcast(ToTelegram(VarEvent{NextControlOrder(), 0, QStringLiteral("PUPLOAD"), NulText(),
                                      code + '|' + EncodeCodedText(words.at(1), 32)}));
    } else if (verb == QLatin1String("loggstat")) {
        const QString data = rest.isEmpty()
            ? QStringLiteral("8|%1|%2|%3").arg(TimeField(m_state.machineSeconds + Uptime().elapsed() / 1000),
                                               TimeField(m_state.spindleSeconds), TimeField(m_state.axisSeconds))
            : rest;
        Broadcast(VarTelegram(QStringLiteral("LOGGSTAT"), data));
    } else if (verb == QLatin1String("tool-change") && words.size() >= 2) {
        const SimTool *tool = FindTool(intAt(1, 0));
        if (!tool)
            return QStringLiteral("error: no tool with internal number ") + words.at(1);
        SendSingleToolFile(*tool);
    } else if (verb == QLatin1String("tool-load") && words.size() >= 3) {
        // An operator puts a tool into the magazine: it is enabled whatever it was before.
        SimTool tool;
        QString why;
        if (!ParseSimTool(words.mid(1), tool, why))
            return QStringLiteral("error: ") + why;
        // Clearing the disabled bit makes a loaded tool enabled, and a tool with the same internal
        // number is replaced.
        tool.state &= ~ToolDisabledBit;
        if (SimTool *present = FindTool(tool.internal))
            *present = tool;
        else
            m_state.tools.append(tool);
        SendSingleToolFile(tool);
    } else if (verb == QLatin1String("tool-unload") && words.size() >= 2) {
        // The file of an unloaded tool still names it, with the disabled bit set.
        const int internal = intAt(1, 0);
        SimTool *present = FindTool(internal);
        if (!present)
            return QStringLiteral("error: no tool with internal number ") + words.at(1);
        // Copied before the removal, so the file sent afterwards still describes the tool.
        SimTool tool = *present;
        tool.state |= ToolDisabledBit;
        m_state.tools.removeIf([internal](const SimTool &t) { return t.internal == internal; });
        SendSingleToolFile(tool);
    } else if (verb == QLatin1String("send-file") && words.size() >= 2) {
        // A file the PC did not ask for, to a local name of the control's choosing.
        Broadcast(ToFileTelegram(DataEvent{NextControlOrder(), 1, QStringLiteral("UNASKED"), words.at(1),
                                           int(NowSeconds()), 1},
                                 line.section(' ', 2).toUtf8()));
    } else if (verb == QLatin1String("oee")) {
        Broadcast(VarTelegram(QStringLiteral("OEE1"), rest));
    } else if (verb == QLatin1String("palerror")) {
        Broadcast(VarTelegram(QStringLiteral("PALERROR"), rest));
    } else if (verb == QLatin1String("send-var") && words.size() >= 2) {
        // Whatever a faulty control might send, malformed data included.
        Broadcast(VarTelegram(words.at(1), line.section(' ', 2)));
    } else if (verb == QLatin1String("status")) {
        Broadcast(MachineTelegram(0));
    } else if (verb == QLatin1String("pstatus")) {
        Broadcast(VarTelegram(QStringLiteral("PSTATUS"), QString::number(StatusBits())));
    } else if (verb == QLatin1String("positions")) {
        BroadcastPositions();
    } else if (verb == QLatin1String("machine-status")) {
        m_machineStatus = intAt(1, m_machineStatus);
        if (ok)
            BroadcastStatus();
    } else if (verb == QLatin1String("mode")) {
        m_state.machineMode = intAt(1, m_state.machineMode);
        if (ok)
            BroadcastStatus();
    } else if (verb == QLatin1String("disconnect")) {
        // After the answer has gone out: the command may come from one of these peers.
        QTimer::singleShot(0, this, [this] {
            // Copied because DropPeer removes entries from m_peers during the loop.
            const QList<Peer *> peers = m_peers;
            for (Peer *peer : peers) {
                peer->socket->flush();
                peer->socket->abort();
                DropPeer(peer);
            }
        });
    } else if (verb == QLatin1String("files")) {
        QStringList entries;
        for (const SimFile &file : std::as_const(m_state.files)) {
            // Without a folder every file is listed, and each entry shows FN when the file is in
            // the NC and FM when it is not.
            if (words.size() < 2 || ParentFolder(file.path) == FileKey(words.at(1)))
                entries.append(QStringLiteral("%1,%2,%3").arg(file.path, file.inNc ? QStringLiteral("FN") : QStringLiteral("FM")).arg(file.contents.size()));
        }
        answer = entries.join(';');
    } else if (verb == QLatin1String("cat") && words.size() >= 2) {
        const SimFile *file = FindReadable(rest);
        // Reads through FindReadable, so paths through the cross-reference folder also work.
        answer = file ? QString::fromLatin1(file->contents) : QStringLiteral("error: no file ") + rest;
    } else if (verb == QLatin1String("put") && words.size() >= 3) {
        PutFile(m_state, SimFile{words.at(1), line.section(' ', 2).toLatin1(), NowSeconds(), false});
    } else if (verb == QLatin1String("places")) {
        answer = PalletPositionsData({m_state.places[100], m_state.places[1], m_state.places[2], m_state.places[3]});
    } else if (verb == QLatin1String("active")) {
        answer = m_activeProgram;
    } else if (verb == QLatin1String("orderdata")) {
        answer = m_lastOrderData;
    } else if (verb == QLatin1String("hmi")) {
        answer = m_lastHmiMessage;
    } else if (verb == QLatin1String("help")) {
        answer = QString::fromLatin1(helpText);
    } else {
        return QStringLiteral("error: unknown command; ") + QString::fromLatin1(helpText);
    }
    // Checked last, so a command that has already acted still answers with the error when one of
    // its numbers was not valid.
    if (!ok)
        return QStringLiteral("error: a number was expected");
    return answer;
}

} // namespace zelt::sim
