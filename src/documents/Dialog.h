#pragma once
// Dialog: the three-button question TDialogForm.
#include <QDialog>

class QLabel;
class QPushButton;

namespace zelt {

// A question with three buttons whose texts the caller gives.
class TDialogForm : public QDialog
{
    Q_OBJECT

public:
    explicit TDialogForm(QWidget *parent = nullptr);
    ~TDialogForm() override;

    // Shows the question modally: 6 for YesBtn, 7 for NoBtn, 2 for CancelBtn or closing.
    int AskThreeWay(const QString &caption, const QString &question, const QString &yesText,
                    const QString &noText, const QString &cancelText);

private:
    QLabel *m_question = nullptr;
    QPushButton *m_yes = nullptr;
    QPushButton *m_no = nullptr;
    QPushButton *m_cancel = nullptr;
};

} // namespace zelt
