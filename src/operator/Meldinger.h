#pragma once
// Meldinger: the operating messages window TMsgForm.
#include <QWidget>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace zelt {

// Collects the operating messages that must not be missed and counts repeats of the
// last one; stays on top, never modal.
class TMsgForm : public QWidget
{
    Q_OBJECT

public:
    explicit TMsgForm(QWidget *parent = nullptr);
    ~TMsgForm() override;

    void ShowImportantMessage(const QString &text);

    QString LastMessage() const { return m_lastMessage; }
    int RepeatCount() const { return m_repeatCount; }

    void NullstillClick();
    void LukkClick();

private:
    QPlainTextEdit *m_meldinger = nullptr;
    QLabel *m_gjentatt = nullptr;
    QPushButton *m_nullstill = nullptr;
    QPushButton *m_lukk = nullptr;
    QString m_lastMessage;
    int m_repeatCount = 0;
};

} // namespace zelt
