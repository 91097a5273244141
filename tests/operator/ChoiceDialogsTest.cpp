/*
 * Tests the question form, the selection form and the document list form in two ways. Tests that
 * create a ScriptedOperator answer through it: queued answers decide the result and every prompt
 * is recorded with its kind, caption, text, default and items. The other tests drive the real
 * modal window with simulated keys and clicks. For those, WhenModal must be armed before the
 * blocking call, so that its timer fires inside the dialog's modal loop. SplitItemList is checked
 * on its own for how it splits semicolon-separated text into items.
 */
#include "AskDlg.h"
#include "VelgDlg.h"
#include "VelgDok.h"

#include "ScriptedOperator.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

using namespace zelt;
using namespace zelt::test;

namespace {

// Runs the action on the modal dialog once it is shown; a dialog that never appears
// fails the test instead of hanging it.
void WhenModal(const std::function<void(QWidget *)> &action)
{
    // The timer has no parent and is freed with deleteLater on both exits; it only works because
    // the caller's blocking dialog call runs a modal event loop that delivers its timeouts.
    auto *poll = new QTimer;
    // The counter is shared so that the lambda's copy keeps counting across timeouts; 500 polls at
    // 10 ms give the dialog about five seconds to appear.
    auto tries = std::make_shared<int>(0);
    QObject::connect(poll, &QTimer::timeout, [poll, tries, action] {
        // The first modal widget seen is taken as the dialog under test; stopping the timer before
        // the action makes the action run at most once.
        if (QWidget *dialog = QApplication::activeModalWidget()) {
            poll->stop();
            poll->deleteLater();
            action(dialog);
        } else if (++*tries > 500) {
            poll->stop();
            poll->deleteLater();
            ADD_FAILURE() << "no modal dialog appeared";
        }
    });
    poll->start(10);
}

// Finds the button by object name; if it is missing, the ASSERT leaves only this helper, so a
// failure is recorded and no click is made.
void Click(QWidget *dialog, const char *button)
{
    QPushButton *target = dialog->findChild<QPushButton *>(button);
    ASSERT_NE(target, nullptr) << button;
    QTest::mouseClick(target, Qt::LeftButton);
}

// Returns the items of the list widget named "Liste" in row order, as the window actually offers
// them.
QStringList ListItems(QWidget *dialog)
{
    QStringList items;
    const QListWidget *list = dialog->findChild<QListWidget *>("Liste");
    for (int row = 0; row < list->count(); ++row)
        items << list->item(row)->text();
    return items;
}

TEST(SplitItemList, KeepsInnerEmptyItemsAndDropsTheLastSeparator)
{
    // A trailing separator ends the last item instead of adding an empty one, while leading and
    // inner empty items are kept; an empty text gives no items at all.
    const struct { const char *text; QStringList items; } cases[] = {
        {"A;B;C", {"A", "B", "C"}},
        {"a;b;", {"a", "b"}},
        {"A;;B", {"A", "", "B"}},
        {";A", {"", "A"}},
        {"", {}},
        {"A", {"A"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SplitItemList(c.text), c.items) << c.text;
}

TEST(AskForm, WindowHasItsDefaultCaptionAndControls)
{
    // The object names checked here are the ones the window tests later use with findChild.
    TAskForm form;
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Spørsmål"));
    EXPECT_EQ(form.findChild<QPushButton *>("OK")->text(), "OK");
    EXPECT_EQ(form.findChild<QPushButton *>("Avbryt")->text(), "Avbryt");
    EXPECT_NE(form.findChild<QLineEdit *>("Svar"), nullptr);
}

TEST(AskForm, SeamAnswersTheQuestion)
{
    ScriptedOperator answers;
    TAskForm form;
    Answer typed;
    typed.text = "Select * From Buffer";
    answers.Queue(typed);
    // The value passed in becomes the prompt's default text, and on success it is overwritten with
    // the answer.
    QString answer = "Select * From Palett";
    EXPECT_TRUE(form.AskText("SQL", "Oppgi ny SQL:", answer));
    EXPECT_EQ(answer, "Select * From Buffer");
    ASSERT_EQ(answers.Count(), 1);
    EXPECT_EQ(answers.Last().kind, PromptKind::TextInput);
    EXPECT_EQ(answers.Last().caption, "SQL");
    EXPECT_EQ(answers.Last().text, "Oppgi ny SQL:");
    EXPECT_EQ(answers.Last().defaultText, "Select * From Palett");

    // A cancelled answer may still carry text: AskText then returns false but writes that text
    // back into answer.
    Answer cancelled;
    cancelled.button = IdCancel;
    cancelled.text = "halvskrevet";
    answers.Queue(cancelled);
    EXPECT_FALSE(form.AskText("SQL", "Oppgi ny SQL:", answer));
    EXPECT_EQ(answer, "halvskrevet") << "the text typed so far comes back on cancel";
}

TEST(AskForm, APasswordIsTypedUnseenAndNotKept)
{
    TAskForm form;
    QString seen;
    WhenModal([&seen](QWidget *dialog) {
        auto *field = dialog->findChild<QLineEdit *>("Svar");
        EXPECT_EQ(field->echoMode(), QLineEdit::Password);
        EXPECT_TRUE(field->text().isEmpty());
        QTest::keyClicks(field, "hemmelig");
        // displayText shows only mask characters in Password mode, so the typed word must not
        // appear in it.
        seen = field->displayText();
        // A screenshot is saved only when ZELT_GRAB_DIR names a folder, so normal runs write
        // nothing.
        const QString folder = qEnvironmentVariable("ZELT_GRAB_DIR");
        if (!folder.isEmpty())
            dialog->grab().save(folder + "/TAskForm-passord.png");
        Click(dialog, "OK");
    });
    QString password = "forslag";
    EXPECT_TRUE(form.AskPassword("Hente dokument", "Angi passord for aktuelt dokument:", password));
    EXPECT_EQ(password, "hemmelig");
    EXPECT_FALSE(seen.contains("hemmelig"));
    // After the question, the field is emptied and switched back to normal echo, so a later
    // question on the same form neither prefills nor hides its text.
    EXPECT_TRUE(form.findChild<QLineEdit *>("Svar")->text().isEmpty());
    EXPECT_EQ(form.findChild<QLineEdit *>("Svar")->echoMode(), QLineEdit::Normal);

    // Through the seam the prompt is masked and carries no text of its own.
    ScriptedOperator answers;
    answers.QueueText("pw");
    EXPECT_TRUE(form.AskPassword("Hente dokument", "Angi passord for aktuelt dokument:", password));
    EXPECT_EQ(password, "pw");
    EXPECT_EQ(answers.Last().kind, PromptKind::MaskedText);
    // The suggested password is not offered to the operator as a default.
    EXPECT_TRUE(answers.Last().defaultText.isEmpty());
    answers.QueueButton(IdCancel);
    EXPECT_FALSE(form.AskPassword("Hente dokument", "Angi passord for aktuelt dokument:", password));
    // Unlike AskText, a cancelled password question clears the value instead of returning what was
    // typed.
    EXPECT_TRUE(password.isEmpty());
}

TEST(AskForm, EnterInTheFieldPressesOk)
{
    TAskForm form;
    bool focused = false;
    WhenModal([&focused](QWidget *dialog) {
        QLineEdit *field = dialog->findChild<QLineEdit *>("Svar");
        // Checked inside the action because focus can only be seen while the dialog is open.
        focused = dialog->focusWidget() == field;
        EXPECT_EQ(dialog->findChild<QLabel *>("Sporsmal")->text(), "Navn:");
        EXPECT_EQ(dialog->windowTitle(), "Ny post");
        // Selecting all first makes the typed text replace the prefilled "gammel".
        field->selectAll();
        QTest::keyClicks(field, "ny verdi");
        QTest::keyClick(field, Qt::Key_Return);
    });
    QString answer = "gammel";
    EXPECT_TRUE(form.AskText("Ny post", "Navn:", answer));
    EXPECT_EQ(answer, "ny verdi");
    EXPECT_TRUE(focused) << "the answer field has the focus when the dialog opens";
}

TEST(AskForm, CancelReturnsTheTextTypedSoFar)
{
    TAskForm form;
    WhenModal([](QWidget *dialog) {
        QLineEdit *field = dialog->findChild<QLineEdit *>("Svar");
        // Moving to the end makes the typed digits append, so "start" becomes "start123".
        QTest::keyClick(field, Qt::Key_End);
        QTest::keyClicks(field, "123");
        Click(dialog, "Avbryt");
    });
    QString answer = "start";
    EXPECT_FALSE(form.AskText(QString(), "Tall:", answer));
    EXPECT_EQ(answer, "start123");
    // An empty caption leaves the form's default title in place.
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Spørsmål"));
}

TEST(SelectForm, SeamChoosesFromTheItems)
{
    ScriptedOperator answers;
    TSelectForm form;
    EXPECT_EQ(form.windowTitle(), "Velg en post");
    // Index 1 of the split "A;B;C" picks "B".
    answers.QueueChoice(1);
    QString choice;
    EXPECT_TRUE(form.SelectItem("Velg tabell", "A;B;C", choice));
    EXPECT_EQ(choice, "B");
    EXPECT_EQ(answers.Last().kind, PromptKind::Choice);
    EXPECT_EQ(answers.Last().caption, "Velg tabell");
    EXPECT_EQ(answers.Last().items, (QStringList{"A", "B", "C"}));

    // A cancel that carries an index makes SelectItem return false, but it still writes the item
    // at that index.
    Answer cancelled;
    cancelled.button = IdCancel;
    cancelled.index = 1;
    answers.Queue(cancelled);
    EXPECT_FALSE(form.SelectItem("Velg tabell", "A;B;C", choice));
    EXPECT_EQ(choice, "B") << "the selected item comes back on cancel";

    // OK with nothing chosen returns true and an empty choice.
    answers.QueueButton(IdOk);
    EXPECT_TRUE(form.SelectItem("Velg tabell", "A;B;C", choice));
    EXPECT_TRUE(choice.isEmpty()) << "nothing selected";
}

TEST(SelectForm, WindowCancelWithSelectionAndDoubleClick)
{
    TSelectForm form;
    QStringList offered;
    WhenModal([&offered](QWidget *dialog) {
        offered = ListItems(dialog);
        dialog->findChild<QListWidget *>("Liste")->setCurrentRow(1);
        Click(dialog, "Avbryt");
    });
    QString choice;
    EXPECT_FALSE(form.SelectItem("Velg", "A;B;C", choice));
    EXPECT_EQ(offered, (QStringList{"A", "B", "C"}));
    EXPECT_EQ(choice, "B");

    WhenModal([](QWidget *dialog) {
        QListWidget *list = dialog->findChild<QListWidget *>("Liste");
        QListWidgetItem *item = list->item(2);
        const QPoint centre = list->visualItemRect(item).center();
        // The single click makes the item current, so the double click that follows chooses "C"
        // and ends the dialog with true.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, centre);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, centre);
    });
    EXPECT_TRUE(form.SelectItem("Velg", "A;B;C", choice));
    EXPECT_TRUE(form.DoubleClicked());
    EXPECT_EQ(choice, "C");
    EXPECT_FALSE(form.isVisible()) << "a double-click closes the dialog";
}

TEST(VelgDokForm, EmptyListsAreReportedWithoutOpeningTheWindow)
{
    ScriptedOperator answers;
    TVelgDokForm form;
    // Both texts count as empty: instead of opening a window, one message prompt is recorded and
    // nothing is chosen.
    for (const char *empty : {"", ";"}) {
        // Clearing first keeps Count and Last to this pass only.
        answers.Clear();
        const ListChoice result = form.ChooseFromList("Velg dokument", empty, 0);
        EXPECT_FALSE(result.chosen) << empty;
        ASSERT_EQ(answers.Count(), 1) << empty;
        EXPECT_EQ(answers.Last().kind, PromptKind::Message);
        EXPECT_EQ(answers.Last().caption, "Filer");
        EXPECT_EQ(answers.Last().text, "Ingen filer ble funnet");
    }
}

TEST(VelgDokForm, SeamChoosesAndPreselectionIsOffered)
{
    ScriptedOperator answers;
    TVelgDokForm form;
    answers.QueueButton(IdOk);
    // The third argument preselects by index. OK alone keeps that item, and the preselected item
    // is the prompt's default text.
    ListChoice result = form.ChooseFromList("Velg alternativ", "a;b;", 1);
    EXPECT_TRUE(result.chosen) << "OK keeps the preselected item";
    EXPECT_EQ(result.item, "b");
    EXPECT_EQ(result.index, 1);
    EXPECT_EQ(answers.Last().items, (QStringList{"a", "b"}));
    EXPECT_EQ(answers.Last().defaultText, "b");
    EXPECT_EQ(form.windowTitle(), "Velg alternativ");

    answers.QueueButton(IdOk);
    // Index 2 lies beyond the two items, so OK finds nothing selected and reports no choice.
    // SelectForm's OK instead reports success with an empty item.
    EXPECT_FALSE(form.ChooseFromList("Velg", "a;b", 2).chosen) << "a preselection outside the list selects nothing";

    answers.QueueChoice(0);
    result = form.ChooseFromList("Velg", "a;b", 1);
    EXPECT_TRUE(result.chosen);
    EXPECT_EQ(result.item, "a");
    EXPECT_EQ(result.index, 0);

    Answer cancelled;
    cancelled.button = IdCancel;
    cancelled.index = 0;
    // Unlike SelectForm, a cancel here reports no choice even when it carries an index.
    answers.Queue(cancelled);
    EXPECT_FALSE(form.ChooseFromList("Velg", "a;b", 1).chosen);
}

TEST(VelgDokForm, WindowShowsNormalCursorAndRestoresTheCallers)
{
    TVelgDokForm form;
    EXPECT_EQ(form.windowTitle(), "Velg dokument");
    EXPECT_TRUE(form.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    // The wait cursor set here stands for the caller's cursor: the dialog must show an arrow while
    // open and leave the wait cursor in place afterwards.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    Qt::CursorShape during = Qt::BlankCursor;
    bool okEnabled = false;
    int fontPixels = 0;
    WhenModal([&](QWidget *dialog) {
        during = QApplication::overrideCursor()->shape();
        okEnabled = dialog->findChild<QPushButton *>("OK")->isEnabled();
        fontPixels = dialog->findChild<QListWidget *>("Liste")->font().pixelSize();
        Click(dialog, "OK");
    });
    const ListChoice result = form.ChooseFromList("Velg fil", "P1.MPF;P2.MPF;P3.MPF", 2);
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    // Removes only the override this test pushed, so later tests start without one.
    QApplication::restoreOverrideCursor();
    EXPECT_EQ(during, Qt::ArrowCursor);
    EXPECT_TRUE(okEnabled);
    EXPECT_EQ(fontPixels, 16);
    EXPECT_TRUE(result.chosen);
    EXPECT_EQ(result.item, "P3.MPF");
    EXPECT_EQ(result.index, 2);
}

TEST(VelgDokForm, WindowCancelChoosesNothing)
{
    TVelgDokForm form;
    WhenModal([](QWidget *dialog) { Click(dialog, "Avbryt"); });
    EXPECT_FALSE(form.ChooseFromList("Velg", "x;y", 0).chosen);
}

} // namespace
