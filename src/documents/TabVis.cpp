/*
 * Lets the operator tick which tabs of a QTabWidget are shown. Each page's choice is a boolean
 * setting, in a section named by the tab widget's object name, under the page widget's object
 * name. ApplyPageVisibility reads the same settings back to show or hide the tabs. When nothing is
 * stored, the first defaultVisible pages count as shown.
 */
#include "TabVis.h"

#include "Operator.h"
#include "OperatorDialog.h"
#include "Util.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace zelt {

namespace {

bool PageSetting(const QTabWidget &pages, int index, int defaultVisible)
{
    // With defaultVisible 2 and nothing stored, pages 0 and 1 are shown and the rest hidden. Pages
    // with the same object name share one setting.
    return ReadIniBool(pages.objectName(), pages.widget(index)->objectName(), index < defaultVisible);
}

} // namespace

TTabVisibleForm::TTabVisibleForm(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("TabVisibleForm"));
    setWindowTitle(QStringLiteral("Velg hvilke fliker som skal brukes"));
    m_liste = new QListWidget(this);
    m_liste->setObjectName(QStringLiteral("Liste"));
    const OkCancelButtons buttons = AddOkCancelButtons(*this, QStringLiteral("Avslutt"));
    buttons.ok->setDefault(true);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_liste, 1);
    layout->addLayout(buttons.row);
    resize(380, 300);

    connect(buttons.ok, &QPushButton::clicked, this, &QDialog::accept);
}

TTabVisibleForm::~TTabVisibleForm() = default;

void TTabVisibleForm::EditPageVisibility(QTabWidget &pages, int defaultVisible)
{
    // The list is rebuilt on each call, so row i always stands for page i.
    m_liste->clear();
    QStringList captions;
    for (int i = 0; i < pages.count(); ++i) {
        auto *item = new QListWidgetItem(pages.tabText(i), m_liste);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(PageSetting(pages, i, defaultVisible) ? Qt::Checked : Qt::Unchecked);
        captions << pages.tabText(i);
    }
    Prompt prompt;
    prompt.kind = PromptKind::Choice;
    prompt.caption = windowTitle();
    prompt.items = captions;
    // When the operator does not confirm, nothing is written and the tabs keep their current
    // visibility.
    if (!TickThroughOperator(*this, *m_liste, prompt))
        return;
    // Both counts bound the loop, so only rows with a matching page are written.
    for (int i = 0; i < pages.count() && i < m_liste->count(); ++i)
        WriteIniBool(pages.objectName(), pages.widget(i)->objectName(), m_liste->item(i)->checkState() == Qt::Checked);
    ApplyPageVisibility(pages, defaultVisible);
}

void ApplyPageVisibility(QTabWidget &pages, int defaultVisible)
{
    int firstVisible = -1;
    for (int i = 0; i < pages.count(); ++i) {
        const bool visible = PageSetting(pages, i, defaultVisible);
        pages.setTabVisible(i, visible);
        if (visible && firstVisible < 0)
            firstVisible = i;
    }
    // When every page is switched off, page 0 is shown anyway, but its setting stays off.
    if (firstVisible < 0 && pages.count() > 0) {
        firstVisible = 0;
        pages.setTabVisible(0, true);
    }
    // A current tab that became hidden gives way to the first shown one: with page 1 shown only
    // and page 0 current, page 1 becomes current.
    if (firstVisible >= 0 && !pages.isTabVisible(pages.currentIndex()))
        pages.setCurrentIndex(firstVisible);
}

} // namespace zelt
