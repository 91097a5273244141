/*
 * Shows a large receipt notice on top of other windows and closes it once its time is up on the
 * application clock. ShowReceipt sets the text, centres the window on the primary screen, records
 * the close time and starts a single-shot timer. Each tick of that timer checks the clock again
 * and either closes the window or re-arms for the remaining time.
 */
#include "Kvittering.h"

#include "Clock.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

namespace zelt {

namespace {

constexpr int PanelPointSize = 32;

// Timer intervals are ints of milliseconds; longer waits are re-armed from the clock.
constexpr qint64 LongestTimerMs = 24LL * 3600 * 1000;

// Clamps a wait to what one QTimer run may take: negative waits become 0 and anything over a day
// becomes a day, so longer receipts wake once a day and re-arm.
int TimerInterval(qint64 milliseconds)
{
    return int(qBound<qint64>(0, milliseconds, LongestTimerMs));
}

} // namespace

TKvitteringForm::TKvitteringForm(QWidget *parent) : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("KvitteringForm"));
    m_panel = new QLabel(this);
    m_panel->setObjectName(QStringLiteral("Panel"));
    m_panel->setAlignment(Qt::AlignCenter);
    m_panel->setWordWrap(true);
    m_panel->setFrameShape(QFrame::Panel);
    QFont large = m_panel->font();
    large.setPointSize(PanelPointSize);
    m_panel->setFont(large);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_panel);
    resize(700, 260);

    m_closeTimer = new QTimer(this);
    m_closeTimer->setObjectName(QStringLiteral("CloseTimer"));
    m_closeTimer->setSingleShot(true);
    connect(m_closeTimer, &QTimer::timeout, this, &TKvitteringForm::CloseTimerTimer);
}

TKvitteringForm::~TKvitteringForm() = default;

void TKvitteringForm::ShowReceipt(const QString &caption, const QString &text, int seconds)
{
    setWindowTitle(caption);
    m_panel->setText(text);
    // Centres on the primary screen when there is one; without a screen the window keeps its
    // position.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    // Negative seconds are treated as zero, so the receipt closes on the first tick.
    m_closeAt = AppClock().Now().addSecs(qMax(0, seconds));
    show();
    raise();
    // A wait of 5 seconds starts the timer at 5000 ms; the tick still checks m_closeAt, so a clock
    // that runs differently from the timer is followed.
    m_closeTimer->start(TimerInterval(qMax(0, seconds) * 1000LL));
}

void TKvitteringForm::CloseTimerTimer()
{
    // An invalid close time means no receipt is pending, so a stray tick does nothing.
    if (!m_closeAt.isValid())
        return;
    const qint64 remaining = AppClock().Now().msecsTo(m_closeAt);
    if (remaining > 0) {
        m_closeTimer->start(TimerInterval(remaining));
        return;
    }
    m_closeTimer->stop();
    // Clearing the close time marks that no receipt is shown, which is what CloseAt reports
    // afterwards.
    m_closeAt = QDateTime();
    close();
}

} // namespace zelt
