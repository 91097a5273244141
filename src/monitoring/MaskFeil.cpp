/*
 * Shows a machine's stop message in a modal window that stays on top, and lets the operator type
 * why unattended running stopped. RegisterStopCause fills in the message, empties the text box and
 * runs the dialog through ExecThroughOperator. That call's callback writes an answer given in that
 * way into the text box. When the dialog is accepted, whatever the box holds goes to
 * KeepStopCause. Each time the window shows, focus moves to the text box so the operator can type
 * at once.
 */
#include "MaskFeil.h"

#include "Common.h"
#include "OperatorDialog.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace zelt {

TMaskFeilForm::TMaskFeilForm(QWidget *parent) : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("MaskFeilForm"));
    setWindowTitle(StopCauseCaption);
    auto *heading = new QLabel(StopCauseHeading, this);
    heading->setObjectName(QStringLiteral("Overskrift"));
    m_melding = new QLabel(this);
    m_melding->setObjectName(QStringLiteral("Melding"));
    m_melding->setWordWrap(true);
    QFont bold = m_melding->font();
    bold.setBold(true);
    m_melding->setFont(bold);
    auto *request = new QLabel(StopCauseRequest, this);
    request->setObjectName(QStringLiteral("Foresporsel"));
    request->setWordWrap(true);
    m_tekst = new QPlainTextEdit(this);
    m_tekst->setObjectName(QStringLiteral("Tekst"));
    // The OK button comes from AddOkCancelButtons; only its link to accept is made here.
    const OkCancelButtons buttons = AddOkCancelButtons(*this);
    m_ok = buttons.ok;

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(heading);
    layout->addWidget(m_melding);
    layout->addWidget(request);
    layout->addWidget(m_tekst, 1);
    layout->addLayout(buttons.row);
    resize(640, 420);

    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
}

TMaskFeilForm::~TMaskFeilForm() = default;

bool TMaskFeilForm::RegisterStopCause(int machineNumber, const QString &message, const QDateTime &stopTime)
{
    m_melding->setText(message);
    // Cleared so an earlier answer is never stored with a new stop.
    m_tekst->clear();
    const bool accepted = ExecThroughOperator(*this, StopCausePrompt(message),
                                              [this](const Answer &given) { m_tekst->setPlainText(given.text); });
    if (!accepted)
        return false;
    // The text is read after the dialog closes, so an answer set through the callback is stored in
    // the same way as a typed one.
    return KeepStopCause(machineNumber, stopTime, message, m_tekst->toPlainText(), parentWidget());
}

void TMaskFeilForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TMaskFeilForm::FormShow()
{
    m_tekst->setFocus();
}

} // namespace zelt
