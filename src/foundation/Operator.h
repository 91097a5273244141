#pragma once
// Operator: the operator seam: every message box, question, choice and file dialog passes through it.
#include <QString>
#include <QStringList>

#include <vector>

class QWidget;

namespace zelt {

// Button and icon styles of message boxes, with the values of the Windows MB_ flags
// so that styles read the same as in the control's documentation.
enum MessageStyle : int {
    MbOk = 0x00,
    MbOkCancel = 0x01,
    MbAbortRetryIgnore = 0x02,
    MbYesNoCancel = 0x03,
    MbYesNo = 0x04,
    MbRetryCancel = 0x05,
    MbButtonMask = 0x0F,
    MbIconError = 0x10,
    MbIconQuestion = 0x20,
    MbIconWarning = 0x30,
    MbIconInformation = 0x40,
    MbIconMask = 0xF0,
};

// Answers of message boxes (Windows ID values).
enum MessageAnswer : int {
    IdNone = 0,
    IdOk = 1,
    IdCancel = 2,
    IdAbort = 3,
    IdRetry = 4,
    IdIgnore = 5,
    IdYes = 6,
    IdNo = 7,
};

// MaskedText asks for a secret such as a password: it is typed unseen, never proposed,
// and a seam must not show, record or log the text of its answer.
// ThreeButtons is a question with three buttons of the caller's texts (items 0 to 2)
// answered with IdYes, IdNo or IdCancel.
enum class PromptKind { Message, TextInput, Choice, OpenFile, SaveFile, Folder, MaskedText, ThreeButtons };

// Everything the operator is shown in one prompt.
struct Prompt
{
    PromptKind kind = PromptKind::Message;
    QString caption;
    QString text;
    int style = MbOk;             // Message: buttons and icon
    QStringList items;            // Choice: the items offered; ThreeButtons: the button texts
    QString defaultText;          // TextInput: the proposed text; file dialogs: start path
    QString filter;               // file dialogs: name filter
};

// The operator's answer: the button pressed, the text typed or the file chosen, and
// the index of the chosen item (-1 when none).
struct Answer
{
    int button = IdOk;
    QString text;
    int index = -1;

    bool Accepted() const { return button == IdOk || button == IdYes; }
};

// Every message box, question, choice and file dialog passes through here, so that
// tests answer them without a person and see what would have been shown.
class OperatorSeam
{
public:
    virtual ~OperatorSeam() = default;
    virtual Answer Ask(const Prompt &prompt, QWidget *owner) = 0;
};

// The seam in use: the default seam unless another (the unattended operator, a test's)
// is installed.
OperatorSeam &Operator();

// Installs a seam (nullptr restores the default seam); the caller keeps ownership.
void SetOperator(OperatorSeam *seam);

// Makes a seam the default (nullptr: the one without a person). Without windows nobody
// sees a prompt: the default seam answers each as an unattended supervisor answers it
// and logs it (category zelt.operator); the window build makes its dialogs the default
// (InstallDesktopOperator). The caller keeps ownership.
void SetDefaultOperator(OperatorSeam *seam);

// True while no other seam than the default is installed: the system's own dialog
// windows are then shown to the person at the machine instead of being asked through
// the seam.
bool UsingDesktopOperator();

// The answer to a prompt that nobody can see: as the supervisor answers alone, so that it
// goes on instead of waiting for ever; the prompt and its answer are logged (on standard
// error unless the log is sent elsewhere).
Answer AnswerWithoutPerson(const Prompt &prompt);

// Shorthand for a message prompt.
int AskOperator(const QString &caption, const QString &text, int style, QWidget *owner = nullptr);

// Asks for a secret typed unseen; true with the text in secret when OK was pressed.
// Nothing is proposed, so no secret reaches the prompt.
bool AskMaskedText(const QString &caption, const QString &text, QString &secret, QWidget *owner = nullptr);

// Asks a question with three buttons of the given texts: IdYes, IdNo or IdCancel.
int AskThreeButtons(const QString &caption, const QString &text, const QString &yesText, const QString &noText,
                    const QString &cancelText, QWidget *owner = nullptr);

} // namespace zelt
