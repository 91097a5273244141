/*
 * Keeps one TCP link to a machine control and exchanges framed telegrams over it: it connects
 * while the host is enabled, greets with the host and machine ids, and sends nothing else until
 * the control's answer is accepted. Incoming bytes pass from the socket through the FrameDecoder
 * into a bounded inbox; DeliverPending, posted on the event queue, dispatches them one by one to
 * signals or to the file and refusal handlers. Every send goes through Admit, which answers with
 * an announced refusal or the greeting's failure, then Write, which encodes and bounds the bytes
 * waiting for the control. A stall timer restarts the link when a begun frame or waiting output
 * makes no progress, and every drop clears the connection's state and schedules a reconnect.
 */
#include "CIMBUS_TLB.h"

#include "Clock.h"
#include "LinkFrame.h"
#include "TextUtil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QScopeGuard>
#include <QTcpSocket>
#include <QTimer>

#include <stdexcept>

namespace zelt {

namespace {

const QString fileRefusedText = QStringLiteral("Fil fra styringen avvist: ");
const QString invalidTelegramText = QStringLiteral("Ugyldig telegram fra styringen: ");
const QString notReadingText = QStringLiteral("Styringen tar ikke imot: ");

// Telegrams decoded ahead of their handlers, at most; at least one is always taken, so
// the largest frame still passes. What is beyond waits in the socket, whose bounded
// buffer holds the control back.
constexpr std::size_t InboxTelegrams = 256;
// Measured in field bytes as WireBytes counts them, not in decoded telegrams.
constexpr qint64 InboxBytes = 16 * 1024 * 1024;
// Also the largest chunk FeedDecoder takes from the socket at once.
constexpr qint64 SocketBufferBytes = 1024 * 1024;
// How often a frame that has begun is checked for progress.
constexpr int StallCheckMs = 250;

// Only the fields' sizes are summed; this is what the inbox byte limit counts.
qint64 WireBytes(const FrameView &fields)
{
    qint64 bytes = 0;
    for (const std::string_view field : fields)
        bytes += qint64(field.size());
    return bytes;
}

bool HasFolderPart(const QString &name)
{
    // Both separators are refused whatever the platform, so no name can climb out of the receive
    // folder.
    return name.contains('/') || name.contains('\\');
}

// Reads a telegram's arguments and hands them on by the signal; false when they cannot be
// read.
template <class Event>
bool Deliver(TMachine &machine, void (TMachine::*signal)(const Event &), const LinkTelegram &telegram)
{
    Event event;
    // The signal is emitted only once every argument has been read.
    if (!FromTelegram(telegram, event))
        return false;
    emit (machine.*signal)(event);
    return true;
}

} // namespace

TMachine::TMachine(QObject *parent)
    : QObject(parent)
    , m_socket(new QTcpSocket(this))
    , m_reconnectTimer(new QTimer(this))
    , m_decoder(std::make_unique<FrameDecoder>())
    , m_encoder(std::make_unique<FrameEncoder>())
    , m_stallTimer(new QTimer(this))
{
    qRegisterMetaType<MachineEvent>();
    qRegisterMetaType<ReportEvent>();
    qRegisterMetaType<DataEvent>();
    qRegisterMetaType<VarEvent>();
    qRegisterMetaType<DdeEvent>();
    m_reconnectTimer->setSingleShot(true);
    connect(m_reconnectTimer, &QTimer::timeout, this, &TMachine::Connect);
    m_stallTimer->setInterval(StallCheckMs);
    connect(m_stallTimer, &QTimer::timeout, this, &TMachine::CheckProgress);
    m_socket->setReadBufferSize(SocketBufferBytes);
    connect(m_socket, &QTcpSocket::connected, this, &TMachine::SocketConnected);
    connect(m_socket, &QTcpSocket::disconnected, this, &TMachine::SocketDropped);
    connect(m_socket, &QTcpSocket::errorOccurred, this, [this] {
        // A refused or failed connection attempt never reaches "disconnected".
        if (m_socket->state() != QAbstractSocket::ConnectedState)
            SocketDropped();
    });
    connect(m_socket, &QTcpSocket::readyRead, this, &TMachine::ReadTelegrams);
    // Each chunk taken by the control refreshes the send progress, so the stall check measures
    // from the last accepted bytes.
    connect(m_socket, &QTcpSocket::bytesWritten, this, [this] {
        m_lastSendProgress = AppClock().Now();
        WatchProgress();
    });
}

TMachine::~TMachine()
{
    // Detached first so that abort cannot reach SocketDropped and schedule a reconnect on an
    // object being destroyed.
    m_socket->disconnect(this);
    m_socket->abort();
}

void TMachine::SetHostEnabled(bool enabled)
{
    if (enabled == m_hostEnabled)
        return;
    m_hostEnabled = enabled;
    if (enabled)
        Connect();
    else
        Disconnect();
}

QString TMachine::ReceiveFolder() const
{
    // With no folder configured, files go to the system temp folder.
    return m_receiveFolder.isEmpty() ? QDir::tempPath() : m_receiveFolder;
}

void TMachine::Connect()
{
    // A connection in progress or in place is left alone, so repeated calls open at most one.
    if (!m_hostEnabled || m_socket->state() != QAbstractSocket::UnconnectedState)
        return;
    // Bytes left from an earlier connection must not be taken for the start of the new stream.
    m_decoder->Reset();
    m_socket->connectToHost(m_machineIp, quint16(m_machinePort));
}

void TMachine::Disconnect()
{
    m_reconnectTimer->stop();
    // SocketDropped schedules a reconnect again while the host is still enabled; called from
    // SetHostEnabled(false) it does not.
    SocketDropped();
    // A file requested before the disconnect and arriving on a later connection counts as unasked.
    m_expectedFiles.clear();
}

void TMachine::ScheduleReconnect()
{
    // The timer is single-shot, so at most one reconnect is pending.
    if (m_hostEnabled && !m_reconnectTimer->isActive())
        m_reconnectTimer->start(m_reconnectMs);
}

void TMachine::SetAccepted(bool accepted)
{
    if (accepted == m_accepted)
        return;
    m_accepted = accepted;
    emit ConnectedChanged(accepted);
}

void TMachine::SocketConnected()
{
    // The control must know which host speaks and the host which control answers;
    // nothing else is sent until the greeting has been accepted.
    LinkTelegram hello{QLatin1String(HelloTelegram), {m_hostId, m_machineId}, {}};
    // Stamped before writing so the stall check counts from this send.
    m_lastSendProgress = AppClock().Now();
    m_socket->write(QByteArray::fromStdString(EncodeTelegram(hello)));
    WatchProgress();
}

void TMachine::SocketDropped()
{
    // Nothing of a connection outlives it: its telegrams not yet handled, its half frame
    // and the refusals it announced.
    SetAccepted(false);
    m_decoder->Reset();
    m_inbox.clear();
    m_inboxBytes = 0;
    m_partialFrame = false;
    m_stallTimer->stop();
    m_refusals.clear();
    if (m_socket->state() != QAbstractSocket::UnconnectedState)
        m_socket->abort();
    ScheduleReconnect();
}

void TMachine::ReadTelegrams()
{
    bool partialFrame = false;
    // At least one telegram is decoded even when the inbox is over its limits; otherwise decoding
    // stops there and the rest stays in the decoder and the socket.
    while (m_inbox.empty() || (m_inbox.size() < InboxTelegrams && m_inboxBytes < InboxBytes)) {
        FrameView fields;
        const FrameDecoder::Result result = m_decoder->Next(fields);
        if (result == FrameDecoder::Result::Error) {
            BreakLink(QString::fromStdString(m_decoder->ErrorText()));
            return;
        }
        // Frames already in the decoder are taken before more bytes are read from the socket.
        if (result == FrameDecoder::Result::Frame) {
            Accept(fields);
            continue;
        }
        if (!FeedDecoder()) {
            // Only a decoder holding bytes after the socket ran dry is a begun frame; stopping at
            // the inbox limit leaves this false.
            partialFrame = m_decoder->BufferedBytes() > 0;
            break;
        }
    }
    m_partialFrame = partialFrame;
    WatchProgress();
    ScheduleDelivery();
}

// Moves what the socket holds into the decoder; false when it holds nothing.
bool TMachine::FeedDecoder()
{
    if (m_socket->bytesAvailable() <= 0)
        return false;
    const QByteArray bytes = m_socket->read(SocketBufferBytes);
    m_decoder->Feed(std::string_view(bytes.constData(), size_t(bytes.size())));
    // Stamped only when bytes arrive, which is what the frame stall check measures.
    m_lastProgress = AppClock().Now();
    return true;
}

void TMachine::Accept(const FrameView &fields)
{
    LinkTelegram telegram;
    QString error;
    // A frame whose fields are no telegram is reported and dropped; the link stays up since
    // framing is intact.
    if (!FromFrameFields(fields, telegram, &error)) {
        emit LinkError(QStringLiteral("Ukjent telegram fra styringen: ") + error);
        return;
    }
    const qint64 bytes = WireBytes(fields);
    m_inbox.emplace_back(std::move(telegram), bytes);
    m_inboxBytes += bytes;
}

// A frame that has begun and waits for the rest of its bytes is watched, and so are bytes
// that wait for the control to take them; complete frames held back while the handlers
// catch up are not the control's fault.
void TMachine::WatchProgress()
{
    // The timer runs while a frame is half read or output waits, and stops once neither holds.
    if (!m_partialFrame && m_socket->bytesToWrite() == 0)
        m_stallTimer->stop();
    else if (!m_stallTimer->isActive())
        m_stallTimer->start();
}

void TMachine::CheckProgress()
{
    const QDateTime now = AppClock().Now();
    // A frame whose last bytes came at time t is broken at the first 250 ms check at or after t
    // plus m_frameStallMs.
    if (m_partialFrame && now >= m_lastProgress.addMSecs(m_frameStallMs)) {
        BreakLink(QStringLiteral("frame stalled after %1 bytes, nothing more for %2 ms")
                      .arg(m_decoder->BufferedBytes())
                      .arg(m_frameStallMs));
        return;
    }
    const qint64 waiting = m_socket->bytesToWrite();
    // Output the control does not take restarts the link without calling the framing broken.
    if (waiting > 0 && now >= m_lastSendProgress.addMSecs(m_frameStallMs)) {
        RestartLink(notReadingText
                    + QStringLiteral("%1 bytes wait to go out, nothing taken for %2 ms").arg(waiting).arg(m_frameStallMs));
        return;
    }
    WatchProgress();
}

// The stream has lost its framing for good: only a new connection can recover it.
void TMachine::BreakLink(const QString &reason)
{
    RestartLink(QStringLiteral("Brutt telegramramme fra styringen: ") + reason);
}

void TMachine::RestartLink(const QString &text)
{
    emit LinkError(text);
    m_socket->abort();
    SocketDropped();
}

void TMachine::ScheduleDelivery()
{
    // At most one delivery is posted at a time; an empty inbox posts none.
    if (m_deliveryPosted || m_inbox.empty())
        return;
    m_deliveryPosted = true;
    QMetaObject::invokeMethod(this, &TMachine::DeliverPending, Qt::QueuedConnection);
}

// Hands on the telegrams waiting now, one at a time, from the event queue: never from
// inside the socket's read notification (which Qt does not repeat while it is being
// handled) and never inside another telegram's handler.
void TMachine::DeliverPending()
{
    m_deliveryPosted = false;
    // A handler that runs the event loop must not start a nested pass; the outer loop continues
    // with the inbox.
    if (m_delivering)
        return;
    // The count is fixed at the start, so telegrams decoded meanwhile wait for the next pass; the
    // empty check covers a handler that dropped the link and cleared the inbox.
    for (std::size_t n = m_inbox.size(); n > 0 && !m_inbox.empty(); --n) {
        // Taken out and popped before dispatch, so a handler clearing the inbox cannot pull the
        // telegram from under it.
        const LinkTelegram telegram = std::move(m_inbox.front().first);
        m_inboxBytes -= m_inbox.front().second;
        m_inbox.pop_front();
        {
            m_delivering = true;
            // The guard clears the flag even if the handler throws.
            const auto done = qScopeGuard([this] { m_delivering = false; });
            Dispatch(telegram);
        }
        emit Delivered();
    }
    // Resumes decoding what the inbox limits held back, which posts the next delivery.
    ReadTelegrams();
}

void TMachine::Dispatch(const LinkTelegram &telegram)
{
    if (telegram.name == QLatin1String(HelloAnswerTelegram)) {
        HandleHello(telegram);
        return;
    }
    // Before acceptance everything but the greeting answer is reported and dropped.
    if (!m_accepted) {
        emit LinkError(QStringLiteral("Telegram før hilsen: ") + telegram.name);
        return;
    }
    bool ok = false;
    if (telegram.name == QLatin1String("R_MACHINE_H")) {
        ok = Deliver(*this, &TMachine::OnRxMACHINExH, telegram);
    } else if (telegram.name == QLatin1String("R_REPORT_H")) {
        ok = Deliver(*this, &TMachine::OnRxREPORTxH, telegram);
    } else if (telegram.name == QLatin1String("T_DATA_H")) {
        ok = Deliver(*this, &TMachine::OnTxDATAxH, telegram);
    } else if (telegram.name == QLatin1String("R_DATA_H")) {
        ok = true;
        HandleFile(telegram);
    } else if (telegram.name == QLatin1String("R_VAR_H")) {
        ok = Deliver(*this, &TMachine::OnRxVARxH, telegram);
    } else if (telegram.name == QLatin1String("R_DDEDATA_H")) {
        ok = Deliver(*this, &TMachine::OnRxDDEDATAxH, telegram);
    } else if (telegram.name == QLatin1String(RefuseTelegram)) {
        ok = true;
        HandleRefusal(telegram);
    } else if (telegram.name == QLatin1String(SimAnswerTelegram)) {
        ok = true;
        emit SimAnswer(telegram.fields.value(0));
    }
    // Unknown names reach here with ok still false.
    if (!ok)
        emit LinkError(invalidTelegramText + TelegramLine(telegram));
}

void TMachine::HandleHello(const LinkTelegram &telegram)
{
    bool ok = false;
    const int code = telegram.fields.value(0).toInt(&ok);
    const QString machine = telegram.fields.value(1);
    // Accepted on code 0 when no machine id is configured or the answering machine matches it,
    // ignoring case.
    if (ok && code == 0 && (m_machineId.isEmpty() || machine.compare(m_machineId, Qt::CaseInsensitive) == 0)) {
        m_refusedCode = 0;
        SetAccepted(true);
        return;
    }
    // A control that refuses this host, or a different machine than configured, gets no
    // telegrams: the sends answer with the code until a later greeting succeeds.
    m_refusedCode = ok && code != 0 ? code : -100;
    emit LinkError(QStringLiteral("Styringen avviste forbindelsen: ") + ResultText(m_refusedCode));
    m_socket->abort();
    SocketDropped();
}

void TMachine::HandleRefusal(const LinkTelegram &telegram)
{
    bool codeOk = false;
    bool countOk = false;
    const int code = telegram.fields.value(1).toInt(&codeOk);
    const int count = telegram.fields.value(2).toInt(&countOk);
    // A refusal needs a non-zero code and a count of 0 or more; anything else is reported and
    // ignored.
    if (!codeOk || !countOk || code == 0 || count < 0) {
        emit LinkError(invalidTelegramText + TelegramLine(telegram));
        return;
    }
    // Only the telegrams this PC sends can be refused; announcements for any other name
    // would only pile up.
    const QString name = telegram.fields.value(0);
    if (!IsHostTelegram(name)) {
        emit LinkError(invalidTelegramText + TelegramLine(telegram));
        return;
    }
    // A count of 0 lifts the refusal; any other count replaces an earlier one for the same name.
    if (count == 0)
        m_refusals.remove(name);
    else
        m_refusals.insert(name, Refusal{code, count});
}

QString TMachine::LocalTargetFor(const QString &name2) const
{
    // A path this PC asked for is used exactly as requested, even a full path.
    if (m_expectedFiles.contains(name2))
        return name2;
    const QString name = name2.trimmed();
    // Empty and dot names, folder parts and NUL characters give an empty target, which refuses the
    // file.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")
        || HasFolderPart(name) || name.contains(QChar(0)))
        return QString();
    return QDir(ReceiveFolder()).filePath(name);
}

void TMachine::HandleFile(const LinkTelegram &telegram)
{
    DataEvent event;
    if (!FromTelegram(telegram, event)) {
        emit LinkError(invalidTelegramText + TelegramLine(telegram));
        return;
    }
    // The control names where its file goes; it may only name a path this PC asked for
    // or a bare file name for the receive folder, never any other place on this PC.
    const QString target = LocalTargetFor(event.name2);
    const bool unsolicited = !m_expectedFiles.contains(event.name2);
    // Requested files skip the unasked size and count limits.
    const QString refusal = target.isEmpty() || !unsolicited
        ? QString()
        : UnsolicitedRefusal(target, telegram.contents.size());
    bool written = false;
    if (!target.isEmpty() && refusal.isEmpty()) {
        // QSaveFile replaces the target only on commit, so a failed write leaves any earlier file
        // intact.
        QSaveFile file(target);
        written = file.open(QIODevice::WriteOnly) && file.write(telegram.contents) == telegram.contents.size()
            && file.commit();
    }
    if (!written) {
        emit LinkError(fileRefusedText + EncodeControlNames(event.name2)
                       + (refusal.isEmpty() ? QString() : QStringLiteral(" (") + refusal + QLatin1Char(')')));
        ReportEvent failure;
        failure.orderNum = event.orderNum;
        failure.typ = ReportFailed;
        // The failure reaches report listeners under the request's order number, with number -300.
        failure.number = {-300};
        emit OnRxREPORTxH(failure);
        return;
    }
    // Recorded per folder so the unasked file count can be checked later.
    if (unsolicited)
        m_unsolicitedFiles[QFileInfo(target).absolutePath()].insert(target);
    // The expectation is used up: a second file with this name counts as unasked.
    m_expectedFiles.remove(event.name2);
    event.name2 = target;
    emit OnRxDATAxH(event);
}

QString TMachine::UnsolicitedRefusal(const QString &target, qint64 bytes)
{
    if (bytes > m_unsolicitedFileBytes)
        return QStringLiteral("%1 bytes, at most %2 unasked").arg(bytes).arg(m_unsolicitedFileBytes);
    const QString folder = QFileInfo(target).absolutePath();
    QSet<QString> &kept = m_unsolicitedFiles[folder];
    // Files taken away since (read and removed by whoever wanted them) no longer count.
    kept.removeIf([](const QString &path) { return !QFileInfo::exists(path); });
    // With a limit of 10 and 10 kept files, a new name is refused while overwriting a kept one is
    // allowed.
    if (!kept.contains(target) && kept.size() >= m_unsolicitedFileCount)
        return QStringLiteral("%1 unasked files already in %2").arg(kept.size()).arg(folder);
    return QString();
}

void TMachine::SetUnsolicitedFileLimits(qint64 bytes, int count)
{
    m_unsolicitedFileBytes = bytes;
    m_unsolicitedFileCount = count;
}

int TMachine::Admit(const QString &name)
{
    // Announced refusals take precedence over the greeting state; each send of the name uses one
    // up, so a count of 3 refuses the next three and lets the fourth through.
    auto refusal = m_refusals.find(name);
    if (refusal != m_refusals.end()) {
        const int code = refusal->code;
        if (--refusal->remaining <= 0)
            m_refusals.erase(refusal);
        return code;
    }
    // Without acceptance the greeting's refusal code is returned, else ResultUnreachable.
    if (!m_accepted)
        return m_refusedCode != 0 ? m_refusedCode : ResultUnreachable;
    return 0;
}

int TMachine::Write(const LinkTelegram &telegram)
{
    std::string_view frame;
    try {
        frame = EncodeTelegram(telegram, *m_encoder);
    } catch (const std::length_error &) {
        // A telegram too long to encode fails with -400 without touching the link.
        return -400;
    }
    const qint64 waiting = m_socket->bytesToWrite();
    // With a limit of 1,000,000, 900,000 bytes waiting and a 200,000 byte frame, the link
    // restarts; when nothing waits, any frame size is written.
    if (waiting > 0 && waiting + qint64(frame.size()) > m_sendBufferBytes) {
        RestartLink(notReadingText
                    + QStringLiteral("%1 bytes would wait to go out, at most %2 may")
                          .arg(waiting + qint64(frame.size()))
                          .arg(m_sendBufferBytes));
        return ResultUnreachable;
    }
    // Stamped only when the queue was empty, so queueing more does not refresh progress the
    // control has not made.
    if (waiting == 0)
        m_lastSendProgress = AppClock().Now();
    if (m_socket->write(frame.data(), qint64(frame.size())) != qint64(frame.size()))
        return ResultUnreachable;
    WatchProgress();
    return 0;
}

int TMachine::Transmit(const LinkTelegram &telegram)
{
    const int admitted = Admit(telegram.name);
    return admitted != 0 ? admitted : Write(telegram);
}

int TMachine::T_MACHINE_M(int orderNum)
{
    return Transmit(StatusRequestTelegram(orderNum));
}

int TMachine::C_SYNCH_M(int orderNum, int on)
{
    return Transmit(SynchTelegram(orderNum, on));
}

int TMachine::C_ORDER_M(int orderNum, int function, const QString &name1, const QString &name2,
                        const QString &name3, const QString &name4, int value1, int value2,
                        int value3, int value4)
{
    OrderJob job;
    job.orderNum = orderNum;
    job.function = function;
    job.names[0] = name1;
    job.names[1] = name2;
    job.names[2] = name3;
    job.names[3] = name4;
    job.values[0] = value1;
    job.values[1] = value2;
    job.values[2] = value3;
    job.values[3] = value4;
    return Send(job);
}

int TMachine::C_DELETE_M(int orderNum, int function, const QString &name1, const QString &name2)
{
    return Send(DeleteJob{orderNum, function, name1, name2});
}

int TMachine::T_DATA_M(int orderNum, int sfkt, const QString &name1, const QString &name2)
{
    return Send(DataRequestJob{orderNum, sfkt, name1, name2});
}

int TMachine::R_DATA_M(int orderNum, int sfkt, const QString &name1, const QString &name2,
                       int dateVal, int lastFile)
{
    return Send(DataSendJob{orderNum, sfkt, name1, name2, dateVal, lastFile});
}

int TMachine::R_VAR_M(int orderNum, int varMode, const QString &varSet, const QString &varDescr,
                      const QString &varData)
{
    return Send(VarJob{orderNum, varMode, varSet, varDescr, varData});
}

int TMachine::R_DDEDATA_M(int orderNum, const QString &application, const QString &topic,
                          const QString &item, const QString &data)
{
    return Send(DdeJob{orderNum, application, topic, item, data});
}

int TMachine::Send(const OrderJob &job)
{
    return Transmit(ToTelegram(job));
}

int TMachine::Send(const DeleteJob &job)
{
    return Transmit(ToTelegram(job));
}

int TMachine::Send(const DataRequestJob &job)
{
    const int result = Transmit(ToTelegram(job));
    // The file is expected only when the request went out and names a target other than NulText.
    if (result == 0 && !job.name2.isEmpty() && job.name2 != NulText())
        m_expectedFiles.insert(job.name2);
    return result;
}

int TMachine::Send(const DataSendJob &job)
{
    // An unreachable or refusing control answers first; only a send that goes out reads
    // the file.
    const int admitted = Admit(QStringLiteral("R_DATA_M"));
    if (admitted != 0)
        return admitted;
    QFile file(job.name2);
    if (!file.open(QIODevice::ReadOnly))
        return -400;
    // Write directly: going through Transmit would run Admit a second time and use up another
    // refusal count.
    return Write(ToTelegram(job, file.readAll()));
}

int TMachine::Send(const VarJob &job)
{
    return Transmit(ToTelegram(job));
}

int TMachine::Send(const DdeJob &job)
{
    return Transmit(ToTelegram(job));
}

int TMachine::SendSimCommand(const QString &command)
{
    return Transmit(LinkTelegram{QLatin1String(SimCommandTelegram), {command}, {}});
}

} // namespace zelt
