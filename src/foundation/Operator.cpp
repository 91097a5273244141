#include "Operator.h"

#include "Unattended.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QPushButton>

namespace zelt {

Q_LOGGING_CATEGORY(OperatorLog, "zelt.operator")

namespace {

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

// A prompt that nobody can see is answered as the supervisor answers alone, so that it
// goes on instead of waiting for ever; the prompt and its answer are logged (on standard
// error unless the log is sent elsewhere).
Answer AnswerWithoutPerson(const Prompt &prompt)
{
    const Answer answer = UnattendedAnswer(prompt);
    qCWarning(OperatorLog).noquote() << UnattendedLogLine(prompt, answer);
    return answer;
}

// Real dialogs for a person at the machine.
class DesktopOperator : public OperatorSeam
{
public:
    Answer Ask(const Prompt &prompt, QWidget *owner) override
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
};

DesktopOperator desktopOperator;
OperatorSeam *currentSeam = &desktopOperator;
bool offscreenWatched = false;

} // namespace

OperatorSeam &Operator()
{
    return *currentSeam;
}

void SetOperator(OperatorSeam *seam)
{
    currentSeam = seam ? seam : &desktopOperator;
}

bool UsingDesktopOperator()
{
    return currentSeam == &desktopOperator;
}

bool PersonCanAnswer()
{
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

int AskOperator(const QString &caption, const QString &text, int style, QWidget *owner)
{
    Prompt prompt;
    prompt.caption = caption;
    prompt.text = text;
    prompt.style = style;
    return Operator().Ask(prompt, owner).button;
}

bool AskMaskedText(const QString &caption, const QString &text, QString &secret, QWidget *owner)
{
    Prompt prompt;
    prompt.kind = PromptKind::MaskedText;
    prompt.caption = caption;
    prompt.text = text;
    const Answer answer = Operator().Ask(prompt, owner);
    secret = answer.button == IdOk ? answer.text : QString();
    return answer.button == IdOk;
}

int AskThreeButtons(const QString &caption, const QString &text, const QString &yesText, const QString &noText,
                    const QString &cancelText, QWidget *owner)
{
    Prompt prompt;
    prompt.kind = PromptKind::ThreeButtons;
    prompt.caption = caption;
    prompt.text = text;
    prompt.items = QStringList{yesText, noText, cancelText};
    const int button = Operator().Ask(prompt, owner).button;
    return button == IdYes || button == IdNo ? button : IdCancel;
}

} // namespace zelt
