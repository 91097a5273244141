#pragma once

#include <QString>

class QDateTime;
class QWidget;

namespace zelt {

class TAskForm;

class Connection;
struct FilRetur;

// The order file that other programs of the workstation read ([Program] Fil1).
QString OrderFileText(const FilRetur &part);

// The serial number file ([Program] Fil2): one line, or one numbered line per serial
// number when several are joined by "+".
QString SerialFileText(const QString &serialNo);

// The name of the log file of one transfer, written at the given time.
QString ProductionLogFileName(const FilRetur &part, const QDateTime &written);

// The lines of the log file; the wage number line only when one is given.
QString ProductionLogText(const FilRetur &part, const QString &wageNumber);

// The proposed wage number: the user name in upper case without its leading letters.
QString WageNumberProposal(const QString &userName);

// Inserts the row of the production log database; false with the error text.
bool InsertProductionLogRow(Connection &connection, const FilRetur &part, const QString &wageNumber,
                            const QDateTime &when, QString &error);

// The settings file of the production log database: Logg.ini in the program file's
// folder unless another was set (an empty path restores that).
QString ProductionLogSettingsFile();
void SetProductionLogSettingsFile(const QString &path);

// Records a part about to be machined: after the operator's confirmation the order
// and serial number files, then, with a wage number, the log file and the database
// row. A file that cannot be written is reported and the rest is still written.
void WriteProductionLog(QWidget *owner, TAskForm *ask, const FilRetur &part);

} // namespace zelt
