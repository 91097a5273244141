/*
 * Records a part about to be machined, as order and serial number files, a log file and a database
 * row. WriteProductionLog reads the [Program] settings and asks the operator to confirm when
 * either file is configured. It writes those files, then, when a log folder is set, asks for a
 * wage number, writes a timestamped log file and inserts the database row. The text and name
 * builders are pure functions that the writers share. The row gets one try; when its server cannot
 * be reached, it is handed to the database module with its original time for later tries.
 */
#include "ProdLogg.h"

#include "ADOUtil.h"
#include "Clock.h"
#include "Common.h"
#include "DBUtil.h"
#include "Database.h"
#include "FileUtil.h"
#include "KelRegler.h"
#include "Operator.h"
#include "Platform.h"
#include "SapModul.h"
#include "Util.h"

#include <QDateTime>
#include <QFileInfo>

#include <memory>

namespace zelt {

namespace {

const QString ProgramSection = QStringLiteral("Program");
const QString Caption = QStringLiteral("Produksjonslogg");
// Empty means the default Logg.ini beside the program; only SetProductionLogSettingsFile changes
// it.
QString settingsFileOverride;

QString Quoted(const QString &text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// Writes a whole file in the code page through a temporary file; a failure is shown,
// since the programs that read the file would otherwise go on with the previous one.
void WriteReported(QWidget *owner, const QString &path, const QString &text)
{
    if (!WriteTextFile(path, text))
        ShowStyledMessageBox(owner, Caption, QStringLiteral("Kan ikke skrive ") + Quoted(path), MbIconError);
}

void WriteLogFile(QWidget *owner, const QString &folder, const FilRetur &part, const QString &wageNumber)
{
    // The name carries the current time to the second, so it differs between transfers of the same
    // part made in different seconds.
    const QString name = ProductionLogFileName(part, AppClock().Now());
    // The name is made of SAP's values; one that would lead out of the folder is refused.
    if (!IsPlainName(name)) {
        ShowStyledMessageBox(owner, Caption, UnsafeNameText(name), MbIconError);
        return;
    }
    WriteReported(owner, WithTrailingSeparator(folder) + name, ProductionLogText(part, wageNumber));
}

// One try at the row of the production log database; unreachable tells whether its server
// could not be reached (as opposed to refusing the row or a connection string that is no
// database at all).
bool TryProductionLogRow(const FilRetur &part, const QString &wageNumber, const QDateTime &when, QString &error,
                         bool &unreachable)
{
    // The connection string is rebuilt from the settings file on every try, so a kept row's later
    // tries use whatever the file then holds.
    const QString connectionString = BuildConnectionString(ProductionLogSettingsFile(), QStringLiteral("ADO"));
    Connection connection;
    unreachable = false;
    if (!connection.Open(connectionString)) {
        error = connection.LastError();
        // Only a connection string that maps without error counts as an unreachable server; a
        // malformed string is reported but never kept for another try.
        unreachable = MapConnectionString(connectionString).error.isEmpty();
        return false;
    }
    const bool inserted = InsertProductionLogRow(connection, part, wageNumber, when, error);
    // After a failed insert only a lost connection counts as unreachable, so a row the database
    // refused is not tried again.
    unreachable = !inserted && connection.Lost();
    return inserted;
}

// A row whose database was away is kept by the database module and written with its own
// time once that database answers again, tried no more often than the cell database's
// reconnect, since a server that does not answer holds the event loop for its time-out.
void KeepProductionLogRow(TDBModule &db, const FilRetur &part, const QString &wageNumber, const QDateTime &when)
{
    // The state is shared between both callbacks through a shared pointer, so the "still
    // unreachable" question sees the outcome of the latest try and lives as long as the module
    // keeps the record.
    struct Tries
    {
        // Starting from the time of keeping means the first retry waits a full reconnect interval.
        QDateTime last = AppClock().Now();
        bool unreachable = true;
    };
    const auto tries = std::make_shared<Tries>();
    db.KeepRecord(
        QStringLiteral("Produksjonslogg for ordre %1, serienr %2").arg(part.OrderNo, part.SerialNo),
        [tries, part, wageNumber, when] {
            const QDateTime now = AppClock().Now();
            // Returning false leaves the row waiting; a real try happens at most once per
            // reconnect interval.
            if (tries->last.msecsTo(now) < TDBModule::ReconnectIntervalMs)
                return false;
            tries->last = now;
            QString error;
            // The error text is dropped here; only the unreachable flag is updated for the second
            // callback.
            return TryProductionLogRow(part, wageNumber, when, error, tries->unreachable);
        },
        [tries] { return tries->unreachable; });
}

void InsertRowReported(QWidget *owner, const FilRetur &part, const QString &wageNumber)
{
    // Taken before the first try, so a row written later still carries the moment of the event.
    const QDateTime when = AppClock().Now();
    QString error;
    bool unreachable = false;
    if (TryProductionLogRow(part, wageNumber, when, error, unreachable))
        return;
    TDBModule *db = DBModule();
    // Without a database module, or when the row was refused rather than unreachable, the row is
    // only reported.
    if (unreachable && db) {
        KeepProductionLogRow(*db, part, wageNumber, when);
        error += QStringLiteral("\nRaden lagres når databasen er tilbake.");
    }
    // Every failure is shown, including a kept row, whose message gets the note that it will be
    // written later.
    ShowMessageBox(QStringLiteral("Database - logg"), error, owner);
}

} // namespace

QString OrderFileText(const FilRetur &part)
{
    // Four "key = value" lines; unlike the serial file, the values are not quoted.
    return JoinLines({QStringLiteral("ProdMaterialNr = ") + part.MaterialID,
                      QStringLiteral("ProdOperasjonsNr = ") + part.OpNo,
                      QStringLiteral("ProdOrdreNr = ") + part.OrderNo,
                      QStringLiteral("ProdEndringsNr = ") + part.ChangeNo});
}

QString SerialFileText(const QString &serialNo)
{
    // "A1" gives ProdSerieNr = "A1"; "A1+B2" gives ProdSerieNr1 = "A1" and ProdSerieNr2 = "B2".
    // Empty parts are kept, so "A1++B2" numbers an empty second line.
    if (!serialNo.contains(QLatin1Char('+')))
        return JoinLines({QStringLiteral("ProdSerieNr = ") + Quoted(serialNo)});
    QStringList lines;
    const QStringList numbers = serialNo.split(QLatin1Char('+'));
    for (qsizetype k = 0; k < numbers.size(); ++k)
        lines << QStringLiteral("ProdSerieNr") + QString::number(k + 1) + QStringLiteral(" = ") + Quoted(numbers.at(k));
    return JoinLines(lines);
}

QString ProductionLogFileName(const FilRetur &part, const QDateTime &written)
{
    // With joined serial numbers the serial field is left empty, giving two underscores in a row.
    const QString serial = part.SerialNo.contains(QLatin1Char('+')) ? QString() : part.SerialNo;
    return part.MaterialID + QLatin1Char('_') + part.OpNo + QLatin1Char('_') + part.OrderNo + QLatin1Char('_') + serial
        + QLatin1Char('_') + written.toString(QStringLiteral("yyyyMMddHHmmss")) + QStringLiteral(".log");
}

QString ProductionLogText(const FilRetur &part, const QString &wageNumber)
{
    QStringList lines{QStringLiteral("MaterialNr = ") + part.MaterialID,
                      QStringLiteral("OperasjonsNr = ") + part.OpNo,
                      QStringLiteral("SerieNr = ") + part.SerialNo,
                      QStringLiteral("OrdreNr = ") + part.OrderNo,
                      QStringLiteral("EndringsNr = ") + part.ChangeNo,
                      QStringLiteral("Dokumentversjon = ") + part.DocumentVersion,
                      QStringLiteral("Dokumentnummer = ") + part.DocumentNumber,
                      QStringLiteral("Workcenter = ") + part.WorkCenter,
                      QStringLiteral("Capacity = ") + part.Machine};
    // Matches the database row, which leaves LoennsNr unset when no wage number is given.
    if (!wageNumber.isEmpty())
        lines << QStringLiteral("LønnsNr = ") + wageNumber;
    return JoinLines(lines);
}

QString WageNumberProposal(const QString &userName)
{
    QString proposal = userName.toUpper();
    qsizetype letters = 0;
    // Only A to Z count as letters: "abc123" becomes "123", "ab12c" becomes "12C", and a name made
    // of letters only gives an empty proposal.
    while (letters < proposal.size() && proposal[letters] >= QLatin1Char('A') && proposal[letters] <= QLatin1Char('Z'))
        ++letters;
    return proposal.mid(letters);
}

bool InsertProductionLogRow(Connection &connection, const FilRetur &part, const QString &wageNumber,
                            const QDateTime &when, QString &error)
{
    // The filter returns only rows without a Dato; the query is opened to append the new row.
    Query query(connection, QStringLiteral("Select * From Logg Where Dato is null"));
    if (!query.Open()) {
        error = query.LastError();
        return false;
    }
    query.Append();
    // Dato is the passed time, which for a kept row is the original event time.
    query.SetField(QStringLiteral("Dato"), when);
    query.SetField(QStringLiteral("Material"), part.MaterialID);
    query.SetField(QStringLiteral("Operasjon"), part.OpNo);
    query.SetField(QStringLiteral("SerieNr"), part.SerialNo);
    query.SetField(QStringLiteral("Ordre"), part.OrderNo);
    query.SetField(QStringLiteral("EndringsNr"), part.ChangeNo);
    query.SetField(QStringLiteral("DokumentVer"), part.DocumentVersion);
    query.SetField(QStringLiteral("DokumentNr"), part.DocumentNumber);
    query.SetField(QStringLiteral("Workcenter"), part.WorkCenter);
    query.SetField(QStringLiteral("Capacity"), part.Machine);
    if (!wageNumber.isEmpty())
        query.SetField(QStringLiteral("LoennsNr"), wageNumber);
    if (!query.Post()) {
        error = query.LastError();
        return false;
    }
    return true;
}

QString ProductionLogSettingsFile()
{
    // A non-empty override wins; setting an empty path brings back the default.
    if (!settingsFileOverride.isEmpty())
        return settingsFileOverride;
    return WithTrailingSeparator(QFileInfo(ProgramFilePath()).absolutePath()) + QStringLiteral("Logg.ini");
}

void SetProductionLogSettingsFile(const QString &path)
{
    settingsFileOverride = path;
}

void WriteProductionLog(QWidget *owner, const AskTextHook &askText, const FilRetur &part)
{
    // An empty setting skips that output: no order file, no serial file, or no log file and row.
    const QString orderFile = ReadIniString(ProgramSection, QStringLiteral("Fil1"), QString());
    const QString serialFile = ReadIniString(ProgramSection, QStringLiteral("Fil2"), QString());
    const QString logFolder = ReadIniString(ProgramSection, QStringLiteral("LoggKatalog"), QString());
    // The confirmation is asked only when a file is configured; answering no stops everything,
    // including the log. With neither file configured the log goes on without asking.
    if ((!orderFile.isEmpty() || !serialFile.isEmpty())
        && AskOperator(QStringLiteral("Bekreft"), QStringLiteral("Bekreft kjøring av valgt ordre"),
                       MbYesNo | MbIconQuestion, owner)
            != IdYes)
        return;
    // Each file is written and reported on its own, so one failed write does not stop the other or
    // the log.
    if (!orderFile.isEmpty())
        WriteReported(owner, orderFile, OrderFileText(part));
    if (!serialFile.isEmpty())
        WriteReported(owner, serialFile, SerialFileText(part.SerialNo));
    if (logFolder.isEmpty())
        return;

    QString wageNumber;
    // LønnsNrInput defaults to true; when false the wage number stays empty and is left out of
    // both log file and row.
    if (ReadIniBool(ProgramSection, QStringLiteral("LønnsNrInput"), true)) {
        const QString userName = LoggedOnUserName();
        // Stopping here leaves the files already written in place.
        if (userName.isEmpty()) {
            ShowStyledMessageBox(owner, Caption,
                                 QStringLiteral("There was an error determining the identity of the current user."),
                                 MbIconError);
            return;
        }
        wageNumber = WageNumberProposal(userName);
        // A missing hook or an unconfirmed answer stops before the log file and row; a confirmed
        // empty answer omits the wage number.
        if (!askText || !askText(Caption, QStringLiteral("Angi lønnsnummer:"), wageNumber))
            return;
    }
    // A refused or unwritable log file name does not stop the database row.
    WriteLogFile(owner, logFolder, part, wageNumber);
    InsertRowReported(owner, part, wageNumber);
}

} // namespace zelt
