#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QPair>
#include <QString>
#include <QStringList>

namespace zelt::sapsim {

// A fault the simulator is told to show for an operation.
struct Fault
{
    enum Kind { None, Answer, Slow, SoapFault, Malformed, Drop, Reply, Drip };
    Kind kind = None;
    QString responseType;   // Answer: "E", "W" or "I"
    QString message;        // Answer: the response message; SoapFault: the fault text;
                            // Reply: the file in replies/ sent as the answer's body
    int delayMs = 0;        // Slow: delay of the answer; Drip: pause between bytes
};

// Parses one fault line value: "E[:message]", "W[:message]", "I[:message]",
// "slow:MS", "fault[:text]", "malformed", "drop", "reply:FILE" or "drip:MS".
Fault ParseFault(const QString &value);

// A key=value text file read into a map (keys as written, '#' lines are comments).
QMap<QString, QString> ReadKeyFile(const QString &path, bool *found = nullptr);

// True for a name that may become part of a file name in the data folder.
bool IsSafeKey(const QString &key);

// What the simulator received from one request: its fields in order, and the byte
// fields.
struct Received
{
    QList<QPair<QString, QString>> fields;
    QList<QPair<QString, QByteArray>> attachments;
};

// The simulated SAP system: the data folder it answers from, the folder it records
// requests in, and the fault file it reads before every answer. Safe to use from the
// threads that serve the connections.
class SimData
{
public:
    SimData(const QString &dataFolder, const QString &recordFolder, const QString &faultFile);

    // The fault for the operation: its own line, else the line "*", else none.
    Fault FaultFor(const QString &operation) const;

    // Writes NNNN-<operation>.txt (field=value lines) and one NNNN-<operation>-<field>.bin
    // per byte field into the record folder.
    void Record(const QString &operation, const Received &received);

    QString DataFolder() const { return m_dataFolder; }
    QString FilePath(const QString &folder, const QString &name) const;
    QByteArray ReadDataFile(const QString &name, bool *found, const QString &folder = QStringLiteral("files")) const;

    // The routing of an order ("orders/<order>.txt", one operation per line, fields
    // separated by "|"); empty when the order is unknown. With an empty order the
    // order whose routing holds the confirmation number is used.
    QList<QStringList> Routing(QString &order, const QString &confirmation) const;

    // The operation file "operations/<order>-<operation>.txt", or for a request that
    // names a machine its own "operations/<order>-<operation>-<machine>.txt" where one
    // exists (another machine of the work centre gets another program); by barcode, the
    // one whose ConfirmationID is the barcode.
    QMap<QString, QString> Operation(const QString &order, const QString &operation, const QString &machine,
                                     const QString &barcode, bool *found) const;

    QMap<QString, QString> MasterDocument(const QString &number, bool *found) const;

    int NextConfirmationCounter();

private:
    QString m_dataFolder;
    QString m_recordFolder;
    QString m_faultFile;
    mutable QMutex m_mutex;
    int m_recordCounter = 0;
    int m_confirmationCounter = 0;
};

} // namespace zelt::sapsim
