/*
 * Keeps the seam in use as a pointer to a static seam: at start it is a seam that answers every
 * prompt unattended and logs it, SetOperator swaps another in, and SetDefaultOperator replaces the
 * default and moves the current seam along only when the current one was the default. The Ask
 * helpers build a Prompt and pass it through Operator().
 */
#include "Operator.h"

#include "Unattended.h"

#include <QLoggingCategory>

namespace zelt {

Q_LOGGING_CATEGORY(OperatorLog, "zelt.operator")

namespace {

// The seam of a supervisor without windows: nobody sees a prompt, so each is answered.
class WithoutPersonOperator : public OperatorSeam
{
public:
    Answer Ask(const Prompt &prompt, QWidget *) override { return AnswerWithoutPerson(prompt); }
};

WithoutPersonOperator withoutPerson;
OperatorSeam *defaultSeam = &withoutPerson;
// currentSeam equals defaultSeam exactly while no other seam is installed, which is what
// UsingDesktopOperator tests.
OperatorSeam *currentSeam = defaultSeam;

} // namespace

Answer AnswerWithoutPerson(const Prompt &prompt)
{
    const Answer answer = UnattendedAnswer(prompt);
    qCWarning(OperatorLog).noquote() << UnattendedLogLine(prompt, answer);
    return answer;
}

OperatorSeam &Operator()
{
    return *currentSeam;
}

void SetOperator(OperatorSeam *seam)
{
    currentSeam = seam ? seam : defaultSeam;
}

void SetDefaultOperator(OperatorSeam *seam)
{
    // Checked before defaultSeam changes, so a seam installed with SetOperator stays in force.
    const bool usingDefault = currentSeam == defaultSeam;
    defaultSeam = seam ? seam : &withoutPerson;
    if (usingDefault)
        currentSeam = defaultSeam;
}

bool UsingDesktopOperator()
{
    return currentSeam == defaultSeam;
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
    // Any button but IdOk clears secret, so a cancelled prompt leaves no text behind.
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
    // Any other answer (IdOk, IdNone, a seam's own value) becomes IdCancel, so callers see only
    // the three.
    return button == IdYes || button == IdNo ? button : IdCancel;
}

} // namespace zelt
