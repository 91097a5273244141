/*
 * Stands in for the person who answers prompts in tests. The constructor installs the object
 * through SetOperator and the destructor sets it back to null, so destroying any instance clears
 * the seam, even one installed later. Ask records each prompt and then answers from three sources
 * in turn: the caption map, the queue, and a default. The Queue helpers each fill a single field
 * of an otherwise default Answer.
 */
#include "ScriptedOperator.h"

namespace zelt::test {

ScriptedOperator::ScriptedOperator()
{
    SetOperator(this);
}

ScriptedOperator::~ScriptedOperator()
{
    SetOperator(nullptr);
}

Answer ScriptedOperator::Ask(const Prompt &prompt, QWidget *)
{
    // The prompt is recorded before any answer is chosen, so WasShown and Count also see prompts
    // answered by caption or by default.
    m_shown.push_back(prompt);
    const auto byCaption = m_byCaption.find(prompt.caption);
    if (byCaption != m_byCaption.end()) {
        Answer answer;
        answer.button = byCaption->second;
        return answer;
    }
    if (!m_answers.empty()) {
        Answer answer = m_answers.front();
        m_answers.pop_front();
        return answer;
    }
    Answer answer;
    if (prompt.kind != PromptKind::Message) {
        answer.button = IdCancel;
        return answer;
    }
    // The default is the style's first button: MbYesNoCancel gives IdYes and MbRetryCancel gives
    // IdRetry, and any style not listed gets IdOk.
    switch (prompt.style & MbButtonMask) {
    case MbAbortRetryIgnore: answer.button = IdAbort; break;
    case MbYesNoCancel:
    case MbYesNo: answer.button = IdYes; break;
    case MbRetryCancel: answer.button = IdRetry; break;
    default: answer.button = IdOk; break;
    }
    return answer;
}

void ScriptedOperator::QueueButton(int button)
{
    Answer answer;
    answer.button = button;
    Queue(answer);
}

void ScriptedOperator::QueueText(const QString &text)
{
    Answer answer;
    answer.text = text;
    Queue(answer);
}

void ScriptedOperator::QueueChoice(int index)
{
    Answer answer;
    answer.index = index;
    Queue(answer);
}

bool ScriptedOperator::WasShown(const QString &caption, const QString &text) const
{
    for (const Prompt &prompt : m_shown) {
        if (prompt.caption == caption && (text.isNull() || prompt.text == text))
            return true;
    }
    return false;
}

} // namespace zelt::test
