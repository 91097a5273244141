#pragma once
// BusyWait: what the operator sees while a call waits on a peer: busy cursor, a panel, input dropped.
#include "OffThread.h"

#include <QElapsedTimer>
#include <QObject>
#include <QStringList>

#include <memory>

class QLabel;
class QTimer;

namespace zelt {

class CursorOverride;

// Shows the operator that the program waits on a peer (SAP, an FTP server): the busy
// cursor and a panel over the windows saying what it waits for and for how long. The
// operator's clicks and keys meanwhile are dropped, not kept: a click made during a
// minute's wait must not act a minute later on a window that has changed since.
class BusyWait : public QObject, public WaitPresenter
{
    Q_OBJECT

public:
    // Puts itself in place as the program's wait presenter until it is destroyed.
    explicit BusyWait(QObject *parent = nullptr);
    ~BusyWait() override;

    void BeginWait(const QString &what) override;
    void EndWait() override;

    // The text the panel shows, empty when nothing is waited for.
    QString Shown() const;
    // How many of the operator's inputs were dropped during waits.
    int DroppedInputs() const { return m_dropped; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void ShowPanel();

    QStringList m_what;
    QElapsedTimer m_since;
    std::unique_ptr<CursorOverride> m_cursor;
    QLabel *m_panel = nullptr;
    QTimer *m_tick = nullptr;
    int m_dropped = 0;
};

} // namespace zelt
