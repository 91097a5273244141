#pragma once
// ScreenFit: every window fitted to the screen it opens on, Esc closing it; the main window's place kept.
#include <QObject>

class QWidget;

namespace zelt {

// Keeps every window of the supervisor on the screen it opens on: a window larger than
// the room the screen gives is made to fit (its layout or scroll area takes the rest),
// one standing partly off the screen is moved in, so that its buttons and its close
// button stay in reach; Esc closes a window that is not the main window, as it closes
// a dialog.
class ScreenFit : public QObject
{
    Q_OBJECT

public:
    explicit ScreenFit(QWidget *mainWindow, QObject *parent = nullptr);

    // Fits one window now (the filter does it as a window is shown).
    static void Fit(QWidget &window);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_mainWindow = nullptr;
};

// The main window's place is kept between runs beside the settings file: it opens where
// it was closed, or maximised the first time.
void RestoreMainWindowPlace(QWidget &window);
void SaveMainWindowPlace(const QWidget &window);

} // namespace zelt
