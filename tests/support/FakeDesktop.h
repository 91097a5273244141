#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QThread>

#include <memory>

namespace zelt::test {

class FakeScreenSaver;

// A session bus of the test's own with a stand-in for the desktop's screen saver
// service, which answers from a thread of its own as the desktop answers from its
// process.
class FakeDesktop
{
public:
    // Without the screen saver service the bus answers every call to it with an error.
    explicit FakeDesktop(bool withScreenSaver = true);
    ~FakeDesktop();

    bool Started() const { return !m_address.isEmpty(); }
    QString Address() const { return m_address; }
    // "Inhibit <application>: <reason>" and "UnInhibit <cookie>", in the order asked.
    QStringList ScreenSaverCalls() const;
    // Makes this bus the session bus of the process; only before anything in the process
    // used the session bus.
    void BecomeSessionBus();

private:
    QProcess m_daemon;
    QString m_address;
    QThread m_thread;
    std::unique_ptr<FakeScreenSaver> m_screenSaver;
    QByteArray m_previousSessionBus;
    bool m_isSessionBus = false;
};

} // namespace zelt::test
