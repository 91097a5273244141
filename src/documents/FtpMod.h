#pragma once
// FtpMod: the FTP client of the test files (TFtpModul).
#include <QObject>
#include <QStringList>

#include <memory>

namespace zelt {

// The FTP client of the retrieval frame's test files: logs on to a server, changes
// folder, lists the plain files of the folder and downloads one of them, binary. One
// instance; a call returns when the server answered or a time-out passed, the event loop
// running meanwhile.
class TFtpModul : public QObject
{
    Q_OBJECT

public:
    explicit TFtpModul(QObject *parent = nullptr);
    ~TFtpModul() override;

    // Set by the caller before Connect. The server may carry a port after a colon;
    // otherwise the standard FTP port is used. The password goes to the server only
    // in the log-on, never into a URL, a log line or an error text.
    void SetHost(const QString &host) { m_host = host; }
    void SetUserName(const QString &userName) { m_userName = userName; }
    void SetPassword(const QString &password) { m_password = password; }
    QString Host() const { return m_host; }

    // Logs on (active mode); true when a connection was made.
    bool Connect();
    // The folder later calls work in; "/" at the start makes it absolute on the server.
    void SetFolder(const QString &folder);
    // The names of the plain files of the folder; folders and links are left out.
    QStringList ListFiles();
    // Fetches a file of the folder to a local path, binary, replacing the local file
    // only when the whole file arrived. The name must be a plain file name.
    bool Download(const QString &remoteName, const QString &localPath);
    // Closes the connection and forgets the password.
    void Disconnect();

    bool Connected() const;
    // The library's text of the last failure.
    QString LastError() const { return m_lastError; }

    // Time-outs for connecting and for a server that stops answering.
    void SetTimeouts(int connectMs, int idleMs);

private:
    struct Session;

    // The URL of the current folder, empty (with the reason) when the host is unusable.
    QByteArray FolderUrl();
    // Runs the prepared request; the options every request needs are set here.
    bool Perform(const QByteArray &url);
    bool Idle();

    QString m_host;
    QString m_userName;
    QString m_password;
    QString m_folder;
    QString m_lastError;
    int m_connectMs = 15000;
    int m_idleMs = 60000;
    std::unique_ptr<Session> m_session;
    bool m_busy = false;
    bool m_disconnectAfter = false;
};

} // namespace zelt
