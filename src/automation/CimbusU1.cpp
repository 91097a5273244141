/*
 * Builds the automation form's window from a MachineAutomation. It hides the error-code button and
 * puts an "Oppdater paletter" button in its place. It then keeps the window title and the heading
 * alarm in step with the machine's signals.
 */
#include "CimbusU1.h"

#include "MachineAutomation.h"

#include <QLabel>
#include <QPushButton>

namespace zelt {

TMaskinAutoForm::TMaskinAutoForm(MachineAutomation &machine, QWidget *parent)
    : TMaskinForm(machine.Link(), parent)
    , m_machine(machine)
{
    setWindowTitle(machine.Caption());
    FeilkoderButton()->hide();
    m_oppdaterPaletter = new QPushButton(QStringLiteral("Oppdater paletter"), BottomPanel());
    m_oppdaterPaletter->setObjectName(QStringLiteral("OppdaterPaletter"));
    // In the place of the hidden "Feilkoder", wide enough for its caption.
    const int width = qMax(97, m_oppdaterPaletter->fontMetrics().horizontalAdvance(m_oppdaterPaletter->text()) + 24);
    m_oppdaterPaletter->setGeometry(96, 8, width, 25);
    // Shows the current alarm at once, because the signals connected below only report later
    // changes.
    ShowHeadingAlarm(machine.HeadingAlarmOn(), machine.HeadingAlarmText());
    connect(&machine, &MachineAutomation::CaptionChanged, this, &QWidget::setWindowTitle);
    connect(&machine, &MachineAutomation::HeadingAlarmChanged, this, &TMaskinAutoForm::ShowHeadingAlarm);
}

TMaskinAutoForm::~TMaskinAutoForm() = default;

void TMaskinAutoForm::ShowHeadingAlarm(bool on, const QString &text)
{
    QLabel *heading = MemoHeading();
    heading->setText(on ? text : QStringLiteral("Meldingsstatus"));
    // The background fill is on only while the alarm shows, so the red window colour is visible
    // only then. When the alarm is off, the heading takes back the text "Meldingsstatus" and the
    // button colour.
    heading->setAutoFillBackground(on);
    QPalette palette = heading->palette();
    palette.setColor(QPalette::Window, on ? QColor(Qt::red) : palette.color(QPalette::Button));
    heading->setPalette(palette);
}

} // namespace zelt
