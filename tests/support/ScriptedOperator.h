#pragma once

#include "Operator.h"

#include <deque>
#include <map>
#include <vector>

namespace zelt::test {

// Answers prompts from a queue and records every prompt shown. With an empty queue a
// message is answered with its first button and any other prompt is cancelled.
// Installs itself as the operator seam for its lifetime.
class ScriptedOperator : public OperatorSeam
{
public:
    ScriptedOperator();
    ~ScriptedOperator() override;

    Answer Ask(const Prompt &prompt, QWidget *owner) override;

    void Queue(const Answer &answer) { m_answers.push_back(answer); }
    void QueueButton(int button);
    void QueueText(const QString &text);
    void QueueChoice(int index);
    // Answers every prompt with this caption with the button, before the queue is asked;
    // for a question that comes among messages whose number depends on timing.
    void AnswerCaption(const QString &caption, int button) { m_byCaption[caption] = button; }

    const std::vector<Prompt> &Shown() const { return m_shown; }
    int Count() const { return int(m_shown.size()); }
    const Prompt &Last() const { return m_shown.back(); }
    void Clear() { m_shown.clear(); }

    // True when a prompt with this caption (and text, when given) was shown.
    bool WasShown(const QString &caption, const QString &text = QString()) const;

private:
    std::deque<Answer> m_answers;
    std::map<QString, int> m_byCaption;
    std::vector<Prompt> m_shown;
};

} // namespace zelt::test
