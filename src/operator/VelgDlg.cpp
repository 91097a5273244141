/*
 * A reusable dialog for picking one entry from a ";"-separated list. SelectItem refills the list
 * each time it is called and reports the picked text through its out parameter. A double-click on
 * an item both selects it and closes the dialog, and that counts as a choice.
 */
#include "VelgDlg.h"

#include "Common.h"
#include "Operator.h"
#include "OperatorDialog.h"

#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace zelt {

namespace {
const QString DefaultCaption = QStringLiteral("Velg en post");
}

QStringList SplitItemList(const QString &listText)
{
    QStringList items;
    QString rest = listText;
    // The loop ends only once SplitFirst has consumed all of rest. Each pass adds the text before
    // the next ';' as one item.
    while (!rest.isEmpty())
        items << SplitFirst(';', rest);
    return items;
}

TSelectForm::TSelectForm(QWidget *parent) : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("SelectForm"));
    setWindowTitle(DefaultCaption);
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("Liste"));
    const OkCancelButtons buttons = AddOkCancelButtons(*this);
    m_ok = buttons.ok;
    m_ok->setDefault(true);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_list, 1);
    layout->addLayout(buttons.row);
    setFixedSize(360, 320);

    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_list, &QListWidget::itemDoubleClicked, this, &TSelectForm::ListBox1DblClick);
}

TSelectForm::~TSelectForm() = default;

bool TSelectForm::SelectItem(const QString &caption, const QString &itemList, QString &choice)
{
    setWindowTitle(caption.isEmpty() ? DefaultCaption : caption);
    const QStringList items = SplitItemList(itemList);
    m_list->clear();
    m_list->addItems(items);
    // No row is preselected, so the choice stays empty unless the operator picks one.
    m_list->setCurrentRow(-1);
    // The form is reused, so the flag from an earlier showing is cleared here.
    m_doubleClicked = false;
    Prompt question;
    question.kind = PromptKind::Choice;
    question.caption = windowTitle();
    question.items = items;
    const bool accepted = ChooseThroughOperator(*this, *m_list, question);
    const QListWidgetItem *selected = SelectedItem(*m_list);
    choice = selected ? selected->text() : QString();
    // The double-click flag is ORed in so that a double-click counts as a choice, whatever
    // ChooseThroughOperator reports.
    return accepted || m_doubleClicked;
}

void TSelectForm::ListBox1DblClick(QListWidgetItem *item)
{
    m_list->setCurrentItem(item);
    m_doubleClicked = true;
    accept();
}

} // namespace zelt
