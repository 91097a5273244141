/*
 * Runs a system dialog either modally for a person or through the seam; on the seam's road a
 * callback writes the answer into the dialog's own controls, so that callers read the result the
 * same way on both roads. Also builds the dialog's OK and cancel row.
 */
#include "OperatorDialog.h"

#include "DesktopOperator.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>

namespace zelt {

bool ExecThroughOperator(QDialog &dialog, const Prompt &prompt, const std::function<void(const Answer &)> &applyAnswer)
{
    // Only here does a person answer; otherwise applyAnswer runs before returning, and acceptance
    // means IdOk or IdYes.
    if (UsingDesktopOperator() && PersonCanAnswer())
        return dialog.exec() == QDialog::Accepted;
    const Answer answer = Operator().Ask(prompt, dialog.parentWidget());
    applyAnswer(answer);
    return answer.Accepted();
}

bool ChooseThroughOperator(QDialog &dialog, QListWidget &list, const Prompt &prompt)
{
    return ExecThroughOperator(dialog, prompt, [&list](const Answer &given) {
        // An index of -1 or one past the end leaves the current row as it was.
        if (given.index >= 0 && given.index < list.count())
            list.setCurrentRow(given.index);
    });
}

bool TickThroughOperator(QDialog &dialog, QListWidget &list, const Prompt &prompt)
{
    return ExecThroughOperator(dialog, prompt, [&list](const Answer &given) {
        // Matching is exact on the item text: "A;C" on items A, B, C ticks A and C and unticks B.
        const QStringList ticked = given.text.split(QLatin1Char(';'));
        for (int i = 0; i < list.count(); ++i)
            list.item(i)->setCheckState(ticked.contains(list.item(i)->text()) ? Qt::Checked : Qt::Unchecked);
    });
}

const QListWidgetItem *SelectedItem(const QListWidget &list)
{
    const QListWidgetItem *current = list.currentItem();
    return current && current->isSelected() ? current : nullptr;
}

OkCancelButtons AddOkCancelButtons(QDialog &dialog, const QString &cancelText)
{
    OkCancelButtons buttons;
    // OK's clicked signal is left unconnected, and the row is not put into any layout here: the
    // caller adds it.
    buttons.ok = new QPushButton(QStringLiteral("OK"), &dialog);
    buttons.ok->setObjectName(QStringLiteral("OK"));
    buttons.cancel = new QPushButton(cancelText, &dialog);
    buttons.cancel->setObjectName(cancelText);
    QObject::connect(buttons.cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    buttons.row = new QHBoxLayout;
    buttons.row->addStretch(1);
    buttons.row->addWidget(buttons.ok);
    buttons.row->addWidget(buttons.cancel);
    return buttons;
}

} // namespace zelt
