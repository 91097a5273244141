#pragma once
// ProdLogg: the production log of a part about to be machined: files and database row.
#include <QString>

#include <functional>

class QDateTime;
class QWidget;

namespace zelt {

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

// Asks the operator for a text in the window that owns the question: the answer starts as
// the proposal; true only when it was confirmed.
using AskTextHook = std::function<bool(const QString &caption, const QString &prompt, QString &answer)>;

// Records a part about to be machined: after the operator's confirmation the order
// and serial number files, then, with a wage number asked through askText, the log file
// and the database row. A file that cannot be written is reported and the rest is still
// written.
void WriteProductionLog(QWidget *owner, const AskTextHook &askText, const FilRetur &part);

} // namespace zelt
