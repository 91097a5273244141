/*
 * Asks the operator for one line of text or a password in a small fixed-size modal dialog. Both
 * ask methods put the prompt and the starting text in place, describe the question as a Prompt and
 * run the dialog through ExecThroughOperator. The callback they pass writes any given answer into
 * the field and sets the OK flag from its button. The result is read back from the field
 * afterwards. The OK button and Return in the field both go through OKBtnClick, which sets the
 * flag and accepts.
 */
#include "AskDlg.h"

#include "Operator.h"
#include "OperatorDialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace zelt {

namespace {
const QString DefaultCaption = QStringLiteral("Spørsmål");
}

TAskForm::TAskForm(QWidget *parent) : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("AskForm"));
    setWindowTitle(DefaultCaption);
    m_prompt = new QLabel(this);
    m_prompt->setObjectName(QStringLiteral("Sporsmal"));
    m_svar = new QLineEdit(this);
    m_svar->setObjectName(QStringLiteral("Svar"));
    m_svar->setMinimumWidth(360);
    // The OK and Cancel row comes from a shared helper. OK is made the default button, so Enter
    // anywhere in the dialog presses it.
    const OkCancelButtons buttons = AddOkCancelButtons(*this);
    m_ok = buttons.ok;
    m_ok->setDefault(true);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_prompt);
    layout->addWidget(m_svar);
    layout->addLayout(buttons.row);
    // A fixed size constraint lets the dialog follow its contents, such as a longer prompt,
    // without the operator resizing it.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(m_ok, &QPushButton::clicked, this, &TAskForm::OKBtnClick);
    connect(m_svar, &QLineEdit::returnPressed, this, &TAskForm::OKBtnClick);
}

TAskForm::~TAskForm() = default;

bool TAskForm::AskText(const QString &caption, const QString &prompt, QString &answer)
{
    setWindowTitle(caption.isEmpty() ? DefaultCaption : caption);
    m_prompt->setText(prompt);
    m_svar->setText(answer);
    // The flag is reset before each question, so that an OK from an earlier use is not reported
    // again.
    m_okPressed = false;
    Prompt question;
    question.kind = PromptKind::TextInput;
    question.caption = windowTitle();
    question.text = prompt;
    question.defaultText = answer;
    // An answer given through the operator replaces the field text, and only the IdOk button
    // counts as OK.
    ExecThroughOperator(*this, question, [this](const Answer &given) {
        m_svar->setText(given.text);
        m_okPressed = given.button == IdOk;
    });
    answer = m_svar->text();
    return m_okPressed;
}

bool TAskForm::AskPassword(const QString &caption, const QString &prompt, QString &password)
{
    setWindowTitle(caption.isEmpty() ? DefaultCaption : caption);
    m_prompt->setText(prompt);
    m_svar->clear();
    m_svar->setEchoMode(QLineEdit::Password);
    m_okPressed = false;
    Prompt question;
    question.kind = PromptKind::MaskedText;
    question.caption = windowTitle();
    question.text = prompt;
    ExecThroughOperator(*this, question, [this](const Answer &given) {
        m_svar->setText(given.text);
        m_okPressed = given.button == IdOk;
    });
    // The password is handed out only on OK; on a cancel the caller gets an empty string.
    password = m_okPressed ? m_svar->text() : QString();
    // Clearing the field and restoring normal echo keeps the password out of the widget and lets a
    // later AskText show plain text.
    m_svar->clear();
    m_svar->setEchoMode(QLineEdit::Normal);
    return m_okPressed;
}

void TAskForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Focus goes to the answer field, so typing starts there without a click.
    m_svar->setFocus();
}

void TAskForm::OKBtnClick()
{
    m_okPressed = true;
    accept();
}

} // namespace zelt
