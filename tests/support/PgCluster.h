#pragma once

#include <QString>
#include <QTemporaryDir>

namespace zelt::test {

// A PostgreSQL cluster of one test's own, in a temporary folder on a free loopback port,
// that the test may stop and start again: a real database outage. Runs the server as the
// postgres user when the test runs as root (the server refuses root). Stopped and removed
// when this object goes.
class PgCluster
{
public:
    ~PgCluster();

    // Whether the server programs are installed.
    static bool Available();

    // Creates the cluster and starts it; false with the reason.
    bool Create(QString &error);
    // A fast stop: the server ends every session, as on a shutdown of the database host.
    bool Stop(QString &error);
    bool Start(QString &error);
    // Stop and Start for a test: a failure fails the running test with its reason.
    void StopServer();
    void StartServer();

    // The connection string of the cluster's own database "postgres".
    QString ConnectionString() const;

private:
    bool Run(const QString &program, const QStringList &arguments, QString &error) const;

    QTemporaryDir m_folder;
    int m_port = 0;
    bool m_running = false;
};

} // namespace zelt::test
