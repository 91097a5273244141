/*
 * Shows the parts in storage as three linked grids: pallets, each pallet's operations, and each
 * operation's alternative machines. The operations query is filled from the selected pallet row,
 * and the machines query from the selected operation row, through the detail links of the table
 * models. ShowStorageOverview reloads the pallets before showing, and hiding the dialog clears
 * them again. Slett asks the operator to confirm, then passes the pallet to the delete callback
 * and reloads.
 */
#include "Lager.h"

#include "DBUtil.h"
#include "DbGrid.h"
#include "Operator.h"
#include "QueryModel.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QSplitter>
#include <QTableView>
#include <QVBoxLayout>

namespace zelt {

namespace {

// Joins SQL lines with newlines, so each query reads line by line here.
QString Lines(std::initializer_list<const char *> lines)
{
    QStringList text;
    for (const char *line : lines)
        text << QString::fromLatin1(line);
    return text.join(QLatin1Char('\n'));
}

// Builds grid columns showing only the named fields, each with an empty caption and the same
// flags.
QList<GridColumn> ReadOnlyColumns(std::initializer_list<const char *> fields)
{
    QList<GridColumn> columns;
    for (const char *field : fields)
        columns.append({QString::fromLatin1(field), QString(), {}, true});
    return columns;
}

} // namespace

TLagerForm::TLagerForm(TDBModule &database, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("LagerForm"));
    setWindowTitle(QStringLiteral("Oversikt over deler på lager"));
    Connection &connection = database.InternBase;
    // Only pallets numbered 100 and up are listed, ordered by priority and then latest start.
    m_parts = NewQuery(connection, Lines({"Select *", "From Palett", "Where Palett >= 100", "Order By Prioritet, SenesteStart"}));
    // The :Palett parameter is not set here; it comes from the parts model through the detail link
    // below.
    m_operations = NewQuery(connection, Lines({"Select *", "From PalettOperasjoner", "Where Palett = :Palett", "Order By Nummer"}));
    m_machines = NewQuery(connection, Lines({"Select *", "From AlternativeMaskiner", "Where Palett = :Palett And Nummer = :Nummer",
                                             "Order By MaskNo"}));
    m_partsModel = std::make_unique<QueryTableModel>(*m_parts, ReadOnlyColumns({"Material", "Operasjon", "Ordre", "SenesteStart", "Kommentar"}));
    m_operationsModel = std::make_unique<QueryTableModel>(*m_operations, ReadOnlyColumns({"Operasjon"}));
    m_machinesModel = std::make_unique<QueryTableModel>(*m_machines, ReadOnlyColumns({"MaskNo"}));
    // Chains the detail models: a new pallet row refills operations by Palett, and a new operation
    // row refills machines by Palett and Nummer.
    m_partsModel->AddDetail(m_operationsModel.get(), {QStringLiteral("Palett")});
    m_operationsModel->AddDetail(m_machinesModel.get(), {QStringLiteral("Palett"), QStringLiteral("Nummer")});

    auto *layout = new QVBoxLayout(this);
    auto *parts = new DbGrid(*m_partsModel, false, this);
    parts->setObjectName(QStringLiteral("Deler"));
    layout->addWidget(parts, 2);
    auto *details = new QHBoxLayout;
    auto *operations = new DbGrid(*m_operationsModel, false, this);
    operations->setObjectName(QStringLiteral("Operasjoner"));
    auto *machines = new DbGrid(*m_machinesModel, false, this);
    machines->setObjectName(QStringLiteral("Maskiner"));
    details->addWidget(operations);
    details->addWidget(machines);
    layout->addLayout(details, 1);
    auto *buttons = new QHBoxLayout;
    auto *slett = new QPushButton(QStringLiteral("Slett"), this);
    slett->setObjectName(QStringLiteral("Slett"));
    connect(slett, &QPushButton::clicked, this, [this] { SlettClick(); });
    buttons->addWidget(slett);
    buttons->addStretch();
    auto *lukk = new QPushButton(QStringLiteral("Lukk"), this);
    lukk->setObjectName(QStringLiteral("Lukk"));
    connect(lukk, &QPushButton::clicked, this, &QDialog::close);
    buttons->addWidget(lukk);
    layout->addLayout(buttons);
    resize(760, 520);
}

TLagerForm::~TLagerForm() = default;

void TLagerForm::ShowStorageOverview()
{
    // Reloads first, so the column widths below fit the fresh data.
    m_partsModel->Reload();
    // Every column as wide as its widest value, so that none (the latest start) is cut.
    if (auto *parts = findChild<DbGrid *>(QStringLiteral("Deler")))
        parts->View()->resizeColumnsToContents();
    show();
    raise();
}

void TLagerForm::SlettClick()
{
    // A negative row means no part is selected; then nothing is deleted, but the list is still
    // reloaded.
    const int row = m_partsModel->CurrentRow();
    // Without a delete callback the button only reloads the list.
    if (row >= 0 && m_delete) {
        const QString order = m_partsModel->Value(row, QStringLiteral("Ordre")).toString();
        const QString operation = m_partsModel->Value(row, QStringLiteral("Operasjon")).toString();
        // Deleting a stored part takes its routing and tools with it: the operator confirms.
        if (AskOperator(QStringLiteral("Slett"),
                        QStringLiteral("Slette delen med ordre %1, operasjon %2 fra lageret?").arg(order, operation),
                        MbYesNo | MbIconQuestion, this) == IdYes) {
            // The callback takes the pallet number and returns error text, empty when the delete
            // succeeded.
            const QString error = m_delete(m_partsModel->Value(row, QStringLiteral("Palett")).toInt());
            if (!error.isEmpty())
                AskOperator(QStringLiteral("Slett"), error, MbOk | MbIconError, this);
        }
    }
    // Reloads even when the operator said no or the delete failed, so the grid shows the stored
    // state.
    m_partsModel->Reload();
}

void TLagerForm::hideEvent(QHideEvent *event)
{
    // Empties the parts while hidden; the next ShowStorageOverview reloads them.
    m_partsModel->Clear();
    QDialog::hideEvent(event);
}

} // namespace zelt
