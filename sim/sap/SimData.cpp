/*
 * Serves the simulator's file-backed state. ParseFault and ReadKeyFile turn key=value text into
 * fault instructions and field maps. IsSafeKey screens request values before they become part of a
 * path. SimData answers lookups from the orders, operations, documents and files subfolders of the
 * data folder. Each lookup rereads its files on every call, so a test can edit data or faults
 * while the simulator runs. The two counters are the only state shared between threads, each
 * bumped under the one mutex.
 */
#include "SimData.h"

#include <QDir>
#include <QFile>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QSaveFile>

namespace zelt::sapsim {

// The kind before the first ':' is matched case-insensitively, and everything after that colon,
// further colons included, is the argument; an unknown kind leaves the default None. Example:
// "w:Check: tool" gives Answer, type "W", message "Check: tool".
Fault ParseFault(const QString &value)
{
    Fault fault;
    const QString kind = value.section(QLatin1Char(':'), 0, 0).trimmed();
    const QString argument = value.section(QLatin1Char(':'), 1).trimmed();
    const QString upper = kind.toUpper();
    if (upper == QLatin1String("E") || upper == QLatin1String("W") || upper == QLatin1String("I")) {
        fault.kind = Fault::Answer;
        fault.responseType = upper;
        fault.message = argument.isEmpty() ? QStringLiteral("Simulated answer ") + upper : argument;
    } else if (upper == QLatin1String("DRIP")) {
        fault.kind = Fault::Drip;
        // A missing or non-numeric delay becomes 1 ms, so the pause is never zero and callers may
        // divide by it.
        fault.delayMs = qMax(1, argument.toInt());
    } else if (upper == QLatin1String("SLOW")) {
        fault.kind = Fault::Slow;
        fault.delayMs = argument.toInt();
    } else if (upper == QLatin1String("FAULT")) {
        fault.kind = Fault::SoapFault;
        fault.message = argument.isEmpty() ? QStringLiteral("Simulated SAP fault") : argument;
    } else if (upper == QLatin1String("MALFORMED")) {
        fault.kind = Fault::Malformed;
    } else if (upper == QLatin1String("DROP")) {
        fault.kind = Fault::Drop;
    } else if (upper == QLatin1String("REPLY")) {
        fault.kind = Fault::Reply;
        fault.message = argument;
    }
    return fault;
}

// Lines without '=' or starting with it are skipped, and values keep any further '='. A repeated
// key keeps its last value. An unopenable file gives an empty map and sets *found to false when
// asked.
QMap<QString, QString> ReadKeyFile(const QString &path, bool *found)
{
    QMap<QString, QString> values;
    QFile file(path);
    const bool opened = file.open(QIODevice::ReadOnly | QIODevice::Text);
    if (found)
        *found = opened;
    if (!opened)
        return values;
    for (const QString &line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        const QString trimmed = line.trimmed();
        const qsizetype equals = trimmed.indexOf(QLatin1Char('='));
        if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char('#')) || equals <= 0)
            continue;
        values.insert(trimmed.left(equals).trimmed(), trimmed.mid(equals + 1).trimmed());
    }
    return values;
}

// The first character cannot be '.' or '-' and '/' is not allowed, so together with the ".." check
// the name stays one entry inside its folder; an empty key fails. Example: "4711-0010" passes,
// "-0010" and "a..b" fail.
bool IsSafeKey(const QString &key)
{
    static const QRegularExpression allowed(QStringLiteral("^[A-Za-z0-9_][A-Za-z0-9_.\\-]*$"));
    return allowed.match(key).hasMatch() && !key.contains(QLatin1String(".."));
}

SimData::SimData(const QString &dataFolder, const QString &recordFolder, const QString &faultFile)
    : m_dataFolder(dataFolder)
    , m_recordFolder(recordFolder)
    , m_faultFile(faultFile)
{
    QDir().mkpath(m_recordFolder);
    // Numbering goes on after earlier runs, so nothing recorded is overwritten.
    m_recordCounter = int(QDir(m_recordFolder).entryList({QStringLiteral("*.txt")}, QDir::Files).size());
}

// A missing fault file reads as an empty map, so every operation then gets None.
Fault SimData::FaultFor(const QString &operation) const
{
    const QMap<QString, QString> faults = ReadKeyFile(m_faultFile);
    if (faults.contains(operation))
        return ParseFault(faults.value(operation));
    if (faults.contains(QStringLiteral("*")))
        return ParseFault(faults.value(QStringLiteral("*")));
    return Fault();
}

void SimData::Record(const QString &operation, const Received &received)
{
    // Only the number is taken under the lock; the files are named by it, so parallel requests get
    // different names.
    int number = 0;
    {
        QMutexLocker lock(&m_mutex);
        number = ++m_recordCounter;
    }
    // Numbers pad to four digits: record 7 of RequestOrder becomes "0007-RequestOrder".
    const QString stem = m_recordFolder + QLatin1Char('/') + QStringLiteral("%1").arg(number, 4, 10, QLatin1Char('0'))
        + QLatin1Char('-') + operation;
    QByteArray text;
    for (const auto &[name, value] : received.fields) {
        // Backslashes are escaped before line breaks, so a value holding a literal "\n" stays
        // distinct from one holding a newline, and each field stays on one line.
        QString oneLine = value;
        oneLine.replace(QLatin1Char('\\'), QLatin1String("\\\\")).replace(QLatin1Char('\n'), QLatin1String("\\n"))
            .replace(QLatin1Char('\r'), QLatin1String("\\r"));
        text += name.toUtf8() + '=' + oneLine.toUtf8() + '\n';
    }
    // Byte fields go into their own .bin files, and the text only names the file and its size; a
    // failed open skips the file silently.
    for (const auto &[name, bytes] : received.attachments) {
        const QString binary = stem + QLatin1Char('-') + name + QStringLiteral(".bin");
        QSaveFile file(binary);
        if (file.open(QIODevice::WriteOnly)) {
            file.write(bytes);
            file.commit();
        }
        text += name.toUtf8() + "=" + QFileInfo(binary).fileName().toUtf8() + " (" + QByteArray::number(bytes.size())
            + " bytes)\n";
    }
    // The .txt file appears last and whole, so a reader never sees half a record.
    QSaveFile file(stem + QStringLiteral(".txt"));
    if (file.open(QIODevice::WriteOnly)) {
        file.write(text);
        file.commit();
    }
}

// Joins without checking; the callers in this file first pass the name through IsSafeKey.
QString SimData::FilePath(const QString &folder, const QString &name) const
{
    return m_dataFolder + QLatin1Char('/') + folder + QLatin1Char('/') + name;
}

// *found is true even for an empty file, and false for an unsafe name or an unopenable file.
QByteArray SimData::ReadDataFile(const QString &name, bool *found, const QString &folder) const
{
    *found = false;
    if (!IsSafeKey(name))
        return QByteArray();
    QFile file(FilePath(folder, name));
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    *found = true;
    return file.readAll();
}

namespace {

// Each line is split on '|' and padded with empty fields to 11, so callers can read columns 0 to
// 10 of any line; fields are not trimmed here.
QList<QStringList> ReadRouting(const QString &path)
{
    QList<QStringList> routing;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return routing;
    for (const QString &line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        if (line.trimmed().isEmpty() || line.trimmed().startsWith(QLatin1Char('#')))
            continue;
        QStringList fields = line.split(QLatin1Char('|'));
        while (fields.size() < 11)
            fields << QString();
        routing << fields;
    }
    return routing;
}

} // namespace

// order is in and out: after a search by confirmation it holds the base name of the matching file.
QList<QStringList> SimData::Routing(QString &order, const QString &confirmation) const
{
    if (!order.isEmpty())
        return IsSafeKey(order) ? ReadRouting(FilePath(QStringLiteral("orders"), order + QStringLiteral(".txt")))
                                : QList<QStringList>();
    if (confirmation.isEmpty())
        return {};
    const QDir orders(m_dataFolder + QStringLiteral("/orders"));
    // Files are scanned in name order, and the first routing whose column 3 equals the
    // confirmation exactly wins.
    for (const QFileInfo &info : orders.entryInfoList({QStringLiteral("*.txt")}, QDir::Files, QDir::Name)) {
        const QList<QStringList> routing = ReadRouting(info.filePath());
        for (const QStringList &entry : routing) {
            if (entry.at(3) == confirmation) {
                order = info.completeBaseName();
                return routing;
            }
        }
    }
    return {};
}

QMap<QString, QString> SimData::Operation(const QString &order, const QString &operation, const QString &machine,
                                          const QString &barcode, bool *found) const
{
    *found = false;
    // A barcode search scans every operation file in name order and ignores order, operation and
    // machine.
    if (!barcode.isEmpty()) {
        const QDir operations(m_dataFolder + QStringLiteral("/operations"));
        for (const QFileInfo &info : operations.entryInfoList({QStringLiteral("*.txt")}, QDir::Files, QDir::Name)) {
            QMap<QString, QString> values = ReadKeyFile(info.filePath());
            if (values.value(QStringLiteral("ConfirmationID")) == barcode) {
                *found = true;
                return values;
            }
        }
        return {};
    }
    // The number is tried as given, then zero-padded to four; the machine file comes first in each
    // pass. Example: order 4711, op 10, machine M2 tries 4711-10-M2, 4711-10, 4711-0010-M2,
    // 4711-0010.
    for (const QString &op : {operation, operation.rightJustified(4, QLatin1Char('0'))}) {
        const QString key = order + QLatin1Char('-') + op;
        QStringList candidates;
        if (!machine.isEmpty())
            candidates << key + QLatin1Char('-') + machine;
        candidates << key;
        for (const QString &candidate : candidates) {
            // Unsafe keys, such as those built from an empty order, are skipped rather than
            // failing the whole lookup.
            if (!IsSafeKey(candidate))
                continue;
            QMap<QString, QString> values =
                ReadKeyFile(FilePath(QStringLiteral("operations"), candidate + QStringLiteral(".txt")), found);
            if (*found)
                return values;
        }
    }
    return {};
}

QMap<QString, QString> SimData::MasterDocument(const QString &number, bool *found) const
{
    *found = false;
    if (!IsSafeKey(number))
        return {};
    return ReadKeyFile(FilePath(QStringLiteral("documents"), number + QStringLiteral(".txt")), found);
}

// Counts from zero in each process, so the first confirmation gets 1.
int SimData::NextConfirmationCounter()
{
    QMutexLocker lock(&m_mutex);
    return ++m_confirmationCounter;
}

} // namespace zelt::sapsim
