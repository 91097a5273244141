#pragma once

#include <QString>

#include <functional>

class QDialog;
class QHBoxLayout;
class QListWidget;
class QListWidgetItem;
class QPushButton;

namespace zelt {

struct Answer;
struct Prompt;

// Shows one of the system's own dialogs modally to the person at the machine, or, while
// a test seam is installed or no person can see the dialog, asks the seam in its place and lets applyAnswer put the
// answer into the dialog's controls, so that both roads read their result from the
// same controls. True when the dialog was accepted.
bool ExecThroughOperator(QDialog &dialog, const Prompt &prompt, const std::function<void(const Answer &)> &applyAnswer);

// ExecThroughOperator for a dialog that offers the items of a list: the seam's answer
// selects the item at its index, an index outside the list leaves the list as it is.
bool ChooseThroughOperator(QDialog &dialog, QListWidget &list, const Prompt &prompt);

// ExecThroughOperator for a dialog whose list items the operator ticks: the seam's
// answer text names the items to tick, separated by ";", and every other item is unticked.
bool TickThroughOperator(QDialog &dialog, QListWidget &list, const Prompt &prompt);

// The list's current item while it is selected; nullptr when no item is.
const QListWidgetItem *SelectedItem(const QListWidget &list);

// The "OK" and cancel buttons of a dialog and the row that holds them at its right.
struct OkCancelButtons
{
    QPushButton *ok = nullptr;
    QPushButton *cancel = nullptr;
    QHBoxLayout *row = nullptr;
};

// Creates the dialog's "OK" button and its cancel button ("Avbryt", or "Avslutt" in the
// settings dialogs), named by their texts so that tests find them. The cancel button
// rejects the dialog; what "OK" does is left to the dialog.
OkCancelButtons AddOkCancelButtons(QDialog &dialog, const QString &cancelText = QStringLiteral("Avbryt"));

} // namespace zelt
