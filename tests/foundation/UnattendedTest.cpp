// The supervisor's answers without a person, and the clock that runs a simulated cell
// faster.

#include "Clock.h"
#include "Common.h"
#include "Unattended.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace zelt;

namespace {

// Builds a message prompt; kind keeps the Prompt default, which the log line calls "Melding".
Prompt Message(const QString &caption, const QString &text, int style)
{
    Prompt prompt;
    prompt.caption = caption;
    prompt.text = text;
    prompt.style = style;
    return prompt;
}

// Builds a prompt of another kind with only a caption, so text, style and items keep their
// defaults.
Prompt OfKind(PromptKind kind, const QString &caption)
{
    Prompt prompt;
    prompt.kind = kind;
    prompt.caption = caption;
    return prompt;
}

TEST(Unattended, EveryPromptGetsTheAnswerOfTheSupervisorAlone)
{
    struct Case
    {
        Prompt prompt;
        int button;
        const char *text;
    };
    // The first six rows have set answers, matched on caption and, where a caption repeats, on
    // text. Both "Oppstart" prompts differ only by text and buttons. The cause-of-stop text input
    // is the only text input answered with OK and a fixed text.
    const Case cases[] = {
        {Message("DB/Maskin uoverenstemmelse", "Følgende palettavvik eksisterer mellom database og maskin:\nBuffer", MbYesNo), IdYes, ""},
        {Message("Oppstart", "Paletten som står i maskinen er ikke maskineringsklar og kan bli kjørt ut.\n...", MbYesNo), IdYes, ""},
        {Message("Oppstart", "Kan ikke lese palettdata fra styringen!", MbOk), IdOk, ""},
        {Message("Oppdatere paletter", "Er du sikker på at du vil oppdatere maskinens paletter?", MbYesNo), IdNo, ""},
        {Message("Avslutte programmet", "Hvis programmet avsluttes ...", MbYesNo), IdYes, ""},
        {OfKind(PromptKind::TextInput, "Registrering av årsak til avbrutt automatisk kjøring"), IdOk, "Ikke oppgitt (ubemannet drift)"},
        // Everything else: OK for a plain message, otherwise the answer that does nothing.
        {Message("Tornell ZELT", "Feil med tilkopling til database", MbOk | MbIconError), IdOk, ""},
        {Message("Kalkuler verktøybehov", "Ta med verktøybehovet?", MbYesNo), IdNo, ""},
        {Message("Lagre", "Lagre endringene?", MbYesNoCancel), IdNo, ""},
        {Message("Slette", "Slette raden?", MbOkCancel), IdCancel, ""},
        {Message("SAP", "Tidsavbrudd", MbRetryCancel), IdCancel, ""},
        {Message("Import", "Feil i linje 3", MbAbortRetryIgnore), IdAbort, ""},
        {OfKind(PromptKind::TextInput, "Spesifiser nærmere:"), IdCancel, ""},
        {OfKind(PromptKind::Choice, "Akutt maskinstopp"), IdCancel, ""},
        {OfKind(PromptKind::OpenFile, "Åpne"), IdCancel, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.prompt.caption.toStdString());
        const Answer answer = UnattendedAnswer(c.prompt);
        EXPECT_EQ(answer.button, c.button);
        EXPECT_EQ(answer.text, QString::fromUtf8(c.text));
        // No answer picks a choice item, so index stays -1 throughout.
        EXPECT_EQ(answer.index, -1);
    }
}

TEST(Unattended, PromptAndAnswerAreOneLogLine)
{
    const Prompt question = Message("DB/Maskin uoverenstemmelse", "Avvik:\r\nBuffer, palett: DB=3, Maskin=4\nSette?", MbYesNo);
    // CRLF and LF both become " / ", so the prompt stays on one log line, and Yes is logged as
    // "Ja". A text input has empty text, hence two spaces before "=>", and the supplied text
    // follows OK in quotes.
    EXPECT_EQ(UnattendedLogLine(question, UnattendedAnswer(question)),
              QStringLiteral("Ubemannet: Melding \"DB/Maskin uoverenstemmelse\": Avvik: / Buffer, palett: DB=3, Maskin=4 / Sette? => Ja"));
    const Prompt cause = OfKind(PromptKind::TextInput, "Registrering av årsak til avbrutt automatisk kjøring");
    EXPECT_EQ(UnattendedLogLine(cause, UnattendedAnswer(cause)),
              QStringLiteral("Ubemannet: Spørsmål \"Registrering av årsak til avbrutt automatisk kjøring\":  => OK "
                             "\"Ikke oppgitt (ubemannet drift)\""));
}

TEST(Unattended, SecretsStayOutOfTheLogAndThreeButtonsShowTheirTexts)
{
    Prompt password = OfKind(PromptKind::MaskedText, "Hente dokument");
    Answer typed;
    typed.text = QStringLiteral("hemmelig");
    // A masked prompt logs only the button and never the typed text; unattended, it is cancelled.
    EXPECT_EQ(UnattendedLogLine(password, typed), QStringLiteral("Ubemannet: Passord \"Hente dokument\":  => OK"));
    EXPECT_EQ(UnattendedAnswer(password).button, IdCancel);

    Prompt kind = OfKind(PromptKind::ThreeButtons, "Overføre program");
    kind.items = QStringList{QStringLiteral("Til godkj."), QStringLiteral("Utvikling"), QStringLiteral("Avbryt")};
    // For three buttons the items are the button texts: the default answer is logged as the third
    // text, and an IdNo answer as the second.
    EXPECT_EQ(UnattendedLogLine(kind, UnattendedAnswer(kind)),
              QStringLiteral("Ubemannet: Spørsmål \"Overføre program\":  => Avbryt"));
    Answer no;
    no.button = IdNo;
    EXPECT_TRUE(UnattendedLogLine(kind, no).endsWith(QStringLiteral("=> Utvikling")));
}

TEST(Unattended, SeamAnswersWithoutAWindowAndHandsTheLineOn)
{
    UnattendedOperator unattended;
    QSignalSpy lines(&unattended, &UnattendedOperator::PromptAnswered);
    // While this operator is installed, AskOperator and ShowMessageBox return at once. Each emits
    // PromptAnswered with its log line, and MbYesNo gets No. SetOperator(nullptr) stops later
    // tests from using it.
    SetOperator(&unattended);
    const int answer = AskOperator(QStringLiteral("Slette"), QStringLiteral("Slette alt?"), MbYesNo | MbIconQuestion);
    ShowMessageBox(QStringLiteral("Tornell ZELT"), QStringLiteral("Ferdig"));
    SetOperator(nullptr);
    EXPECT_EQ(answer, IdNo);
    ASSERT_EQ(lines.count(), 2);
    EXPECT_EQ(lines.at(0).at(0).toString(), QStringLiteral("Ubemannet: Melding \"Slette\": Slette alt? => Nei"));
    EXPECT_EQ(lines.at(1).at(0).toString(), QStringLiteral("Ubemannet: Melding \"Tornell ZELT\": Ferdig => OK"));
}

// A clock of the test whose time passes only in sleeps, at a chosen scale.
class ScaledTestClock : public Clock
{
public:
    explicit ScaledTestClock(double scale) : m_scale(scale) {}
    QDateTime Now() const override { return m_now; }
    // Time moves only when Sleep is called, by exactly the requested amount, from a fixed start,
    // so every result can be predicted.
    void Sleep(int milliseconds) override { m_now = m_now.addMSecs(milliseconds); }
    double TimeScale() const override { return m_scale; }

private:
    double m_scale;
    QDateTime m_now = QDateTime(QDate(2026, 3, 2), QTime(10, 0));
};

TEST(TimeScale, TimerIntervalsShrinkWithTheClock)
{
    // With no clock set, intervals are unchanged. At scale 20, 15000 ms becomes 750 and 2500
    // becomes 125, while 10 ms, which would be 0.5, is held at 1.
    EXPECT_EQ(ScaledInterval(15000), 15000);
    ScaledTestClock fast(20);
    SetAppClock(&fast);
    EXPECT_EQ(ScaledInterval(15000), 750);
    EXPECT_EQ(ScaledInterval(2500), 125);
    EXPECT_EQ(ScaledInterval(10), 1);  // never a timer that fires without pause
    SetAppClock(nullptr);
}

TEST(TimeScale, ScaledClockWaitsOnItsOwnTime)
{
    ScaledClock clock(1000);
    EXPECT_EQ(clock.TimeScale(), 1000);
    const QDateTime before = clock.Now();
    // A three-minute wait of the supervisor, on a clock a thousand times faster.
    EXPECT_FALSE(clock.WaitFor([] { return false; }, 180000, 100));
    EXPECT_GE(before.msecsTo(clock.Now()), 180000);
    // A scale of 0 becomes 1.
    EXPECT_EQ(ScaledClock(0).TimeScale(), 1);  // no clock that stands still
}

} // namespace
