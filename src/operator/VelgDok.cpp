/*
 * A dialog that lets the operator pick a file or document from a ";"-separated list, with one
 * entry optionally preselected. An empty list is reported with a message box, and the window is
 * not opened. The outcome comes back as a ListChoice that is filled only when the operator
 * accepted with an item selected. Otherwise it keeps its defaults: not chosen, empty text and
 * index -1.
 */
#include "VelgDok.h"

#include "Common.h"
#include "Cursor.h"
#include "Operator.h"
#include "OperatorDialog.h"
#include "VelgDlg.h"

#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace zelt {

namespace {

constexpr int ListFontPixels = 16;

} // namespace

TVelgDokForm::TVelgDokForm(QWidget *parent) : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("VelgDokForm"));
    setWindowTitle(QStringLiteral("Velg dokument"));
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("Liste"));
    QFont larger = m_list->font();
    larger.setPixelSize(ListFontPixels);
    m_list->setFont(larger);
    const OkCancelButtons buttons = AddOkCancelButtons(*this);
    m_ok = buttons.ok;
    m_ok->setDefault(true);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_list, 1);
    layout->addLayout(buttons.row);
    resize(480, 360);

    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
}

TVelgDokForm::~TVelgDokForm() = default;

ListChoice TVelgDokForm::ChooseFromList(const QString &caption, const QString &listText, int preselect)
{
    // The text ";" alone is treated like an empty list, and the default ListChoice (chosen false,
    // index -1) is returned.
    if (listText.isEmpty() || listText == QStringLiteral(";")) {
        ShowMessageBox(QStringLiteral("Filer"), QStringLiteral("Ingen filer ble funnet"), parentWidget());
        return {};
    }
    setWindowTitle(caption);
    const QStringList items = SplitItemList(listText);
    m_list->clear();
    m_list->addItems(items);
    // An out-of-range preselect falls back to no selection. For example, preselect 5 with three
    // items gives row -1.
    m_list->setCurrentRow(preselect >= 0 && preselect < m_list->count() ? preselect : -1);
    // OK stays disabled when the split produced no items.
    m_ok->setEnabled(m_list->count() > 0);

    Prompt question;
    question.kind = PromptKind::Choice;
    question.caption = caption;
    question.items = items;
    if (m_list->currentItem())
        question.defaultText = m_list->currentItem()->text();
    bool accepted = false;
    {
        // The arrow cursor is forced only while the choice runs. The override ends with this
        // block, before the result is read.
        CursorOverride cursor(Qt::ArrowCursor);
        accepted = ChooseThroughOperator(*this, *m_list, question);
    }
    ListChoice result;
    const QListWidgetItem *selected = SelectedItem(*m_list);
    if (accepted && selected) {
        result.chosen = true;
        result.item = selected->text();
        // The index is the current row, counted from 0, in the same order as the split list.
        result.index = m_list->currentRow();
    }
    return result;
}

} // namespace zelt
