/*
 * An event filter fits each shown top-level window other than the main window into its screen's
 * free area and closes non-dialog windows on Esc; two free functions keep the main window's
 * geometry in an ini file beside the settings file.
 */
#include "ScreenFit.h"

#include "Util.h"

#include <QDialog>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QScreen>
#include <QSettings>
#include <QWidget>

#include <algorithm>

namespace zelt {

namespace {

const QString PlaceKey = QStringLiteral("Hovedvindu/Plassering");

QString PlaceFile()
{
    return QFileInfo(SettingsFilePath()).absoluteDir().filePath(QStringLiteral("ZeltVindu.ini"));
}

} // namespace

ScreenFit::ScreenFit(QWidget *mainWindow, QObject *parent) : QObject(parent), m_mainWindow(mainWindow) {}

void ScreenFit::Fit(QWidget &window)
{
    const QScreen *screen = window.screen();
    // A maximised or full-screen window is left to the window manager.
    if (!screen || window.isMaximized() || window.isFullScreen())
        return;
    const QRect room = screen->availableGeometry();
    // The frame (title bar and borders) is known only once the window manager drew it;
    // until then a margin stands in for it.
    const QRect frame = window.frameGeometry();
    const QSize decoration = frame.size() - window.size();
    // Before the frame is drawn the decoration is 0 by 0, so at least 8 wide and 32 high is
    // reserved.
    const QSize margin(std::max(decoration.width(), 8), std::max(decoration.height(), 32));
    const QSize most = room.size() - margin;
    QSize size = window.size();
    if (size.width() > most.width() || size.height() > most.height()) {
        // Shrinks to the room; the minimum size is first bounded to the room too, so it can never
        // push the window past it.
        size = size.boundedTo(most).expandedTo(window.minimumSize().boundedTo(most));
        window.resize(size);
    }
    QPoint place = window.pos();
    // Example: room 0 to 1279 wide, margin 8, width 1272 give an upper bound of -1; max lifts it
    // to 0, so clamp's bounds stay ordered and the window's left edge goes to the room's.
    place.setX(std::clamp(place.x(), room.left(), std::max(room.left(), room.right() - size.width() - margin.width())));
    place.setY(std::clamp(place.y(), room.top(), std::max(room.top(), room.bottom() - size.height() - margin.height())));
    if (place != window.pos())
        window.move(place);
}

bool ScreenFit::eventFilter(QObject *watched, QEvent *event)
{
    if (!watched->isWidgetType())
        return false;
    auto *widget = static_cast<QWidget *>(watched);
    QWidget *window = widget->window();
    // The main window, tool tips and popups are never fitted or closed.
    if (window == m_mainWindow || window->windowType() == Qt::ToolTip || window->windowType() == Qt::Popup)
        return false;
    // Only the Show of the top-level widget itself counts; children shown inside it do not.
    if (event->type() == QEvent::Show && widget == window) {
        Fit(*window);
    } else if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape
               && static_cast<QKeyEvent *>(event)->modifiers() == Qt::NoModifier && !qobject_cast<QDialog *>(window)) {
        // A dialog rejects on Esc by itself; every other window the supervisor opens
        // over the main window closes the same way.
        window->close();
        // The Esc is consumed so nothing else handles it.
        return true;
    }
    return false;
}

void RestoreMainWindowPlace(QWidget &window)
{
    QSettings place(PlaceFile(), QSettings::IniFormat);
    // restoreGeometry fails on missing or invalid data, as on the first run, and the window is
    // then maximised.
    if (!window.restoreGeometry(place.value(PlaceKey).toByteArray()))
        window.setWindowState(window.windowState() | Qt::WindowMaximized);
}

void SaveMainWindowPlace(const QWidget &window)
{
    QSettings place(PlaceFile(), QSettings::IniFormat);
    place.setValue(PlaceKey, window.saveGeometry());
    place.sync();
    // sync writes at once, so a failure to write is reported here.
    if (place.status() != QSettings::NoError)
        qWarning("The main window's place cannot be kept in %s", qPrintable(PlaceFile()));
}

} // namespace zelt
