/*
 * Tests for the window of important operating messages and the receipt window, run against a fake
 * clock. The message tests check that a repeat of the last message only raises a counter on its
 * line, that Nullstill empties the text, the label and the memory of the last message, and that
 * Lukk only hides the window. The receipt tests check that the window closes when the clock has
 * passed its seconds, however the timer ticks fall. Each tick before that time arms the timer
 * again for the rest of the time.
 */
#include "Kvittering.h"
#include "Meldinger.h"

#include "FakeClock.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace zelt;
using namespace zelt::test;

namespace {

class MsgFormTest : public ::testing::Test
{
protected:
    QStringList Lines() const
    {
        // An empty text gives an empty list here, because splitting an empty string would give one
        // empty line.
        const QString text = m_form.findChild<QPlainTextEdit *>("Meldinger")->toPlainText();
        return text.isEmpty() ? QStringList() : text.split('\n');
    }
    QString RepeatLabel() const { return m_form.findChild<QLabel *>("Gjentatt")->text(); }
    void Click(const char *button) { QTest::mouseClick(m_form.findChild<QPushButton *>(button), Qt::LeftButton); }

    // The fixed start makes the time stamps of the lines known in advance. Declared before the
    // form, the clock is built first and destroyed last.
    FakeClock m_clock{QDateTime(QDate(2026, 3, 2), QTime(10, 0))};
    TMsgForm m_form;
};

TEST_F(MsgFormTest, WindowHasCaptionControlsAndStaysOnTop)
{
    EXPECT_EQ(m_form.windowTitle(), QStringLiteral("Viktige driftsmeldinger"));
    EXPECT_TRUE(m_form.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(m_form.findChild<QPushButton *>("Nullstill")->text(), "Nullstill");
    EXPECT_EQ(m_form.findChild<QPushButton *>("Lukk")->text(), "Lukk");
    EXPECT_FALSE(m_form.isVisible());
}

TEST_F(MsgFormTest, RepeatsAreCountedOnOneLine)
{
    m_form.ShowImportantMessage("Nedlasting feilet");
    EXPECT_TRUE(m_form.isVisible());
    EXPECT_FALSE(m_form.isModal());
    // After this minute the repeats still show the first line's stamp of 10:00:00. The next new
    // message gets 10:01:00.
    m_clock.Advance(60000);
    m_form.ShowImportantMessage("Nedlasting feilet");
    m_form.ShowImportantMessage("Nedlasting feilet");
    EXPECT_EQ(Lines(), QStringList{"02.03.2026 10:00:00: Nedlasting feilet"});
    EXPECT_EQ(RepeatLabel(), "Siste melding har kommet 3 ganger!");
    EXPECT_EQ(m_form.RepeatCount(), 3);

    // A different message starts a new line and clears the repeat label.
    m_form.ShowImportantMessage("Annen feil");
    EXPECT_EQ(Lines().size(), 2);
    EXPECT_EQ(Lines().last(), "02.03.2026 10:01:00: Annen feil");
    EXPECT_TRUE(RepeatLabel().isEmpty());
    m_form.ShowImportantMessage("Nedlasting feilet");
    EXPECT_EQ(Lines().size(), 3) << "a message seen before, but not last, is a new line";
}

TEST_F(MsgFormTest, NullstillEmptiesEverythingAndLukkOnlyHides)
{
    m_form.ShowImportantMessage("A");
    m_form.ShowImportantMessage("A");
    Click("Lukk");
    EXPECT_FALSE(m_form.isVisible());
    EXPECT_EQ(Lines().size(), 1) << "closing keeps the contents";
    EXPECT_EQ(RepeatLabel(), "Siste melding har kommet 2 ganger!");
    Click("Nullstill");
    EXPECT_TRUE(Lines().isEmpty());
    EXPECT_TRUE(RepeatLabel().isEmpty());
    EXPECT_EQ(m_form.RepeatCount(), 0);
    EXPECT_TRUE(m_form.LastMessage().isEmpty());
    m_form.ShowImportantMessage("A");
    EXPECT_EQ(Lines().size(), 1) << "after Nullstill the same message is a new line";
    EXPECT_TRUE(RepeatLabel().isEmpty());
    EXPECT_TRUE(m_form.isVisible());
}

class ReceiptTest : public ::testing::Test
{
protected:
    QLabel *Panel() const { return m_form.findChild<QLabel *>("Panel"); }
    QTimer *CloseTimer() const { return m_form.findChild<QTimer *>("CloseTimer"); }

    FakeClock m_clock{QDateTime(QDate(2026, 3, 2), QTime(10, 0))};
    TKvitteringForm m_form;
};

TEST_F(ReceiptTest, ShowsCaptionAndLargeTextWithoutWaiting)
{
    m_form.ShowReceipt("Strekkode", "Palett 4 registrert", 5);
    EXPECT_TRUE(m_form.isVisible());
    EXPECT_FALSE(m_form.isModal());
    EXPECT_TRUE(m_form.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(m_form.windowTitle(), "Strekkode");
    EXPECT_EQ(Panel()->text(), "Palett 4 registrert");
    EXPECT_EQ(Panel()->font().pointSize(), 32);
    ASSERT_TRUE(CloseTimer()->isActive());
    EXPECT_EQ(CloseTimer()->interval(), 5000);
}

TEST_F(ReceiptTest, ClosesWhenItsSecondsHavePassedOnTheClock)
{
    QWidget otherWindow;
    otherWindow.show();
    m_form.ShowReceipt("Kvittering", "OK", 5);
    // Another window takes the focus first, and it must still be shown after the receipt closes.
    otherWindow.activateWindow();
    // At 4900 of the 5000 ms the tick comes too early, so the timer is set again for the remaining
    // 100 ms.
    m_clock.Advance(4900);
    m_form.CloseTimerTimer();
    EXPECT_TRUE(m_form.isVisible()) << "a tick before the time waits for the rest";
    ASSERT_TRUE(CloseTimer()->isActive());
    EXPECT_EQ(CloseTimer()->interval(), 100);
    m_clock.Advance(100);
    m_form.CloseTimerTimer();
    EXPECT_FALSE(m_form.isVisible());
    EXPECT_FALSE(CloseTimer()->isActive());
    EXPECT_TRUE(otherWindow.isVisible());
}

TEST_F(ReceiptTest, ANewReceiptRestartsTheTime)
{
    m_form.ShowReceipt("A", "first", 5);
    m_clock.Advance(4000);
    // The second receipt restarts the time at 4000 ms. At 6000 ms only 2000 ms have passed for it,
    // and 3000 ms more reach its 5000 ms.
    m_form.ShowReceipt("B", "second", 5);
    m_clock.Advance(2000);
    m_form.CloseTimerTimer();
    EXPECT_TRUE(m_form.isVisible());
    EXPECT_EQ(Panel()->text(), "second");
    m_clock.Advance(3000);
    m_form.CloseTimerTimer();
    EXPECT_FALSE(m_form.isVisible());
}

TEST_F(ReceiptTest, AVeryLongTimeIsWaitedInDayLongSteps)
{
    // Thirty days are 2592000000 ms, more than an int holds, so the timer waits at most one day
    // per tick. After 29 days the day that is left is again one full step. The LL suffixes keep
    // the test's own products from overflowing.
    m_form.ShowReceipt("Lang", "30 dager", 30 * 24 * 3600);
    EXPECT_EQ(CloseTimer()->interval(), 24 * 3600 * 1000);
    m_clock.Advance(29LL * 24 * 3600 * 1000);
    m_form.CloseTimerTimer();
    EXPECT_TRUE(m_form.isVisible());
    EXPECT_EQ(CloseTimer()->interval(), 24 * 3600 * 1000);
    m_clock.Advance(24LL * 3600 * 1000);
    m_form.CloseTimerTimer();
    EXPECT_FALSE(m_form.isVisible());
}

TEST_F(ReceiptTest, TheRealTimerClosesTheWindow)
{
    // Zero seconds with the real event loop: qWaitFor turns the loop until the timer hides the
    // window, for at most 5000 ms.
    m_form.ShowReceipt("Kvittering", "straks", 0);
    EXPECT_TRUE(QTest::qWaitFor([this] { return !m_form.isVisible(); }, 5000));
}

} // namespace
