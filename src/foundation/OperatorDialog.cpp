#include "OperatorDialog.h"

#include "Operator.h"

#include <QDialog>

namespace zelt {

bool ExecThroughOperator(QDialog &dialog, const Prompt &prompt, const std::function<void(const Answer &)> &applyAnswer)
{
    if (UsingDesktopOperator())
        return dialog.exec() == QDialog::Accepted;
    const Answer answer = Operator().Ask(prompt, dialog.parentWidget());
    applyAnswer(answer);
    return answer.Accepted();
}

} // namespace zelt
