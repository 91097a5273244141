#pragma once
// OprData: the operator contacts window TOprForm.
#include <QDialog>

#include <memory>

class QTableWidget;
class QTableWidgetItem;

namespace zelt {

class Connection;
class Query;

// The operator contact list over table Operators: a grid and a record navigator in
// which operators are added, changed and deleted, and "Velg" to pick one.
class TOprForm : public QDialog
{
    Q_OBJECT

public:
    explicit TOprForm(QWidget *parent = nullptr);
    ~TOprForm() override;

    // The connection of the contact list; the cell database unless a caller sets one.
    void SetConnection(Connection *connection) { m_connection = connection; }

    // What "Velg" remembered of the current row.
    QString ChosenEMail() const { return m_chosenEMail; }
    QString ChosenMobil() const { return m_chosenMobil; }

    // Opens the operator query into the grid (also run when the window is shown).
    void FormShow();
    // Closes the operator query (also run when the window closes).
    void FormClose();

    // Navigator actions on the current grid row.
    void InsertOperator();
    void DeleteOperator();
    void MoveTo(int row);

protected:
    void showEvent(QShowEvent *event) override;
    void done(int result) override;

private:
    void VelgClick();
    void GridItemChanged(QTableWidgetItem *item);
    void FillGrid();
    bool SeekRow(int row);
    void ReportError(const QString &action);

    Connection *m_connection = nullptr;
    std::unique_ptr<Query> m_query;
    QTableWidget *m_grid = nullptr;
    QString m_chosenEMail;
    QString m_chosenMobil;
    bool m_filling = false;
};

} // namespace zelt
