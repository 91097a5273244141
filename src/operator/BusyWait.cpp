/*
 * Shows the operator a wait for a peer, with support for nested waits kept on the m_what stack.
 * The first BeginWait installs an application-wide event filter, sets the busy cursor and starts a
 * one-second timer that refreshes the panel with the elapsed seconds. Nested calls only switch the
 * panel to the newest text. Each EndWait pops one entry, and the last one undoes all of this. The
 * panel is a parentless label created on first use and centred over the active window.
 */
#include "BusyWait.h"

#include "Cursor.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTimer>
#include <QWidget>

namespace zelt {

namespace {

// Only these operator input types are swallowed. Paint, resize and timer events still pass, so
// windows keep redrawing during a wait.
bool IsOperatorInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::Shortcut:
    case QEvent::ShortcutOverride:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::Drop:
        return true;
    default:
        return false;
    }
}

} // namespace

BusyWait::BusyWait(QObject *parent) : QObject(parent)
{
    m_tick = new QTimer(this);
    m_tick->setInterval(1000);
    connect(m_tick, &QTimer::timeout, this, &BusyWait::ShowPanel);
    // The destructor clears the registration only while this object is still the current
    // presenter, so a presenter registered later stays in place.
    SetWaitPresenter(this);
}

BusyWait::~BusyWait()
{
    if (CurrentWaitPresenter() == this)
        SetWaitPresenter(nullptr);
    // The panel has no parent, so nothing else deletes it.
    delete m_panel;
}

void BusyWait::BeginWait(const QString &what)
{
    m_what.append(what);
    // A nested wait does not restart m_since, so the seconds shown count from the outermost wait.
    if (m_what.size() > 1) {
        ShowPanel();
        return;
    }
    m_since.start();
    qApp->installEventFilter(this);
    m_cursor = std::make_unique<CursorOverride>(Qt::BusyCursor);
    ShowPanel();
    m_tick->start();
}

void BusyWait::EndWait()
{
    // An EndWait without a matching BeginWait is ignored rather than popping an empty list.
    if (m_what.isEmpty())
        return;
    m_what.removeLast();
    if (!m_what.isEmpty()) {
        ShowPanel();
        return;
    }
    m_tick->stop();
    qApp->removeEventFilter(this);
    m_cursor.reset();
    if (m_panel)
        m_panel->hide();
}

QString BusyWait::Shown() const
{
    return m_panel && !m_what.isEmpty() ? m_panel->text() : QString();
}

void BusyWait::ShowPanel()
{
    // Without a QApplication (a core-only application) no widget may be created, so no panel is
    // shown, but the wait itself is still counted.
    if (m_what.isEmpty() || !qobject_cast<QApplication *>(QCoreApplication::instance()))
        return;
    if (!m_panel) {
        m_panel = new QLabel;
        m_panel->setObjectName(QStringLiteral("Venter"));
        m_panel->setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        m_panel->setAttribute(Qt::WA_ShowWithoutActivating);
        m_panel->setAlignment(Qt::AlignCenter);
        m_panel->setMargin(16);
        QFont font = m_panel->font();
        font.setPointSize(font.pointSize() + 3);
        font.setBold(true);
        m_panel->setFont(font);
        m_panel->setStyleSheet(QStringLiteral("QLabel { background: #fff4d6; color: #1d2227; border: 2px solid #8a4b00; }"));
    }
    // Whole seconds are shown: 2500 ms gives " (2 s)", and under one second no count appears.
    const qint64 seconds = m_since.elapsed() / 1000;
    m_panel->setText(m_what.last() + QStringLiteral(" …") + (seconds > 0 ? QStringLiteral(" (%1 s)").arg(seconds) : QString()));
    m_panel->adjustSize();
    QWidget *over = QApplication::activeWindow();
    const QRect area = over ? over->frameGeometry()
                            : (QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry() : QRect());
    m_panel->move(area.center() - m_panel->rect().center());
    m_panel->show();
    m_panel->raise();
}

bool BusyWait::eventFilter(QObject *watched, QEvent *event)
{
    // Only what the operator did is dropped: the program's own events (a window the
    // program closes, a test's simulated click) go through.
    if (!event->spontaneous())
        return QObject::eventFilter(watched, event);
    if (IsOperatorInput(event->type())) {
        ++m_dropped;
        return true;
    }
    // A spontaneous close of a widget is ignored and swallowed, so a window stays open during the
    // wait.
    if (event->type() == QEvent::Close && watched->isWidgetType()) {
        ++m_dropped;
        event->ignore();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace zelt
