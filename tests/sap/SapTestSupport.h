#pragma once

#include <QByteArray>
#include <QMap>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace zelt::test {

// A real sapsim on a free loopback port, serving a copy of the shipped sample data, one
// for the whole test binary (started at first use).
class SapSim
{
public:
    ~SapSim();

    static SapSim &Instance();
    static void StopInstance();

    int Port() const { return m_port; }
    QString DataFolder() const { return m_folder.path() + QStringLiteral("/data"); }
    QString Endpoint() const;

    // Replaces the fault file ("Operation=fault" lines; empty for none).
    void SetFaults(const QString &text) const;

    // The newest request recorded for the operation (field -> value), empty when none.
    QMap<QString, QString> LastRecord(const QString &operation) const;
    // The bytes of a byte field of the newest request of the operation.
    QByteArray LastRecordedBytes(const QString &operation, const QString &field) const;
    int RecordCount(const QString &operation) const;

    // Writes a data file of the simulator (path relative to its data folder).
    void WriteDataFile(const QString &relativePath, const QByteArray &contents) const;

private:
    SapSim();
    QString NewestRecord(const QString &operation) const;

    QTemporaryDir m_folder;
    std::unique_ptr<QProcess> m_process;
    int m_port = 0;
};

// Points the active settings file at the simulator for its lifetime: the SAP host and
// time-outs, work centre 4712 and machine 1468, the data root (BRYA_ROOT) and the
// temporary folder below the given folder, test mode off and no faults.
class SapSimSettings
{
public:
    explicit SapSimSettings(const QString &folder);
    ~SapSimSettings();
    SapSimSettings(const SapSimSettings &) = delete;
    SapSimSettings &operator=(const SapSimSettings &) = delete;

    static QString TempFolderPath(const QString &folder);

private:
    QByteArray m_oldRoot;
};

// Each test gets its own settings file and temporary folder, pointed at the simulator,
// with test mode off and no faults.
class SapTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    void SetSetting(const QString &section, const QString &key, const QString &value);
    QString Folder() const { return m_folder.path(); }
    QString TempFolderPath() const;
    SapSim &Sim() { return SapSim::Instance(); }

private:
    QTemporaryDir m_folder;
    std::unique_ptr<SapSimSettings> m_simSettings;
};

QByteArray ReadAll(const QString &path);
void WriteFile(const QString &path, const QByteArray &contents);

} // namespace zelt::test
