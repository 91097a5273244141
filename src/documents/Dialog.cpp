/*
 * Asks a question with three buttons whose texts the caller gives. The constructor builds the
 * label and buttons once and wires each button to end the dialog with its own result. AskThreeWay
 * fills in the texts, fits and centres the window, then either runs it modally here or, without a
 * desktop operator, passes the same texts to AskThreeButtons.
 */
#include "Dialog.h"

#include "Operator.h"
#include "OperatorDialog.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace zelt {

TDialogForm::TDialogForm(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("DialogForm"));
    m_question = new QLabel(this);
    m_question->setObjectName(QStringLiteral("Sporsmal"));
    m_question->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_question->setMinimumWidth(300);

    auto *bottom = new QWidget(this);
    bottom->setObjectName(QStringLiteral("BottomPanel"));
    m_yes = new QPushButton(bottom);
    m_yes->setObjectName(QStringLiteral("YesBtn"));
    m_no = new QPushButton(bottom);
    m_no->setObjectName(QStringLiteral("NoBtn"));
    m_cancel = new QPushButton(bottom);
    m_cancel->setObjectName(QStringLiteral("CancelBtn"));
    auto *buttons = new QHBoxLayout(bottom);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->addWidget(m_yes);
    buttons->addWidget(m_no);
    buttons->addWidget(m_cancel);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_question, 1);
    layout->addWidget(bottom);
    // The fixed-size constraint lets adjustSize fit the dialog to each new question and button
    // text.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(m_yes, &QPushButton::clicked, this, [this] { done(IdYes); });
    connect(m_no, &QPushButton::clicked, this, [this] { done(IdNo); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { done(IdCancel); });
}

TDialogForm::~TDialogForm() = default;

int TDialogForm::AskThreeWay(const QString &caption, const QString &question, const QString &yesText,
                             const QString &noText, const QString &cancelText)
{
    setWindowTitle(caption);
    m_question->setText(question);
    m_yes->setText(yesText);
    m_no->setText(noText);
    m_cancel->setText(cancelText);
    // The size is fitted before centring because the move uses rect().
    adjustSize();
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    if (UsingDesktopOperator()) {
        const int result = exec();
        // Any other result, such as closing the window, counts as cancel.
        return result == IdYes || result == IdNo ? result : IdCancel;
    }
    // In this branch the dialog itself is never shown; only its parent widget is passed on.
    return AskThreeButtons(caption, question, yesText, noText, cancelText, parentWidget());
}

} // namespace zelt
