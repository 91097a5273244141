#pragma once
// PalettB: the pallet grid TPalettGrunndataForm.
#include <QDialog>
#include <QList>
#include <QPair>
#include <QString>

#include <memory>

class QCheckBox;

namespace zelt {

class DbGrid;
class Query;
class QueryTableModel;
class TDBModule;

// The pallet grid "Palettstatus": every pallet row with its stations and status as
// readable texts, edited in place.
class TPalettGrunndataForm : public QDialog
{
    Q_OBJECT

public:
    explicit TPalettGrunndataForm(TDBModule &database, QWidget *parent = nullptr);
    ~TPalettGrunndataForm() override;

    // Opens the query, shows the grid modally and closes the query.
    void ShowPalletGrid();
    // The station names and numbers both station columns show and take.
    void SetStationChoices(const QList<QPair<QString, int>> &choices);
    void SetGridFilter(const QString &filterLine);

    // The grid's statement: "Select *", "From Palett", the filter line and the order line.
    QString GridSql() const;
    QueryTableModel &Model() const { return *m_model; }
    DbGrid *Grid() const { return m_grid; }

    void KjoreRekkefolgeClick();

private:
    std::unique_ptr<Query> m_query;
    std::unique_ptr<QueryTableModel> m_model;
    DbGrid *m_grid = nullptr;
    QCheckBox *m_kjoreRekkefolge = nullptr;
    QString m_filterLine;
    QString m_orderLine;
};

} // namespace zelt
