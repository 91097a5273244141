#pragma once
// Unattended: the answers the supervisor gives alone, and the unattended operator that logs them.
#include "Operator.h"

#include <QObject>
#include <QString>

#include <vector>

namespace zelt {

// One answer the supervisor gives alone: the prompt it answers (its caption and, when
// given, the beginning of its text) and the button and text of the answer.
struct UnattendedRule
{
    QString caption;
    QString textStart;
    int button = IdOk;
    QString text;
};

// The questions of the system whose answer a supervisor without a person is given; every
// other prompt gets the default answer of its kind (UnattendedAnswer).
const std::vector<UnattendedRule> &UnattendedRules();

// The answer to a prompt when nobody is at the PC: the rule's answer, else OK for a plain
// message and the answer that does nothing for everything else (No, Cancel, Abort; no
// text, no choice, no file).
Answer UnattendedAnswer(const Prompt &prompt);

// The prompt and its answer as one line: kind, caption, text on one line, answer.
QString UnattendedLogLine(const Prompt &prompt, const Answer &answer);

// The operator seam of a supervisor that runs without a person: no window waits, every
// prompt is answered as the supervisor must alone, and each prompt with its answer is
// written with a time stamp to standard output and handed on for the communication log.
class UnattendedOperator : public QObject, public OperatorSeam
{
    Q_OBJECT

public:
    explicit UnattendedOperator(QObject *parent = nullptr);

    Answer Ask(const Prompt &prompt, QWidget *owner) override;

signals:
    // The line for the communication log (which stamps its own time).
    void PromptAnswered(const QString &line);
};

} // namespace zelt
