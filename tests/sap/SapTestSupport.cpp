/*
 * Runs one sapsim process for the whole test binary and gives each test settings pointed at it.
 * SapSim::Instance starts the simulator on first use, with a copy of the sample data in its own
 * temporary folder, and reads the port from its first output line; the global environment deletes
 * it after all tests. The record helpers read what the simulator stored under received/.
 * SapTest::SetUp makes a fresh Brya.ini the active settings file before building SapSimSettings,
 * whose ini writes land in that file.
 */
#include "SapTestSupport.h"

#include "TempKat.h"
#include "Util.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <sys/prctl.h>

#include <csignal>

namespace zelt::test {

namespace {

// Created by Instance on first use and deleted only through StopInstance.
SapSim *instance = nullptr;

void CopyFolder(const QString &from, const QString &to)
{
    QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        // mid(from.size()) keeps the leading separator, so /s/files/a.DNC copied from /s to /t
        // lands at /t/files/a.DNC.
        const QString target = to + file.mid(from.size());
        QDir().mkpath(QFileInfo(target).path());
        QFile::copy(file, target);
    }
}

// Stops the simulator while the application still exists.
class SapSimEnvironment : public ::testing::Environment
{
public:
    void TearDown() override { SapSim::StopInstance(); }
};

// The call runs during static initialisation, before any test, and Google Test takes ownership of
// the environment.
const auto *environment = ::testing::AddGlobalTestEnvironment(new SapSimEnvironment);

} // namespace

QByteArray ReadAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void WriteFile(const QString &path, const QByteArray &contents)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    // ASSERT_TRUE only leaves this helper; the failure is still recorded for the running test.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(contents);
}

SapSim &SapSim::Instance()
{
    if (!instance)
        instance = new SapSim;
    return *instance;
}

void SapSim::StopInstance()
{
    delete instance;
    instance = nullptr;
}

SapSim::SapSim()
    : m_process(std::make_unique<QProcess>())
{
    CopyFolder(QStringLiteral(SAP_SAMPLE_DATA), DataFolder());
    m_process->setProgram(QStringLiteral(SAPSIM_PATH));
    // Port 0 lets sapsim pick a free port, which it reports on its first line.
    m_process->setArguments({QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--data"), DataFolder()});
    m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // A test binary that dies takes its simulator with it.
    m_process->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    m_process->start();
    // If the process does not start, or no line arrives within 10 s, m_port stays 0, which the
    // fixtures check through Port().
    if (!m_process->waitForStarted(10000))
        return;
    while (!m_process->canReadLine() && m_process->waitForReadyRead(10000)) {
    }
    const QByteArray line = m_process->readLine().trimmed();
    if (line.startsWith("listening on "))
        m_port = line.mid(13).toInt();
}

SapSim::~SapSim()
{
    m_process->terminate();
    if (!m_process->waitForFinished(5000)) {
        m_process->kill();
        m_process->waitForFinished(5000);
    }
}

QString SapSim::Endpoint() const
{
    return QStringLiteral("http://127.0.0.1:%1/scripts/sapintf04.dll/soap/ISapInterface").arg(m_port);
}

void SapSim::SetFaults(const QString &text) const
{
    WriteFile(DataFolder() + QStringLiteral("/faults.txt"), text.toUtf8());
}

void SapSim::WriteDataFile(const QString &relativePath, const QByteArray &contents) const
{
    WriteFile(DataFolder() + QLatin1Char('/') + relativePath, contents);
}

QString SapSim::NewestRecord(const QString &operation) const
{
    // The four-digit prefix numbers the records. Sorted by name, the highest number comes last, so
    // 0003-Alert.txt wins over 0002-Alert.txt.
    const QStringList records = QDir(DataFolder() + QStringLiteral("/received"))
                                    .entryList({QStringLiteral("[0-9][0-9][0-9][0-9]-") + operation + QStringLiteral(".txt")},
                                               QDir::Files, QDir::Name);
    return records.isEmpty() ? QString() : DataFolder() + QStringLiteral("/received/") + records.last();
}

QMap<QString, QString> SapSim::LastRecord(const QString &operation) const
{
    QMap<QString, QString> fields;
    const QString path = NewestRecord(operation);
    if (path.isEmpty())
        return fields;
    for (const QString &line : QString::fromUtf8(ReadAll(path)).split(QLatin1Char('\n'))) {
        // The split is at the first equals sign, so values may contain more of them. Lines without
        // a key are skipped, and a repeated key keeps its last value.
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals > 0)
            fields.insert(line.left(equals), line.mid(equals + 1));
    }
    return fields;
}

QByteArray SapSim::LastRecordedBytes(const QString &operation, const QString &field) const
{
    QString path = NewestRecord(operation);
    if (path.isEmpty())
        return QByteArray();
    // chop(4) removes .txt, so record 0003-Alert.txt with field i_Attachment gives
    // 0003-Alert-i_Attachment.bin.
    path.chop(4);
    return ReadAll(path + QLatin1Char('-') + field + QStringLiteral(".bin"));
}

int SapSim::RecordCount(const QString &operation) const
{
    return int(QDir(DataFolder() + QStringLiteral("/received"))
                   .entryList({QStringLiteral("[0-9][0-9][0-9][0-9]-") + operation + QStringLiteral(".txt")}, QDir::Files)
                   .size());
}

SapSimSettings::SapSimSettings(const QString &folder)
    : m_oldRoot(qgetenv("BRYA_ROOT"))
{
    SapSim &sim = SapSim::Instance();
    EXPECT_GT(sim.Port(), 0) << "sapsim did not start";
    // Keeps the default folders (WSDL, test document) inside the test's folder.
    qputenv("BRYA_ROOT", QFile::encodeName(folder + QStringLiteral("/root")));
    QDir().mkpath(folder + QStringLiteral("/root"));
    QDir().mkpath(TempFolderPath(folder));
    SetTempFolder(TempFolderPath(folder));
    SetTestMode(false);
    const QString program = QStringLiteral("Program");
    // These writes go to whichever settings file is active, so that file has to be set before this
    // constructor runs.
    EXPECT_TRUE(WriteIniString(QStringLiteral("SAP"), QStringLiteral("Host"), QStringLiteral("127.0.0.1:%1").arg(sim.Port())));
    EXPECT_TRUE(WriteIniString(program, QStringLiteral("SoapConnectTimeout"), QStringLiteral("3000")));
    EXPECT_TRUE(WriteIniString(program, QStringLiteral("SoapTimeout"), QStringLiteral("5000")));
    EXPECT_TRUE(WriteIniString(program, QStringLiteral("WorkCenter"), QStringLiteral("4712")));
    EXPECT_TRUE(WriteIniString(program, QStringLiteral("MaskNo"), QStringLiteral("1468")));
    sim.SetFaults(QString());
}

SapSimSettings::~SapSimSettings()
{
    // Clearing here keeps a fault or reply set by one test from reaching the next.
    SapSim::Instance().SetFaults(QString());
    SetTestMode(false);
    if (m_oldRoot.isNull())
        qunsetenv("BRYA_ROOT");
    else
        qputenv("BRYA_ROOT", m_oldRoot);
}

QString SapSimSettings::TempFolderPath(const QString &folder)
{
    return folder + QStringLiteral("/temp/");
}

void SapTest::SetUp()
{
    ASSERT_TRUE(m_folder.isValid());
    ASSERT_GT(Sim().Port(), 0) << "sapsim did not start";
    WriteFile(Folder() + QStringLiteral("/Brya.ini"), QByteArray("[Program]\r\n"));
    SetSettingsFilePath(Folder() + QStringLiteral("/Brya.ini"));
    m_simSettings = std::make_unique<SapSimSettings>(Folder());
}

void SapTest::TearDown()
{
    // Runs before the fixture's QTemporaryDir is removed, so BRYA_ROOT is restored while the test
    // folder still exists.
    m_simSettings.reset();
}

void SapTest::SetSetting(const QString &section, const QString &key, const QString &value)
{
    ASSERT_TRUE(WriteIniString(section, key, value));
}

QString SapTest::TempFolderPath() const
{
    return SapSimSettings::TempFolderPath(Folder());
}

} // namespace zelt::test
