#include "Operator.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>

#include <cstdio>

namespace zelt {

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

// Real dialogs for a person at the machine.
class DesktopOperator : public OperatorSeam
{
public:
    Answer Ask(const Prompt &prompt, QWidget *owner) override
    {
        Answer answer;
        switch (prompt.kind) {
        case PromptKind::Message: {
            if (!qobject_cast<QApplication *>(QCoreApplication::instance())) {
                // Without a window system the box cannot be shown: the plain message goes to the console.
                std::fprintf(stderr, "%s\n", (prompt.caption + QStringLiteral(":\n\n") + prompt.text).toLocal8Bit().constData());
                break;
            }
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

int AskOperator(const QString &caption, const QString &text, int style, QWidget *owner)
{
    Prompt prompt;
    prompt.caption = caption;
    prompt.text = text;
    prompt.style = style;
    return Operator().Ask(prompt, owner).button;
}

} // namespace zelt
