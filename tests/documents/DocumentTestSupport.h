#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace zelt::test {

// A real FTP server (Debian's pyftpdlib) on a free loopback port, serving the folder
// "root" of a temporary folder to one user, and recording the commands it receives.
class FtpServer
{
public:
    FtpServer(const QString &user, const QString &password);
    ~FtpServer();

    int Port() const { return m_port; }
    QString Host() const;
    QString Root() const { return m_folder.path() + QStringLiteral("/root"); }
    // Every command received so far, one a line, the password hidden.
    QString Commands() const;

    // Writes a file below the served folder (path relative to it).
    void Put(const QString &relativePath, const QByteArray &contents) const;

private:
    QTemporaryDir m_folder;
    QProcess m_process;
    int m_port = 0;
};

// A port nothing listens on.
int ClosedPort();

// Every byte value once, in order.
QByteArray AllByteValues();

} // namespace zelt::test
