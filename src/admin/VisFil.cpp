/*
 * Shows a program text read-only in a fixed-width, unwrapped editor under its file name, with an
 * optional transfer button. ShowFile fills the caption and text, and ShowViewer then shows the
 * window through the operator and reports whether the transfer was chosen. The first viewer
 * constructed becomes the one VisFilForm returns.
 */
#include "VisFil.h"

#include "Operator.h"
#include "OperatorDialog.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace zelt {

namespace {
// Set by the first viewer constructed and cleared only by that viewer's destructor.
TVisFilForm *instance = nullptr;
}

TVisFilForm *VisFilForm() { return instance; }

TVisFilForm::TVisFilForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("VisFilForm"));
    resize(640, 560);
    m_linjer = new QPlainTextEdit(this);
    m_linjer->setObjectName(QStringLiteral("Linjer"));
    m_linjer->setReadOnly(true);
    m_linjer->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_linjer->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_linjer->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // A fixed-width font keeps the program's columns aligned.
    m_linjer->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_send = new QPushButton(QStringLiteral("Overfør"), this);
    m_send->setObjectName(QStringLiteral("Send"));
    m_lukk = new QPushButton(QStringLiteral("Lukk"), this);
    m_lukk->setObjectName(QStringLiteral("Lukk"));
    // Overfør accepts and Lukk rejects; ShowViewer reads that result.
    connect(m_send, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_lukk, &QPushButton::clicked, this, &QDialog::reject);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_send);
    buttons->addWidget(m_lukk);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_linjer, 1);
    layout->addLayout(buttons);
    if (!instance)
        instance = this;
}

TVisFilForm::~TVisFilForm()
{
    if (instance == this)
        instance = nullptr;
}

void TVisFilForm::ShowFile(const QString &fileName, const QString &text)
{
    setWindowTitle(fileName);
    QString lines = text;
    // CRLF is replaced first so it becomes one line break, not two: "A\r\nB" becomes "A\nB", and
    // any lone CR left is turned into LF after that.
    lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    lines.replace('\r', '\n');
    m_linjer->setPlainText(lines);
}

bool TVisFilForm::ShowViewer(bool withTransfer)
{
    m_send->setVisible(withTransfer);
    Prompt prompt;
    prompt.caption = windowTitle();
    prompt.text = m_linjer->toPlainText();
    prompt.style = withTransfer ? MbOkCancel : MbOk;
    // True only when the viewer is accepted and the transfer was offered.
    return ExecThroughOperator(*this, prompt, [](const Answer &) {}) && withTransfer;
}

} // namespace zelt
