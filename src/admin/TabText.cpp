/*
 * Writes the rows of a RowSetModel as tab-separated CP1252 lines and reads such lines back as
 * inserted rows. Export goes through QSaveFile, so the target is replaced only once every row is
 * written and committed. Import runs in one transaction with a savepoint per line, so a failing
 * line alone is undone and the callback decides whether to go on. Import needs the row set's Table
 * and Conn, and reloads the rows at the end whatever happened.
 */
#include "TabText.h"

#include "Cp1252.h"
#include "Database.h"
#include "RowSet.h"

#include <QFile>
#include <QMap>
#include <QSaveFile>
#include <QSqlDatabase>
#include <QSqlError>

namespace zelt {

namespace {

// How many row numbers the warning names before it only counts the rest.
constexpr int RowsNamedAtMost = 20;
// One savepoint name serves every line; each is released or rolled back to before the next line
// sets it again.
const QString LineSavepoint = QStringLiteral("zelt_import_line");

bool HoldsBreak(const QString &text)
{
    return text.contains('\t') || text.contains('\n') || text.contains('\r');
}

bool Run(Connection &connection, const QString &sql)
{
    // An empty statement counts as done without running anything.
    return sql.isEmpty() || connection.Exec(sql);
}

} // namespace

ExportResult ExportRows(const RowSetModel &rows, const QString &path)
{
    ExportResult result;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        result.error = file.errorString();
        return result;
    }
    QString line;
    for (int row = 0; row < rows.RowCount(); ++row) {
        line.clear();
        bool broken = false;
        for (int column = 0; column < rows.ColumnCount(); ++column) {
            // Text is empty for NULL, so NULL and an empty string export alike; on import both
            // leave the column to the table.
            const QString text = rows.Text(row, column);
            broken = broken || HoldsBreak(text);
            if (column > 0)
                line += '\t';
            line += text;
        }
        if (broken)
            result.rowsWithBreaks << row + 1;
        line += QStringLiteral("\r\n");
        // A failed write stops the loop; the row count then falls short and the check below
        // reports the file error.
        if (file.write(EncodeCp1252(line)) < 0)
            break;
        ++result.rows;
    }
    // Returning without commit leaves any existing file at the path unchanged, since QSaveFile
    // discards its temporary file.
    if (result.rows < rows.RowCount() || !file.commit()) {
        result.error = file.errorString();
        return result;
    }
    result.ok = true;
    return result;
}

QString ExportWarning(const ExportResult &result)
{
    if (result.rowsWithBreaks.isEmpty())
        return {};
    QStringList named;
    for (int i = 0; i < result.rowsWithBreaks.size() && i < RowsNamedAtMost; ++i)
        named << QString::number(result.rowsWithBreaks[i]);
    QString list = named.join(QStringLiteral(", "));
    // For example, 25 rows with breaks name the first 20 and add " og 5 til".
    if (result.rowsWithBreaks.size() > RowsNamedAtMost)
        list += QStringLiteral(" og %1 til").arg(result.rowsWithBreaks.size() - RowsNamedAtMost);
    return QStringLiteral("Rad %1 har verdier med tabulator eller linjeskift. De er skrevet som de er, "
                          "og kolonnene vil forskyves om filen leses inn igjen.")
        .arg(list);
}

ImportResult ImportRows(RowSetModel &rows, const QString &path, const ContinueImport &ask)
{
    ImportResult result;
    if (rows.Table().isEmpty()) {
        result.error = QStringLiteral("Radene kommer ikke fra én tabell; filen kan ikke leses inn.");
        return result;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        result.error = file.errorString();
        return result;
    }
    QString text = DecodeCp1252(file.readAll());
    file.close();
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QStringList lines = text.split('\n');
    if (text.endsWith('\n'))
        lines.removeLast();

    Connection &connection = *rows.Conn();
    const SqlDialect &dialect = connection.Dialect();
    QSqlDatabase database = connection.Handle();
    if (!database.transaction()) {
        result.error = database.lastError().text();
        return result;
    }
    bool stopped = false;
    for (int number = 1; number <= lines.size() && !stopped; ++number) {
        const QString &line = lines[number - 1];
        if (line.isEmpty())
            continue;
        const QStringList pieces = line.split('\t');
        QMap<int, QVariant> values;
        // Pieces beyond the row set's columns are ignored, and columns past the last piece are not
        // set. Empty pieces are also left out, so the table fills those columns itself.
        const int taken = std::min(int(pieces.size()), rows.ColumnCount());
        for (int column = 0; column < taken; ++column) {
            if (!pieces[column].isEmpty())
                values.insert(column, pieces[column]);
        }
        if (!Run(connection, dialect.SavepointStatement(LineSavepoint))) {
            result.error = connection.LastError();
            stopped = true;
            break;
        }
        // keepInView false keeps the inserted rows out of the shown rows; Reload below reads them
        // all at once.
        if (rows.InsertRow(values, false)) {
            Run(connection, dialect.ReleaseSavepointStatement(LineSavepoint));
            ++result.linesStored;
            continue;
        }
        const ImportProblem problem{number, taken + 1, rows.LastError()};
        Run(connection, dialect.RollbackToSavepointStatement(LineSavepoint));
        // Refusing ends the loop with that line's error. Lines stored before it stay, because the
        // transaction is still committed below.
        if (!ask(problem)) {
            result.error = problem.error;
            stopped = true;
        }
    }
    // On a failed commit the transaction is rolled back, so none of the stored lines remain, even
    // though linesStored counts them.
    if (!database.commit()) {
        result.error = database.lastError().text();
        database.rollback();
        stopped = true;
    }
    rows.Reload();
    result.ok = !stopped;
    return result;
}

} // namespace zelt
