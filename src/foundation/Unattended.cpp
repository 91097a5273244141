#include "Unattended.h"

#include "Clock.h"

#include <cstdio>

namespace zelt {

namespace {

QString KindText(PromptKind kind)
{
    switch (kind) {
    case PromptKind::Message: return QStringLiteral("Melding");
    case PromptKind::TextInput:
    case PromptKind::ThreeButtons: return QStringLiteral("Spørsmål");
    case PromptKind::MaskedText: return QStringLiteral("Passord");
    case PromptKind::Choice: return QStringLiteral("Valg");
    case PromptKind::OpenFile:
    case PromptKind::SaveFile:
    case PromptKind::Folder: return QStringLiteral("Fildialog");
    }
    return QString();
}

QString ButtonText(int button)
{
    switch (button) {
    case IdOk: return QStringLiteral("OK");
    case IdCancel: return QStringLiteral("Avbryt");
    case IdAbort: return QStringLiteral("Avbryt (Abort)");
    case IdRetry: return QStringLiteral("Prøv igjen");
    case IdIgnore: return QStringLiteral("Ignorer");
    case IdYes: return QStringLiteral("Ja");
    case IdNo: return QStringLiteral("Nei");
    default: return QString::number(button);
    }
}

// The button of a message box that leaves things as they are.
int DoNothingButton(int style)
{
    switch (style & MbButtonMask) {
    case MbOkCancel:
    case MbRetryCancel: return IdCancel;
    case MbAbortRetryIgnore: return IdAbort;
    case MbYesNo:
    case MbYesNoCancel: return IdNo;
    default: return IdOk;
    }
}

QString OneLine(const QString &text)
{
    QString line = text;
    line.replace(QStringLiteral("\r\n"), QStringLiteral(" / "));
    line.replace('\n', QStringLiteral(" / "));
    line.replace('\r', QStringLiteral(" / "));
    return line;
}

} // namespace

const std::vector<UnattendedRule> &UnattendedRules()
{
    static const std::vector<UnattendedRule> rules = {
        // At start-up the control knows where the pallets physically are.
        {QStringLiteral("DB/Maskin uoverenstemmelse"), QString(), IdYes, QString()},
        // Automatic running was asked for on the command line; the sequencer drives a
        // pallet that is not ready out of the machine.
        {QStringLiteral("Oppstart"), QStringLiteral("Paletten som står i maskinen er ikke maskineringsklar"), IdYes, QString()},
        // The database's positions are never pushed onto the control without a person.
        {QStringLiteral("Oppdatere paletter"), QString(), IdNo, QString()},
        // Closing comes from whoever stopped the run.
        {QStringLiteral("Avslutte programmet"), QString(), IdYes, QString()},
        // The stop is kept, its cause marked as not given.
        {QStringLiteral("Registrering av årsak til avbrutt automatisk kjøring"), QString(), IdOk,
         QStringLiteral("Ikke oppgitt (ubemannet drift)")},
    };
    return rules;
}

Answer UnattendedAnswer(const Prompt &prompt)
{
    for (const UnattendedRule &rule : UnattendedRules()) {
        if (prompt.caption == rule.caption && prompt.text.startsWith(rule.textStart)) {
            Answer answer;
            answer.button = rule.button;
            answer.text = rule.text;
            return answer;
        }
    }
    Answer answer;
    answer.button = prompt.kind == PromptKind::Message ? DoNothingButton(prompt.style) : IdCancel;
    return answer;
}

QString UnattendedLogLine(const Prompt &prompt, const Answer &answer)
{
    // A three-button question's buttons carry the caller's texts.
    const int threeWay = answer.button == IdYes ? 0 : answer.button == IdNo ? 1 : 2;
    const QString button = prompt.kind == PromptKind::ThreeButtons ? prompt.items.value(threeWay) : ButtonText(answer.button);
    QString line = QStringLiteral("Ubemannet: %1 \"%2\": %3 => %4")
                       .arg(KindText(prompt.kind), prompt.caption, OneLine(prompt.text), button);
    // The text of a masked prompt is a secret and never reaches a log.
    if (!answer.text.isEmpty() && prompt.kind != PromptKind::MaskedText)
        line += QStringLiteral(" \"") + OneLine(answer.text) + '"';
    return line;
}

UnattendedOperator::UnattendedOperator(QObject *parent) : QObject(parent)
{
}

Answer UnattendedOperator::Ask(const Prompt &prompt, QWidget *)
{
    const Answer answer = UnattendedAnswer(prompt);
    const QString line = UnattendedLogLine(prompt, answer);
    std::printf("%s %s\n", qPrintable(AppClock().Now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))),
                line.toUtf8().constData());
    std::fflush(stdout);
    emit PromptAnswered(line);
    return answer;
}

} // namespace zelt
