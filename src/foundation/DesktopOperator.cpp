/*
 * Answers operator prompts with Qt's standard dialogs, or through AnswerWithoutPerson when
 * PersonCanAnswer finds nobody who could see them. Ask picks a dialog by the prompt's kind and
 * turns its outcome into an Answer of button id, text and item index. The small helpers translate
 * the prompt's style bits into message box buttons and an icon, and the pressed standard button
 * back into an id. InstallDesktopOperator makes one static instance the default seam, and the
 * file-level flag set through SetOffscreenWatched decides whether the offscreen platform counts as
 * watched.
 */
#include "DesktopOperator.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>

namespace zelt {

namespace {

// Only the button bits of the style choose the set; a zero or unknown value gives OK alone.
QMessageBox::StandardButtons ButtonsOf(int style)
{
    switch (style & MbButtonMask) {
    case MbOkCancel: return QMessageBox::Ok | QMessageBox::Cancel;
    case MbAbortRetryIgnore: return QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore;
    case MbYesNoCancel: return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    case MbYesNo: return QMessageBox::Yes | QMessageBox::No;
    case MbRetryCancel: return QMessageBox::Retry | QMessageBox::Cancel;
    default: return QMessageBox::Ok;
    }
}

// Only the icon bits count; any other value shows no icon.
QMessageBox::Icon IconOf(int style)
{
    switch (style & MbIconMask) {
    case MbIconError: return QMessageBox::Critical;
    case MbIconQuestion: return QMessageBox::Question;
    case MbIconWarning: return QMessageBox::Warning;
    case MbIconInformation: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
    }
}

// A button not listed here, NoButton included, counts as Cancel.
int AnswerOf(QMessageBox::StandardButton button)
{
    switch (button) {
    case QMessageBox::Ok: return IdOk;
    case QMessageBox::Cancel: return IdCancel;
    case QMessageBox::Abort: return IdAbort;
    case QMessageBox::Retry: return IdRetry;
    case QMessageBox::Ignore: return IdIgnore;
    case QMessageBox::Yes: return IdYes;
    case QMessageBox::No: return IdNo;
    default: return IdCancel;
    }
}

// The three buttons take their texts from the first three prompt items, and value() gives an empty
// text for any item that is missing. The third button has the reject role and is also the escape
// button, so Escape answers Cancel, as does a close that matches none of the three.
int AskThreeButtonBox(const Prompt &prompt, QWidget *owner)
{
    QMessageBox box(QMessageBox::Question, prompt.caption, prompt.text, QMessageBox::NoButton, owner);
    const int answers[] = {IdYes, IdNo, IdCancel};
    const QMessageBox::ButtonRole roles[] = {QMessageBox::YesRole, QMessageBox::NoRole, QMessageBox::RejectRole};
    QAbstractButton *buttons[3] = {};
    for (int i = 0; i < 3; ++i)
        buttons[i] = box.addButton(prompt.items.value(i), roles[i]);
    box.setEscapeButton(buttons[2]);
    box.exec();
    for (int i = 0; i < 3; ++i) {
        if (box.clickedButton() == buttons[i])
            return answers[i];
    }
    return IdCancel;
}

// False until a test sets it, so by default the offscreen platform counts as having nobody to
// answer.
bool offscreenWatched = false;

} // namespace

Answer DesktopOperator::Ask(const Prompt &prompt, QWidget *owner)
{
    if (!PersonCanAnswer())
        return AnswerWithoutPerson(prompt);
    Answer answer;
    switch (prompt.kind) {
    case PromptKind::Message: {
        QMessageBox box(IconOf(prompt.style), prompt.caption, prompt.text, ButtonsOf(prompt.style), owner);
        box.setWindowModality(Qt::ApplicationModal);
        box.raise();
        box.activateWindow();
        // exec gives the pressed standard button as an int, which AnswerOf maps to an id.
        answer.button = AnswerOf(QMessageBox::StandardButton(box.exec()));
        break;
    }
    case PromptKind::TextInput: {
        bool ok = false;
        answer.text = QInputDialog::getText(owner, prompt.caption, prompt.text, QLineEdit::Normal,
                                            prompt.defaultText, &ok);
        answer.button = ok ? IdOk : IdCancel;
        break;
    }
    case PromptKind::MaskedText: {
        bool ok = false;
        // The masked input echoes as a password and starts empty, whatever default text the prompt
        // carries.
        answer.text = QInputDialog::getText(owner, prompt.caption, prompt.text, QLineEdit::Password, QString(), &ok);
        answer.button = ok ? IdOk : IdCancel;
        break;
    }
    case PromptKind::ThreeButtons:
        answer.button = AskThreeButtonBox(prompt, owner);
        break;
    case PromptKind::Choice: {
        bool ok = false;
        const QString item = QInputDialog::getItem(owner, prompt.caption, prompt.text, prompt.items,
                                                   0, false, &ok);
        answer.button = ok ? IdOk : IdCancel;
        answer.text = item;
        answer.index = ok ? int(prompt.items.indexOf(item)) : -1;
        break;
    }
    case PromptKind::OpenFile:
        answer.text = QFileDialog::getOpenFileName(owner, prompt.caption, prompt.defaultText, prompt.filter);
        // The file dialogs give no separate cancel result, so an empty path is taken as Cancel.
        answer.button = answer.text.isEmpty() ? IdCancel : IdOk;
        break;
    case PromptKind::SaveFile:
        answer.text = QFileDialog::getSaveFileName(owner, prompt.caption, prompt.defaultText, prompt.filter);
        answer.button = answer.text.isEmpty() ? IdCancel : IdOk;
        break;
    case PromptKind::Folder:
        answer.text = QFileDialog::getExistingDirectory(owner, prompt.caption, prompt.defaultText);
        answer.button = answer.text.isEmpty() ? IdCancel : IdOk;
        break;
    }
    return answer;
}

void InstallDesktopOperator()
{
    // A function-local static lives until the program ends, so the pointer handed over stays
    // valid, and repeated calls install the same instance.
    static DesktopOperator desktop;
    SetDefaultOperator(&desktop);
}

bool PersonCanAnswer()
{
    // Without a QApplication, whether a core or a GUI-only application, no widget dialog can be
    // shown.
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return false;
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("offscreen"))
        return offscreenWatched;
    return platform != QLatin1String("minimal") && !QGuiApplication::screens().isEmpty();
}

void SetOffscreenWatched(bool watched)
{
    offscreenWatched = watched;
}

} // namespace zelt
