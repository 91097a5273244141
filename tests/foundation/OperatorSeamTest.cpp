// The desktop side of the operator seam: the real dialogs a person at the machine sees.

#include "Operator.h"
#include "ScriptedOperator.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace zelt::test {
namespace {

// Runs the action on the modal dialog once it shows; one that never shows fails the test.
void WhenModal(const std::function<void(QWidget *)> &action)
{
    // The timer is made on the heap and freed with deleteLater once it stops, so it outlives this
    // call while the modal dialog runs the event loop.
    auto *poll = new QTimer;
    // Shared, so every copy of the lambda counts the same tries.
    auto tries = std::make_shared<int>(0);
    QObject::connect(poll, &QTimer::timeout, [poll, tries, action] {
        if (QWidget *dialog = QApplication::activeModalWidget()) {
            poll->stop();
            poll->deleteLater();
            action(dialog);
        } else if (++*tries > 500) {
            // After 500 polls of 10 ms, about five seconds, the poll gives up.
            poll->stop();
            poll->deleteLater();
            ADD_FAILURE() << "no modal dialog appeared";
        }
    });
    // Started before the dialog call, the timer fires from inside the dialog's own event loop.
    poll->start(10);
}

TEST(DesktopOperator, ThreeButtonsAnswerByTheirTexts)
{
    const struct
    {
        const char *button;
        int answer;
    } cases[] = {{"Til godkj.", IdYes}, {"Utvikling", IdNo}, {"Avbryt", IdCancel}};
    for (const auto &c : cases) {
        // Clicks the button whose text matches. The answer follows its position: first Yes, second
        // No, third Cancel.
        WhenModal([&c](QWidget *dialog) {
            for (QAbstractButton *button : dialog->findChildren<QAbstractButton *>()) {
                if (button->text() == QLatin1String(c.button))
                    button->click();
            }
        });
        EXPECT_EQ(AskThreeButtons(QStringLiteral("Overføre program"), QStringLiteral("Hvilken programtype skal overføres?"),
                                  QStringLiteral("Til godkj."), QStringLiteral("Utvikling"), QStringLiteral("Avbryt")),
                  c.answer)
            << c.button;
    }
}

TEST(DesktopOperator, AMaskedTextIsTypedUnseen)
{
    WhenModal([](QWidget *dialog) {
        // The dialog's text field must be a password field and must start empty, even though the
        // caller passes an old value in.
        auto *field = dialog->findChild<QLineEdit *>();
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->echoMode(), QLineEdit::Password);
        EXPECT_TRUE(field->text().isEmpty());
        QTest::keyClicks(field, QStringLiteral("hemmelig"));
        QTest::keyClick(field, Qt::Key_Return);
    });
    QString secret = QStringLiteral("gammelt");
    // Return accepts the dialog, so the call answers true and the typed text replaces the old
    // value.
    EXPECT_TRUE(AskMaskedText(QStringLiteral("Hente dokument"), QStringLiteral("Angi passord:"), secret));
    EXPECT_EQ(secret, QStringLiteral("hemmelig"));
}

TEST(OperatorSeam, MaskedAndThreeButtonPromptsReachATestSeam)
{
    // While this ScriptedOperator lives, prompts go to it instead of to dialogs and are answered
    // from its queue.
    ScriptedOperator answers;
    answers.QueueText(QStringLiteral("pw"));
    QString secret;
    EXPECT_TRUE(AskMaskedText(QStringLiteral("A"), QStringLiteral("B"), secret));
    EXPECT_EQ(answers.Last().kind, PromptKind::MaskedText);
    EXPECT_TRUE(answers.Last().defaultText.isEmpty());
    EXPECT_EQ(secret, QStringLiteral("pw"));

    // Unanswered, both are cancelled, and the secret is emptied.
    EXPECT_FALSE(AskMaskedText(QStringLiteral("A"), QStringLiteral("B"), secret));
    EXPECT_TRUE(secret.isEmpty());
    EXPECT_EQ(AskThreeButtons(QStringLiteral("C"), QStringLiteral("D"), QStringLiteral("1"), QStringLiteral("2"),
                              QStringLiteral("3")),
              IdCancel);
    // The seam records the three button texts as the prompt's items.
    EXPECT_EQ(answers.Last().items, (QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}));
    // A queued answer that is none of Yes, No or Cancel comes back as Cancel.
    answers.QueueButton(IdOk);   // not one of the three
    EXPECT_EQ(AskThreeButtons(QStringLiteral("C"), QStringLiteral("D"), QStringLiteral("1"), QStringLiteral("2"),
                              QStringLiteral("3")),
              IdCancel);
}

} // namespace
} // namespace zelt::test
