#include "FtpMod.h"

#include "CurlGlobal.h"
#include "KelRegler.h"
#include "OffThread.h"

#include <QSaveFile>
#include <QUrl>

#include <curl/curl.h>

namespace zelt {

namespace {

// Collects the plain file names of a listing and lets no file be transferred.
long CollectPlainFile(const void *info, void *names, int)
{
    const auto *file = static_cast<const curl_fileinfo *>(info);
    if (file->filetype == CURLFILETYPE_FILE && file->filename)
        static_cast<QStringList *>(names)->append(QString::fromUtf8(file->filename));
    return CURL_CHUNK_BGN_FUNC_SKIP;
}

size_t Discard(char *, size_t size, size_t count, void *)
{
    return size * count;
}

size_t WriteToFile(char *data, size_t size, size_t count, void *file)
{
    const qint64 length = qint64(size * count);
    return static_cast<QSaveFile *>(file)->write(data, length) == length ? size * count : 0;
}

} // namespace

// The library handle of one log-on. Consecutive calls on it reuse the server connection.
struct TFtpModul::Session
{
    Session() : handle(curl_easy_init()) {}
    ~Session() { curl_easy_cleanup(handle); }
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    CURL *handle = nullptr;
    char errorText[CURL_ERROR_SIZE] = {};
};

TFtpModul::TFtpModul(QObject *parent)
    : QObject(parent)
{
    setObjectName(QStringLiteral("FtpModul"));
    EnsureCurlInitialised();
}

TFtpModul::~TFtpModul()
{
    Disconnect();
}

bool TFtpModul::Connect()
{
    if (!Idle())
        return false;
    m_session.reset();
    m_folder.clear();
    m_lastError.clear();
    m_session = std::make_unique<Session>();
    if (!m_session->handle) {
        m_lastError = QStringLiteral("FTP kan ikke startes");
        m_session.reset();
        return false;
    }
    // A request without a body only logs on.
    curl_easy_setopt(m_session->handle, CURLOPT_NOBODY, 1L);
    const QByteArray url = FolderUrl();
    if (url.isEmpty() || !Perform(url)) {
        m_session.reset();
        return false;
    }
    return true;
}

void TFtpModul::SetFolder(const QString &folder)
{
    m_folder = folder;
}

QStringList TFtpModul::ListFiles()
{
    QStringList names;
    m_lastError.clear();
    if (!Idle())
        return names;
    if (!m_session) {
        m_lastError = QStringLiteral("Ikke tilkoplet");
        return names;
    }
    CURL *handle = m_session->handle;
    curl_easy_reset(handle);
    curl_easy_setopt(handle, CURLOPT_WILDCARDMATCH, 1L);
    curl_easy_setopt(handle, CURLOPT_CHUNK_BGN_FUNCTION, &CollectPlainFile);
    curl_easy_setopt(handle, CURLOPT_CHUNK_DATA, &names);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &Discard);
    const QByteArray folder = FolderUrl();
    if (folder.isEmpty() || !Perform(folder + '*'))
        names.clear();
    return names;
}

bool TFtpModul::Download(const QString &remoteName, const QString &localPath)
{
    if (!Idle())
        return false;
    if (!m_session) {
        m_lastError = QStringLiteral("Ikke tilkoplet");
        return false;
    }
    if (!IsPlainName(remoteName)) {
        m_lastError = UnsafeNameText(remoteName);
        return false;
    }
    QSaveFile file(localPath);
    if (!file.open(QIODevice::WriteOnly)) {
        m_lastError = file.errorString();
        return false;
    }
    CURL *handle = m_session->handle;
    curl_easy_reset(handle);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &WriteToFile);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &file);
    const QByteArray folder = FolderUrl();
    if (folder.isEmpty() || !Perform(folder + QUrl::toPercentEncoding(remoteName))) {
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        m_lastError = file.errorString();
        return false;
    }
    return true;
}

void TFtpModul::Disconnect()
{
    // The handle stays until the transfer that uses it has ended.
    if (m_busy) {
        m_disconnectAfter = true;
        return;
    }
    m_session.reset();
    // The secret is kept no longer than the log-on that needs it.
    m_password.clear();
}

// While a transfer waits off the event loop's thread, a timer may call in again: the
// handle in use must not be touched, so that call is refused.
bool TFtpModul::Idle()
{
    if (!m_busy)
        return true;
    m_lastError = QStringLiteral("FTP-forbindelsen er opptatt med en annen overføring");
    return false;
}

bool TFtpModul::Connected() const
{
    return m_session != nullptr;
}

void TFtpModul::SetTimeouts(int connectMs, int idleMs)
{
    m_connectMs = connectMs;
    m_idleMs = idleMs;
}

QByteArray TFtpModul::FolderUrl()
{
    QString hostName = m_host.trimmed();
    int port = -1;
    const qsizetype colon = hostName.lastIndexOf(QLatin1Char(':'));
    if (colon > 0 && !hostName.contains(QLatin1Char(']'), Qt::CaseSensitive)) {
        bool ok = false;
        port = hostName.mid(colon + 1).toInt(&ok);
        if (!ok)
            port = 0;
        hostName = hostName.left(colon);
    }
    QUrl url;
    url.setScheme(QStringLiteral("ftp"));
    url.setHost(hostName, QUrl::StrictMode);
    if (port != -1)
        url.setPort(port > 0 && port < 65536 ? port : 0);
    if (hostName.isEmpty() || !url.isValid() || url.host().isEmpty() || url.port() == 0) {
        m_lastError = QStringLiteral("Ugyldig servernavn: ") + m_host;
        return QByteArray();
    }
    // The library decodes the path and changes folder at each "/"; a leading "%2F"
    // makes the first change go to the server's root.
    QByteArray path = "/";
    const QStringList parts = m_folder.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (m_folder.startsWith(QLatin1Char('/')))
        path += "%2F";
    for (const QString &part : parts)
        path += QUrl::toPercentEncoding(part) + '/';
    return url.toEncoded() + path;
}

bool TFtpModul::Perform(const QByteArray &url)
{
    CURL *handle = m_session->handle;
    const QByteArray user = m_userName.toUtf8();
    const QByteArray password = m_password.toUtf8();
    m_session->errorText[0] = '\0';
    curl_easy_setopt(handle, CURLOPT_URL, url.constData());
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "ftp");
    curl_easy_setopt(handle, CURLOPT_USERNAME, user.constData());
    curl_easy_setopt(handle, CURLOPT_PASSWORD, password.constData());
    curl_easy_setopt(handle, CURLOPT_FTPPORT, "-");
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, long(m_connectMs));
    curl_easy_setopt(handle, CURLOPT_ACCEPTTIMEOUT_MS, long(m_idleMs));
    curl_easy_setopt(handle, CURLOPT_SERVER_RESPONSE_TIMEOUT, long(qMax(1, m_idleMs / 1000)));
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, long(qMax(1, m_idleMs / 1000)));
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, m_session->errorText);
    // The transfer waits on the server up to the time-outs; it runs on a thread of its
    // own with this log-on's handle, which nothing else touches meanwhile.
    CURLcode code = CURLE_OK;
    m_busy = true;
    RunOffThread(QStringLiteral("Venter på FTP-serveren %1").arg(m_host), [&] { code = curl_easy_perform(handle); });
    m_busy = false;
    if (code != CURLE_OK)
        m_lastError = m_session->errorText[0] ? QString::fromUtf8(m_session->errorText)
                                              : QString::fromUtf8(curl_easy_strerror(code));
    if (m_disconnectAfter) {
        m_disconnectAfter = false;
        Disconnect();
    }
    return code == CURLE_OK;
}

} // namespace zelt
