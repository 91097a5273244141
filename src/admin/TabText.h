#pragma once
// TabText: tab-separated export and import of table rows.
#include <QList>
#include <QString>

#include <functional>

namespace zelt {

class RowSetModel;

// What an export wrote.
struct ExportResult
{
    bool ok = false;
    QString error;
    int rows = 0;
    QList<int> rowsWithBreaks;   // rows (from 1) holding a tab or a line break in a value
};

// Writes every row as one line of tab-separated text (Windows code page, CRLF), without
// header or quoting; the file is created or overwritten.
ExportResult ExportRows(const RowSetModel &rows, const QString &path);

// The warning that names the rows whose values hold tabs or line breaks: the file has them
// as they are, and reading it in again would shift the columns. Empty when there are none.
QString ExportWarning(const ExportResult &result);

// A line of an import that could not be stored, with the field being filled (from 1).
struct ImportProblem
{
    int line = 0;
    int field = 0;
    QString error;
};

// Asked for each failing line; true goes on with the next line.
using ContinueImport = std::function<bool(const ImportProblem &)>;

struct ImportResult
{
    bool ok = false;         // false: the person stopped at a failing line, or the file or the transaction failed
    QString error;
    int linesStored = 0;
};

// Reads tab-separated lines into new rows of the row set's table, all in one
// transaction; a failing line is rolled back alone and the person is asked whether to go
// on. Stopping keeps the lines stored before. The row set is read again at the end.
ImportResult ImportRows(RowSetModel &rows, const QString &path, const ContinueImport &ask);

} // namespace zelt
