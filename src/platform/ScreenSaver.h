#pragma once
// ScreenSaver: keeps the desktop's screen saver off while the cell picture shows.
#include <QString>

class QDBusConnection;

namespace zelt {

// Keeps the desktop's screen saver from starting while it lives, so that the cell picture
// stays on the workshop screen: asks the session's screen saver service
// (org.freedesktop.ScreenSaver) to hold off and lets it go again when destroyed. A
// desktop without that service holds nothing.
class ScreenSaverInhibitor
{
public:
    // On the session bus, when the session has one.
    ScreenSaverInhibitor(const QString &application, const QString &reason);
    ScreenSaverInhibitor(const QDBusConnection &bus, const QString &application, const QString &reason);
    ~ScreenSaverInhibitor();
    ScreenSaverInhibitor(const ScreenSaverInhibitor &) = delete;
    ScreenSaverInhibitor &operator=(const ScreenSaverInhibitor &) = delete;

    bool Held() const { return m_held; }
    // Why the desktop refused the hold; empty while it is held and when the session has
    // no bus to ask.
    QString Error() const { return m_error; }

private:
    void Inhibit(const QDBusConnection &bus, const QString &application, const QString &reason);

    QString m_busName;
    uint m_cookie = 0;
    bool m_held = false;
    QString m_error;
};

} // namespace zelt
