/*
 * Turns function keys, typed numbers and button clicks into manual downtime codes and confirms
 * each logged code only in the dialog's caption. DowntimeCodes holds the table of codes and
 * captions, and DowntimeKeyCode maps an F-key with its modifiers to a code. DowntimeCodeInput
 * keeps the digits typed so far between key presses and turns them, a function key or a button
 * click into the confirmation text. TFeilKodeForm makes one button per code and installs itself as
 * event filter on each, so that key presses and clicks both pass through its DowntimeCodeInput to
 * Confirm. Showing the dialog clears any digits left from an earlier showing.
 */
#include "CimbusFK.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QVBoxLayout>

namespace zelt {

namespace {

// Dynamic property that both marks a widget as a code button and carries its code; eventFilter
// uses only its presence to tell code buttons from other widgets.
const char *const CodeProperty = "tag";
constexpr int OtherCode = 200;
// Buttons with codes from 211 up go to the operator-absent group; code 200 is placed before this
// test, so only 211-216 reach it.
constexpr int FirstOperatorAbsentCode = 211;

QString Logged(int code)
{
    return QStringLiteral("Logget ") + QString::number(code);
}

// Keypad digits carry KeypadModifier and are refused, so only the digit row above the letters
// builds a number.
bool IsTopRowDigit(int key, Qt::KeyboardModifiers modifiers)
{
    return key >= Qt::Key_0 && key <= Qt::Key_9 && !modifiers.testFlag(Qt::KeypadModifier);
}

} // namespace

// Built once on first call; the vector order is the order the buttons are added to the layouts.
const std::vector<DowntimeCode> &DowntimeCodes()
{
    static const std::vector<DowntimeCode> codes = {
        {201, "F1 - Akutt maskinstopp"},
        {202, "F2 - Planlagt vedlikehold"},
        {203, "F3 - Venter på reperatør"},
        {204, "F4 - Venter på materialer"},
        {205, "F5 - Venter på prosess/kvalitet/programmerer"},
        {206, "F6 - Venter på verktøy"},
        {207, "F7 - Venter innstillingskontroll"},
        {208, "F8 - Kvalitetsproblemer"},
        {209, "F9 - Verktøyproblemer"},
        {210, "Shift F1 - Innkjøring av nytt program"},
        {211, "Ctrl F1 - Skiftbytte"},
        {212, "Ctrl F2 - Renhold av maskin"},
        {213, "Ctrl F3 - Kjører annet sted"},
        {214, "Ctrl F4 - Møte"},
        {215, "Ctrl F5 - Fravær"},
        {216, "Ctrl F6 - Personlig tid"},
        {200, "Ctrl F7 - Annet"},
    };
    return codes;
}

int DowntimeKeyCode(int key, Qt::KeyboardModifiers modifiers)
{
    // Only Shift, Ctrl, Alt and Meta count, so other flags such as KeypadModifier cannot stop a
    // match; Ctrl+Shift is not an exact match and gives 0.
    const Qt::KeyboardModifiers relevant =
        modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (key < Qt::Key_F1 || key > Qt::Key_F9)
        return 0;
    // Key_F1 to Key_F9 are consecutive in Qt, so number runs 1-9. Examples: F4 gives 204, Shift+F1
    // gives 210, Ctrl+F3 gives 213, Ctrl+F7 gives 200, Shift+F2 or Alt+F1 give 0.
    const int number = key - Qt::Key_F1 + 1;
    if (relevant == Qt::NoModifier)
        return 200 + number;
    if (relevant == Qt::ShiftModifier && number == 1)
        return 210;
    if (relevant == Qt::ControlModifier && number <= 6)
        return 210 + number;
    if (relevant == Qt::ControlModifier && number == 7)
        return OtherCode;
    return 0;
}

QString DowntimeCodeInput::TakeDigits()
{
    const QString digits = m_digits;
    m_digits.clear();
    return digits;
}

// A non-digit key ends a typed number: after the digits 2, 0, 5 any key such as Enter gives code
// 205 and "Logget 205". With no digits pending and no function key, handled stays false so the
// focused button still reacts to the key.
QString DowntimeCodeInput::KeyDown(int key, Qt::KeyboardModifiers modifiers, bool &handled)
{
    handled = false;
    int code = DowntimeKeyCode(key, modifiers);
    if (code > 0) {
        // A function key wins over digits typed before it; they are dropped.
        m_digits.clear();
    } else if (IsTopRowDigit(key, modifiers)) {
        m_digits += QChar('0' + (key - Qt::Key_0));
        handled = true;
        return {};
    } else if (!m_digits.isEmpty()) {
        // A number that overflows int, or is all zeros, converts to 0 and confirms nothing, yet
        // the key still counts as handled and the digits are gone.
        code = TakeDigits().toInt();
    } else {
        return {};
    }
    handled = true;
    return code > 0 ? Logged(code) : QString();
}

// Typed digits override the clicked button's own code and are logged without a name. Otherwise the
// name is the text two characters after the first dash: "F3 - Venter på reperatør" has its dash at
// index 3, so the caption becomes "Logget 203: Venter på reperatør". Text without a dash is used
// whole.
QString DowntimeCodeInput::ButtonClick(int code, const QString &buttonText)
{
    if (!m_digits.isEmpty()) {
        const int typed = TakeDigits().toInt();
        return typed > 0 ? Logged(typed) : QString();
    }
    const int dash = buttonText.indexOf('-');
    const QString name = dash < 0 ? buttonText : buttonText.mid(dash + 2);
    return Logged(code) + QStringLiteral(": ") + name;
}

TFeilKodeForm::TFeilKodeForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FeilKodeForm"));
    setWindowTitle(QStringLiteral("Manuelle feilkoder"));
    m_maskinStaar = new QGroupBox(QStringLiteral("Maskin står"), this);
    m_maskinStaar->setObjectName(QStringLiteral("MaskinStaar"));
    m_operatorBorte = new QGroupBox(QStringLiteral("Operatør ikke tilstede"), this);
    m_operatorBorte->setObjectName(QStringLiteral("OperatorIkkeTilstede"));
    auto *machineLayout = new QVBoxLayout(m_maskinStaar);
    auto *operatorLayout = new QVBoxLayout(m_operatorBorte);
    auto *codesLayout = new QGridLayout;
    // The machine-stopped group spans both rows of column 0; column 1 holds the operator-absent
    // group above the code 200 button.
    codesLayout->addWidget(m_maskinStaar, 0, 0, 2, 1);
    codesLayout->addWidget(m_operatorBorte, 0, 1);

    for (const DowntimeCode &entry : DowntimeCodes()) {
        auto *button = new QPushButton(QString::fromUtf8(entry.caption), this);
        button->setObjectName(QStringLiteral("Kode%1").arg(entry.code));
        button->setProperty(CodeProperty, entry.code);
        // The filter sees key presses on a focused button before the button does, which is how
        // function keys and digits reach KeyDown.
        button->installEventFilter(this);
        // The button is a child of the dialog, so the captured pointer lives as long as the
        // connection.
        connect(button, &QPushButton::clicked, this, [this, button] { Button1Click(button); });
        if (entry.code == OtherCode)
            codesLayout->addWidget(button, 1, 1, Qt::AlignTop);
        else if (entry.code >= FirstOperatorAbsentCode)
            operatorLayout->addWidget(button);
        else
            machineLayout->addWidget(button);
    }
    // The operator-absent codes are reached by their keys only.
    m_operatorBorte->hide();

    auto *avslutt = new QPushButton(QStringLiteral("Avslutt"), this);
    avslutt->setObjectName(QStringLiteral("Avslutt"));
    connect(avslutt, &QPushButton::clicked, this, &QDialog::close);
    auto *bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(avslutt);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(codesLayout);
    layout->addLayout(bottom);
}

TFeilKodeForm::~TFeilKodeForm() = default;

void TFeilKodeForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Clearing here means a number half typed before the dialog was last hidden is not finished by
    // the next key.
    FormShow();
}

void TFeilKodeForm::FormShow()
{
    m_input.Clear();
}

bool TFeilKodeForm::eventFilter(QObject *watched, QEvent *event)
{
    // Returning true from Button1KeyDown keeps the key from the button, so a key that ended a
    // number does not also click it.
    if (event->type() == QEvent::KeyPress && watched->property(CodeProperty).isValid())
        return Button1KeyDown(static_cast<QKeyEvent *>(event));
    return QDialog::eventFilter(watched, event);
}

void TFeilKodeForm::Button1Click(QPushButton *button)
{
    Confirm(m_input.ButtonClick(button->property(CodeProperty).toInt(), button->text()));
}

bool TFeilKodeForm::Button1KeyDown(QKeyEvent *event)
{
    bool handled = false;
    Confirm(m_input.KeyDown(event->key(), event->modifiers(), handled));
    return handled;
}

void TFeilKodeForm::Confirm(const QString &caption)
{
    // An empty result leaves the previous confirmation in the caption.
    if (!caption.isEmpty())
        setWindowTitle(caption);
}

} // namespace zelt
