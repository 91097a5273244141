#pragma once
// ServiceNotifier: what a supervisor run as a systemd service tells the service manager: ready, alive, stopping.
class QString;

namespace zelt {

// What a supervisor run as a systemd service of Type=notify tells the service manager
// (sd_notify over the socket in NOTIFY_SOCKET): ready once start-up has synchronised the
// pallets, alive from every tick of the sequencer (the watchdog restarts a hung event loop;
// told only when WATCHDOG_USEC asks for it, at most every quarter of its time), stopping
// once an end signal came. Outside such a service each is a no-op.
void NotifyServiceReady();
void NotifyServiceAlive();
void NotifyServiceStopping();
// A one-line status that `systemctl status` shows.
void NotifyServiceStatus(const QString &text);

} // namespace zelt
