#pragma once
// Lager: the storage overview TLagerForm.
#include <QDialog>

#include <functional>
#include <memory>

namespace zelt {

class DbGrid;
class Query;
class QueryTableModel;
class TDBModule;

// The storage overview "Oversikt over deler på lager": the parts waiting in storage,
// with the operations of the chosen part and the machines of the chosen operation.
class TLagerForm : public QDialog
{
    Q_OBJECT

public:
    // Removes a stored part with its routing; the reason when that failed, else empty.
    using StorageDelete = std::function<QString(int pallet)>;

    explicit TLagerForm(TDBModule &database, QWidget *parent = nullptr);
    ~TLagerForm() override;

    void SetDeleteAction(StorageDelete action) { m_delete = std::move(action); }

    // Opens the three lists and shows the window without waiting.
    void ShowStorageOverview();
    void SlettClick();

    QueryTableModel &Parts() const { return *m_partsModel; }
    QueryTableModel &Operations() const { return *m_operationsModel; }
    QueryTableModel &Machines() const { return *m_machinesModel; }

protected:
    void hideEvent(QHideEvent *event) override;

private:
    std::unique_ptr<Query> m_parts;
    std::unique_ptr<Query> m_operations;
    std::unique_ptr<Query> m_machines;
    std::unique_ptr<QueryTableModel> m_partsModel;
    std::unique_ptr<QueryTableModel> m_operationsModel;
    std::unique_ptr<QueryTableModel> m_machinesModel;
    StorageDelete m_delete;
};

} // namespace zelt
