/*
 * Starts a private dbus-daemon and reads its address, then optionally serves a recording screen
 * saver object on it from a separate thread. The destructor undoes this in reverse, including the
 * process's session bus variable if BecomeSessionBus changed it. Started reports false when the
 * daemon gave no address or the registration failed.
 */
#include "FakeDesktop.h"

#include <QDBusConnection>
#include <QMutex>

namespace zelt::test {

namespace {

const QString DesktopConnection = QStringLiteral("fake-desktop");
const QString ScreenSaverPath = QStringLiteral("/org/freedesktop/ScreenSaver");

} // namespace

// The desktop's screen saver service as far as the supervisor uses it: a cookie for each
// hold, taken back when the hold ends.
class FakeScreenSaver : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")

public:
    QStringList Calls() const
    {
        // The mutex is needed because the slots run on the service thread while the test reads the
        // calls from its own thread.
        QMutexLocker lock(&m_mutex);
        return m_calls;
    }

public slots:
    uint Inhibit(const QString &application, const QString &reason)
    {
        QMutexLocker lock(&m_mutex);
        m_calls << QStringLiteral("Inhibit %1: %2").arg(application, reason);
        // Every hold gets the same cookie, so a test can expect that value in the matching
        // UnInhibit entry.
        return 41;
    }
    void UnInhibit(uint cookie)
    {
        QMutexLocker lock(&m_mutex);
        m_calls << QStringLiteral("UnInhibit %1").arg(cookie);
    }

private:
    mutable QMutex m_mutex;
    QStringList m_calls;
};

FakeDesktop::FakeDesktop(bool withScreenSaver) : m_screenSaver(std::make_unique<FakeScreenSaver>())
{
    m_daemon.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                  QStringLiteral("--print-address")});
    if (!m_daemon.waitForStarted(10000) || !m_daemon.waitForReadyRead(10000))
        return;
    m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    if (!withScreenSaver)
        return;
    // Moving the object before it is exported makes its slots run on m_thread rather than on the
    // test's thread.
    m_screenSaver->moveToThread(&m_thread);
    m_thread.start();
    QDBusConnection bus = QDBusConnection::connectToBus(m_address, DesktopConnection);
    // Clearing the address makes Started report false.
    if (!bus.registerService(QStringLiteral("org.freedesktop.ScreenSaver")) ||
        !bus.registerObject(ScreenSaverPath, m_screenSaver.get(), QDBusConnection::ExportAllSlots))
        m_address.clear();
}

FakeDesktop::~FakeDesktop()
{
    // The object is unexported and the connection dropped before the thread stops, so no call
    // arrives for an object whose thread no longer runs.
    QDBusConnection(DesktopConnection).unregisterObject(ScreenSaverPath);
    QDBusConnection::disconnectFromBus(DesktopConnection);
    m_thread.quit();
    m_thread.wait();
    if (m_isSessionBus) {
        // A null saved value stands for a variable that was not set, which is then removed again.
        if (m_previousSessionBus.isNull())
            qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        else
            qputenv("DBUS_SESSION_BUS_ADDRESS", m_previousSessionBus);
    }
    if (m_daemon.state() != QProcess::NotRunning) {
        m_daemon.terminate();
        if (!m_daemon.waitForFinished(5000))
            m_daemon.kill();
    }
}

QStringList FakeDesktop::ScreenSaverCalls() const
{
    return m_screenSaver->Calls();
}

void FakeDesktop::BecomeSessionBus()
{
    m_previousSessionBus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    m_isSessionBus = true;
    qputenv("DBUS_SESSION_BUS_ADDRESS", m_address.toUtf8());
}

} // namespace zelt::test

#include "FakeDesktop.moc"
