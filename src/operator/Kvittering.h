#pragma once
// Kvittering: the receipt notice TKvitteringForm that closes itself.
#include <QDateTime>
#include <QWidget>

class QLabel;
class QTimer;

namespace zelt {

// A large notice on top of everything that closes itself after a given time, whichever
// window the operator is working in meanwhile.
class TKvitteringForm : public QWidget
{
    Q_OBJECT

public:
    explicit TKvitteringForm(QWidget *parent = nullptr);
    ~TKvitteringForm() override;

    void ShowReceipt(const QString &caption, const QString &text, int seconds);

    // When the receipt closes on the application clock (invalid while none is shown).
    QDateTime CloseAt() const { return m_closeAt; }

    // The close timer's tick: closes the window once its time has come on the
    // application clock, else waits for the rest.
    void CloseTimerTimer();

private:
    QLabel *m_panel = nullptr;
    QTimer *m_closeTimer = nullptr;
    QDateTime m_closeAt;
};

} // namespace zelt
