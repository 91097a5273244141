/*
 * Shows operating messages in a stay-on-top, non-modal window. Each new text is appended with a
 * timestamp, while a text equal to the previous one only raises a counter shown in the label
 * beside the buttons. The constructor builds the text area, the label and the two buttons, then
 * calls the reset handler so that counter, label, text and last message start cleared. Showing a
 * message always brings the window up again, even after Lukk hid it.
 */
#include "Meldinger.h"

#include "Clock.h"
#include "Common.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace zelt {

TMsgForm::TMsgForm(QWidget *parent) : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("MsgForm"));
    setWindowTitle(QStringLiteral("Viktige driftsmeldinger"));
    m_meldinger = new QPlainTextEdit(this);
    m_meldinger->setObjectName(QStringLiteral("Meldinger"));
    m_meldinger->setReadOnly(true);
    QFont larger = m_meldinger->font();
    // The message text is shown four points larger than the widget's default font.
    larger.setPointSize(larger.pointSize() + 4);
    m_meldinger->setFont(larger);
    m_gjentatt = new QLabel(this);
    m_gjentatt->setObjectName(QStringLiteral("Gjentatt"));
    m_nullstill = new QPushButton(QStringLiteral("Nullstill"), this);
    m_nullstill->setObjectName(QStringLiteral("Nullstill"));
    m_lukk = new QPushButton(QStringLiteral("Lukk"), this);
    m_lukk->setObjectName(QStringLiteral("Lukk"));

    auto *bar = new QHBoxLayout;
    bar->addWidget(m_gjentatt, 1);
    bar->addWidget(m_nullstill);
    bar->addWidget(m_lukk);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_meldinger, 1);
    layout->addLayout(bar);
    resize(640, 360);

    connect(m_nullstill, &QPushButton::clicked, this, &TMsgForm::NullstillClick);
    connect(m_lukk, &QPushButton::clicked, this, &TMsgForm::LukkClick);
    // Starts from the same state the Nullstill button gives, so construction and reset cannot
    // drift apart.
    NullstillClick();
}

TMsgForm::~TMsgForm() = default;

void TMsgForm::ShowImportantMessage(const QString &text)
{
    // A different text restarts the count at 1 and clears the repeat notice. The same text again
    // only raises the count: three identical calls give one timestamped line and the notice "3
    // ganger".
    if (text != m_lastMessage) {
        m_repeatCount = 1;
        m_gjentatt->clear();
        m_meldinger->appendPlainText(DateTimeText(AppClock().Now()) + QStringLiteral(": ") + text);
        m_lastMessage = text;
    } else {
        ++m_repeatCount;
        m_gjentatt->setText(QStringLiteral("Siste melding har kommet %1 ganger!").arg(m_repeatCount));
    }
    // show() runs for repeats too, so a hidden window comes back even when no line was added.
    show();
}

void TMsgForm::NullstillClick()
{
    // Zero, so the next message goes through the "different text" branch and starts counting at 1.
    m_repeatCount = 0;
    m_gjentatt->clear();
    m_meldinger->clear();
    m_lastMessage.clear();
}

void TMsgForm::LukkClick()
{
    // Only hides the window; the lines and the count stay until Nullstill is pressed.
    hide();
}

} // namespace zelt
