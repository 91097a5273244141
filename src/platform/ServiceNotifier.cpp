#include "ServiceNotifier.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>

#include <systemd/sd-daemon.h>

namespace zelt {

namespace {

// A failed notification is not an error of the supervisor: without a service manager
// listening there is nobody to tell.
void Notify(const QByteArray &state)
{
    sd_notify(0, state.constData());
}

} // namespace

void NotifyServiceReady()
{
    Notify("READY=1");
}

void NotifyServiceAlive()
{
    // Only a service with a watchdog is told (WATCHDOG_USEC), and no more often than a
    // quarter of its time: a service manager that reads slowly must not fill the socket
    // until the next notification blocks the event loop.
    static const qint64 watchdogUs = [] {
        uint64_t microseconds = 0;
        return sd_watchdog_enabled(0, &microseconds) > 0 ? qint64(microseconds) : qint64(0);
    }();
    static QElapsedTimer sinceLast;
    if (watchdogUs <= 0 || (sinceLast.isValid() && sinceLast.nsecsElapsed() / 1000 < watchdogUs / 4))
        return;
    sinceLast.start();
    Notify("WATCHDOG=1");
}

void NotifyServiceStopping()
{
    Notify("STOPPING=1");
}

void NotifyServiceStatus(const QString &text)
{
    QString line = text;
    line.replace('\n', ' ');
    Notify("STATUS=" + line.toUtf8());
}

} // namespace zelt
