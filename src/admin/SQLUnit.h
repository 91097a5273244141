#pragma once
// SQLUnit: the SQL runner TSQLForm.
#include <QDialog>

class QPlainTextEdit;
class QPushButton;
class QTableView;
class QWidget;

namespace zelt {

class Connection;
class GridNavigator;
class RowSetModel;

// The SQL runner: runs the query or statement typed in its text field on a connection
// handed over by the connection window, loads and saves that text, runs script files
// statement by statement, and exports and imports the result rows. It refuses nothing a
// person types; every error of the engine is shown as the engine words it.
class TSQLForm : public QDialog
{
    Q_OBJECT

public:
    explicit TSQLForm(QWidget *parent = nullptr);
    ~TSQLForm() override;

    void SetConnection(Connection *connection);
    // Shows the runner modally on an open connection.
    void ShowOn(Connection &connection);

    void OpenBtnClick();
    void ExecBtnClick();
    void CloseBtnClick();
    void AapneClick();
    void LagreClick();
    void ImporterClick();
    void LagreGridSomClick();
    void Importerfil1Click();

    QPlainTextEdit *SQL() const { return m_sql; }
    QTableView *DBGrid() const { return m_grid; }
    RowSetModel &Rows() const { return *m_rows; }
    QPushButton *Avslutt() const { return m_avslutt; }
    QWidget *BottomPanel() const { return m_bottomPanel; }

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void FormResize();
    QPushButton *AddPanelButton(const char *name, const QString &text, int left);

    Connection *m_connection = nullptr;
    RowSetModel *m_rows = nullptr;
    QPlainTextEdit *m_sql = nullptr;
    QTableView *m_grid = nullptr;
    GridNavigator *m_navigator = nullptr;
    QWidget *m_bottomPanel = nullptr;
    QPushButton *m_avslutt = nullptr;
};

// The single instance (nullptr before it is created).
TSQLForm *SQLForm();

} // namespace zelt
