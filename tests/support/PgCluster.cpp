/*
 * Runs a throwaway PostgreSQL server for one test. Create hands the temporary folder to the
 * postgres user when running as root, picks a port, runs initdb and then Start. Stop and Start run
 * pg_ctl against the same data folder and keep m_running in step, and the destructor stops a
 * running server immediately. Every server program goes through Run, which finds the newest
 * installation and wraps the command in runuser when needed.
 */
#include "PgCluster.h"

#include <QCollator>
#include <QDir>
#include <QProcess>
#include <QTcpServer>

#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

namespace zelt::test {

namespace {

// The newest installed server's programs.
QString ServerBinaries()
{
    // The version folders are sorted numerically so that "16" comes after "9.6". The newest one
    // that holds pg_ctl wins, and finding none gives an empty path.
    QStringList versions = QDir(QStringLiteral("/usr/lib/postgresql")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    QCollator numeric;
    numeric.setNumericMode(true);
    std::sort(versions.begin(), versions.end(), numeric);
    for (auto version = versions.crbegin(); version != versions.crend(); ++version) {
        const QString bin = QStringLiteral("/usr/lib/postgresql/%1/bin").arg(*version);
        if (QFile::exists(bin + QStringLiteral("/pg_ctl")))
            return bin;
    }
    return {};
}

int FreePort()
{
    QTcpServer probe;
    // The probe socket closes when the probe goes, leaving the port number for the server; the
    // result is 0 when nothing could listen.
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

// The postgres user's ids when this process runs as root, else none.
const passwd *ServerUser()
{
    return geteuid() == 0 ? getpwnam("postgres") : nullptr;
}

} // namespace

PgCluster::~PgCluster()
{
    if (m_running) {
        QString ignored;
        Run(QStringLiteral("pg_ctl"), {QStringLiteral("-D"), m_folder.path() + QStringLiteral("/data"), QStringLiteral("-m"),
                                       QStringLiteral("immediate"), QStringLiteral("-w"), QStringLiteral("stop")},
            ignored);
    }
}

bool PgCluster::Available()
{
    return !ServerBinaries().isEmpty();
}

bool PgCluster::Run(const QString &program, const QStringList &arguments, QString &error) const
{
    QProcess process;
    QStringList command{ServerBinaries() + '/' + program};
    command += arguments;
    // As root every command runs as postgres, e.g. "runuser -u postgres -- <bin>/initdb -D ...".
    if (ServerUser())
        command = QStringList{QStringLiteral("runuser"), QStringLiteral("-u"), QStringLiteral("postgres"), QStringLiteral("--")}
                  + command;
    // Merged channels put the program's error output into the failure text together with its
    // normal output.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(command.first(), command.mid(1));
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        error = program + QStringLiteral(": ") + QString::fromLocal8Bit(process.readAll()) + process.errorString();
        return false;
    }
    return true;
}

bool PgCluster::Create(QString &error)
{
    if (!m_folder.isValid()) {
        error = QStringLiteral("no temporary folder");
        return false;
    }
    if (const passwd *user = ServerUser()) {
        // initdb creates the data folder inside this folder while running as postgres, so postgres
        // needs to own it.
        if (chown(QFile::encodeName(m_folder.path()).constData(), user->pw_uid, user->pw_gid) != 0) {
            error = QStringLiteral("cannot hand the cluster folder to postgres");
            return false;
        }
    }
    m_port = FreePort();
    // Trust authentication with superuser postgres lets ConnectionString work without a password;
    // Start runs only after initdb succeeded.
    return Run(QStringLiteral("initdb"), {QStringLiteral("-D"), m_folder.path() + QStringLiteral("/data"), QStringLiteral("-A"),
                                          QStringLiteral("trust"), QStringLiteral("-U"), QStringLiteral("postgres")},
               error)
           && Start(error);
}

bool PgCluster::Start(QString &error)
{
    const QString options = QStringLiteral("-p %1 -k %2 -c listen_addresses=127.0.0.1 -c fsync=off").arg(m_port).arg(m_folder.path());
    m_running = Run(QStringLiteral("pg_ctl"), {QStringLiteral("-D"), m_folder.path() + QStringLiteral("/data"), QStringLiteral("-w"),
                                               QStringLiteral("-l"), m_folder.path() + QStringLiteral("/server.log"),
                                               QStringLiteral("-o"), options, QStringLiteral("start")},
                    error);
    return m_running;
}

void PgCluster::StopServer()
{
    QString error;
    ASSERT_TRUE(Stop(error)) << error.toStdString();
}

void PgCluster::StartServer()
{
    QString error;
    ASSERT_TRUE(Start(error)) << error.toStdString();
}

bool PgCluster::Stop(QString &error)
{
    if (!Run(QStringLiteral("pg_ctl"), {QStringLiteral("-D"), m_folder.path() + QStringLiteral("/data"), QStringLiteral("-m"),
                                        QStringLiteral("fast"), QStringLiteral("-w"), QStringLiteral("stop")},
             error))
        return false;
    // m_running stays true when the stop failed, so the destructor still tries an immediate stop.
    m_running = false;
    return true;
}

QString PgCluster::ConnectionString() const
{
    return QStringLiteral("Provider=PostgreSQL;Data Source=127.0.0.1:%1;Initial Catalog=postgres;User ID=postgres").arg(m_port);
}

} // namespace zelt::test
