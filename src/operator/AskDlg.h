#pragma once
// AskDlg: the one-line text question TAskForm.
#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace zelt {

// Asks the operator for one line of text.
class TAskForm : public QDialog
{
    Q_OBJECT

public:
    explicit TAskForm(QWidget *parent = nullptr);
    ~TAskForm() override;

    // Shows the dialog modally with the answer as starting text; the answer becomes the
    // text of the field whatever closed the dialog. True only when "OK" was pressed.
    bool AskText(const QString &caption, const QString &prompt, QString &answer);

    // Asks for a password: typed characters show as "*", nothing is proposed, and the
    // field is emptied again before the dialog is used for anything else. True only when
    // "OK" was pressed.
    bool AskPassword(const QString &caption, const QString &prompt, QString &password);

    bool OkPressed() const { return m_okPressed; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void OKBtnClick();

    QLabel *m_prompt = nullptr;
    QLineEdit *m_svar = nullptr;
    QPushButton *m_ok = nullptr;
    bool m_okPressed = false;
};

} // namespace zelt
