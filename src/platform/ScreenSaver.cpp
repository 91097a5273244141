#include "ScreenSaver.h"

#include <QDBusConnection>
#include <QDBusMessage>

namespace zelt {

namespace {

const QString Service = QStringLiteral("org.freedesktop.ScreenSaver");
const QString Path = QStringLiteral("/org/freedesktop/ScreenSaver");
const QString Interface = QStringLiteral("org.freedesktop.ScreenSaver");
// A desktop that does not answer at once must not hold up the start of the cell.
constexpr int CallTimeoutMs = 2000;

QDBusMessage Call(const QString &method, const QVariantList &arguments)
{
    QDBusMessage message = QDBusMessage::createMethodCall(Service, Path, Interface, method);
    message.setArguments(arguments);
    return message;
}

} // namespace

ScreenSaverInhibitor::ScreenSaverInhibitor(const QString &application, const QString &reason)
{
    // Without an address the bus library would try to start a session bus of its own.
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return;
    Inhibit(QDBusConnection::sessionBus(), application, reason);
}

ScreenSaverInhibitor::ScreenSaverInhibitor(const QDBusConnection &bus, const QString &application, const QString &reason)
{
    Inhibit(bus, application, reason);
}

ScreenSaverInhibitor::~ScreenSaverInhibitor()
{
    if (m_held)
        QDBusConnection(m_busName).call(Call(QStringLiteral("UnInhibit"), {m_cookie}), QDBus::Block, CallTimeoutMs);
}

void ScreenSaverInhibitor::Inhibit(const QDBusConnection &bus, const QString &application, const QString &reason)
{
    if (!bus.isConnected()) {
        m_error = bus.lastError().message();
        return;
    }
    const QDBusMessage reply = bus.call(Call(QStringLiteral("Inhibit"), {application, reason}), QDBus::Block, CallTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        m_error = reply.errorMessage();
        return;
    }
    m_busName = bus.name();
    m_cookie = reply.arguments().constFirst().toUInt();
    m_held = true;
}

} // namespace zelt
