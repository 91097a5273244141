#pragma once
// GridFile: "Lagre som" of a grid.
class QTableView;
class QWidget;

namespace zelt {

class RowSetModel;

// "Lagre som" of a grid: asks for a file, writes the rows tab-separated, names the rows
// whose values would break the format, and goes back to the first row.
void SaveGridRowsAs(QWidget *owner, QTableView *view, RowSetModel &rows);

// "Importer fil" of a grid: asks for a file, reads its lines into new rows (asking per
// failing line), and goes back to the first row.
void ImportGridRows(QWidget *owner, QTableView *view, RowSetModel &rows);

} // namespace zelt
