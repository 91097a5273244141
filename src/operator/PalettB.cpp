/*
 * A modal grid over the Palett table, edited in place through a query model whose statement is
 * built from a fixed select, a filter line and an order line. The checkbox switches between every
 * pallet ordered by station and the pallets ready to run in run order, rebuilding the statement
 * and reloading the model. ShowPalletGrid holds rows only while the dialog is open. Station
 * columns show names once SetStationChoices supplies them, and the status column shows texts
 * instead of numbers.
 */
#include "PalettB.h"

#include "DBUtil.h"
#include "DbGrid.h"
#include "QueryModel.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace zelt {

namespace {

// Default filter: every pallet with a positive number.
const QString AllRowsFilter = QStringLiteral("Where Palett > 0");
// The sort key puts pallets at a station first, by station: BufferNaa 3 gives 3, BufferNaa 0 gives
// 1000, BufferNaa -2 gives 1998; ties go by pallet number.
const QString StationOrder = QStringLiteral("Order By (1-Sign(BufferNaa))*1000+BufferNaa, Palett");
// Run order lists only pallets of status 1, lowest Prioritet first (0 is Haster), then the
// earliest SenesteStart.
const QString RunOrderFilter = QStringLiteral("Where Status = 1");
const QString RunOrder = QStringLiteral("Order By Prioritet, SenesteStart, Palett");

LookupList StatusTexts()
{
    // Texts run from status -1 to 4, so each status reads the entry one place further on: -1 gives
    // Sperret, 1 gives Klar for maskinering.
    const char *const texts[] = {"Sperret", "Ingen del", "Klar for maskinering", "Bearbeides", "Ferdig del", "Avbrutt"};
    LookupList lookup;
    for (int status = -1; status <= 4; ++status)
        lookup.append({QString::fromUtf8(texts[status + 1]), status});
    return lookup;
}

} // namespace

TPalettGrunndataForm::TPalettGrunndataForm(TDBModule &database, QWidget *parent)
    : QDialog(parent), m_filterLine(AllRowsFilter), m_orderLine(StationOrder)
{
    setObjectName(QStringLiteral("PalettGrunndataForm"));
    setWindowTitle(QStringLiteral("Palettstatus"));
    // The query starts with the default filter and station order set by the initializer list.
    m_query = NewQuery(database.InternBase, GridSql());
    m_model = std::make_unique<QueryTableModel>(*m_query, QList<GridColumn>{
                                                              {QStringLiteral("Palett"), QString(), {}, false},
                                                              {QStringLiteral("BufferNaa"), QStringLiteral("BufferNå"), {}, false},
                                                              {QStringLiteral("BufferTil"), QString(), {}, false},
                                                              {QStringLiteral("Dato"), QString(), {}, false},
                                                              {QStringLiteral("Fikstur"), QString(), {}, false},
                                                              {QStringLiteral("Individ"), QString(), {}, false},
                                                              {QStringLiteral("Status"), QString(), StatusTexts(), false},
                                                              {QStringLiteral("Prioritet"), QString(), {}, false},
                                                              {QStringLiteral("SenesteStart"), QString(), {}, false},
                                                          });
    // A row added in the grid starts with both station columns at 0, no station.
    m_model->SetNewRowValues({{QStringLiteral("BufferNaa"), 0}, {QStringLiteral("BufferTil"), 0}});

    auto *layout = new QVBoxLayout(this);
    m_grid = new DbGrid(*m_model, true, this);
    layout->addWidget(m_grid, 1);
    auto *bottom = new QHBoxLayout;
    m_kjoreRekkefolge = new QCheckBox(QStringLiteral("Kjørerekkefølge"), this);
    m_kjoreRekkefolge->setObjectName(QStringLiteral("KjoreRekkefolge"));
    // clicked fires only on the user's click, not on a setChecked from code.
    connect(m_kjoreRekkefolge, &QCheckBox::clicked, this, [this] { KjoreRekkefolgeClick(); });
    bottom->addWidget(m_kjoreRekkefolge);
    bottom->addStretch();
    auto *avslutt = new QPushButton(QStringLiteral("Avslutt"), this);
    avslutt->setObjectName(QStringLiteral("Avslutt"));
    connect(avslutt, &QPushButton::clicked, this, &QDialog::accept);
    bottom->addWidget(avslutt);
    layout->addLayout(bottom);
    resize(900, 520);
}

TPalettGrunndataForm::~TPalettGrunndataForm() = default;

QString TPalettGrunndataForm::GridSql() const
{
    // The four parts go one per line, e.g. the filter line Where Palett > 0 on the third.
    return QStringList{QStringLiteral("Select *"), QStringLiteral("From Palett"), m_filterLine, m_orderLine}.join(QLatin1Char('\n'));
}

void TPalettGrunndataForm::SetStationChoices(const QList<QPair<QString, int>> &choices)
{
    LookupList lookup;
    for (const auto &choice : choices)
        lookup.append({choice.first, choice.second});
    // The same list serves both station columns, so each shows and takes the same station names
    // for their numbers.
    m_model->SetLookup(QStringLiteral("BufferNaa"), lookup);
    m_model->SetLookup(QStringLiteral("BufferTil"), lookup);
}

void TPalettGrunndataForm::SetGridFilter(const QString &filterLine)
{
    m_filterLine = filterLine;
    // Only the statement changes; the rows follow at the next Reload, e.g. in ShowPalletGrid. The
    // order line is kept, and a click on the checkbox overwrites this filter.
    m_query->SetSql(GridSql());
}

void TPalettGrunndataForm::ShowPalletGrid()
{
    // Rows are loaded just before the modal loop and dropped after it, so the model holds no rows
    // while the dialog is closed.
    m_model->Reload();
    exec();
    m_model->Clear();
}

void TPalettGrunndataForm::KjoreRekkefolgeClick()
{
    // The model is emptied before the statement changes, then reloaded under the new one.
    m_model->Clear();
    const bool runOrder = m_kjoreRekkefolge->isChecked();
    m_filterLine = runOrder ? RunOrderFilter : AllRowsFilter;
    m_orderLine = runOrder ? RunOrder : StationOrder;
    m_query->SetSql(GridSql());
    m_model->Reload();
}

} // namespace zelt
