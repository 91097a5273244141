#pragma once
// Tabeller: the table browser TTabellForm.
#include <QDialog>

class QComboBox;
class QTableView;

namespace zelt {

class Connection;
class TAskForm;
class GridNavigator;
class RowSetModel;

// The table browser: lists the tables of a connection, shows and edits the rows of one,
// sorts by a clicked column, runs a typed query, and exports and imports rows as
// tab-separated text.
class TTabellForm : public QDialog
{
    Q_OBJECT

public:
    explicit TTabellForm(QWidget *parent = nullptr);
    ~TTabellForm() override;

    // What the caller hands over before the window is shown: the connection and the
    // table to start at.
    void SetConnection(Connection *connection);
    void SetStartTable(const QString &table) { m_startTable = table; }
    // The question dialog through which "SQL" asks for a new statement.
    void SetAskForm(TAskForm *askForm) { m_askForm = askForm; }

    // Shows the browser modally on a connection, starting at a table.
    void ShowTables(Connection &connection, const QString &table);

    void TabellBoxChange();
    void DBGrid1TitleClick(int column);
    void SQLBtnClick();
    void LagreGridSomClick();
    void ImporterfilClick();

    QComboBox *TabellBox() const { return m_tabellBox; }
    QTableView *DBGrid1() const { return m_grid; }
    RowSetModel &Rows() const { return *m_rows; }
    GridNavigator *Navigator() const { return m_navigator; }

protected:
    void showEvent(QShowEvent *event) override;
    void done(int result) override;

private:
    void FormShow();
    void FillTableBox();
    void ShowLastRow();
    void ReportOpenFailure();

    Connection *m_connection = nullptr;
    QString m_startTable;
    TAskForm *m_askForm = nullptr;
    bool m_firstShow = true;
    RowSetModel *m_rows = nullptr;
    QComboBox *m_tabellBox = nullptr;
    QTableView *m_grid = nullptr;
    GridNavigator *m_navigator = nullptr;
};

// The single instance (nullptr before it is created).
TTabellForm *TabellForm();

} // namespace zelt
