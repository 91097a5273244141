#pragma once
// CimbusFK: the manual downtime code window TFeilKodeForm.
#include <QDialog>
#include <QString>

#include <vector>

class QGroupBox;
class QKeyEvent;
class QPushButton;

namespace zelt {

// One manual downtime code with its button caption.
struct DowntimeCode
{
    int code = 0;
    const char *caption = "";
};

// Every downtime code in button order: 201-210 machine stopped, 211-216 operator
// absent, 200 other.
const std::vector<DowntimeCode> &DowntimeCodes();

// The code of a function key with its modifiers, 0 when the key gives none.
int DowntimeKeyCode(int key, Qt::KeyboardModifiers modifiers);

// The typed-digits rules of the downtime codes window, without the window: what a key
// or a button press confirms, as the caption text ("Logget ..."), empty when nothing.
class DowntimeCodeInput
{
public:
    // Returns the confirmation; handled tells whether the key was used (a digit kept or
    // a code given), so that the button does not act on it as well.
    QString KeyDown(int key, Qt::KeyboardModifiers modifiers, bool &handled);
    QString ButtonClick(int code, const QString &buttonText);
    void Clear() { m_digits.clear(); }
    QString Digits() const { return m_digits; }

private:
    QString TakeDigits();

    QString m_digits;
};

// Lets the operator log a manual downtime code by button, function key or typed number;
// the code is confirmed in the caption only.
class TFeilKodeForm : public QDialog
{
    Q_OBJECT

public:
    explicit TFeilKodeForm(QWidget *parent = nullptr);
    ~TFeilKodeForm() override;

    QString TypedDigits() const { return m_input.Digits(); }

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FormShow();
    void Button1Click(QPushButton *button);
    bool Button1KeyDown(QKeyEvent *event);
    void Confirm(const QString &caption);

    DowntimeCodeInput m_input;
    QGroupBox *m_maskinStaar = nullptr;
    QGroupBox *m_operatorBorte = nullptr;
};

} // namespace zelt
