/*
 * Tests the manual downtime-code window and the mapping from function keys to codes.
 * DowntimeKeyCode is checked as a plain function. The FeilKodeFormTest fixture shows a
 * TFeilKodeForm and drives it with simulated clicks and key presses, reading each result from the
 * window title, which becomes "Logget" and the code, with the code's name when a button or its key
 * gave it. Digits typed on a button are held in TypedDigits until Enter, a click, a function key,
 * Tab or showing the window again uses or drops them.
 */
#include "CimbusFK.h"

#include <QGroupBox>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace zelt;

namespace {

TEST(DowntimeKeys, FunctionKeysGiveTheirCodes)
{
    // Plain F1, F5 and F9 give 201, 205 and 209; Shift+F1 gives 210; Ctrl+F1 and Ctrl+F6 give 211
    // and 216; Ctrl+F7 gives 200. Every other combination listed gives 0, which means no code.
    const struct { int key; Qt::KeyboardModifiers modifiers; int code; } cases[] = {
        {Qt::Key_F1, Qt::NoModifier, 201},      {Qt::Key_F5, Qt::NoModifier, 205},
        {Qt::Key_F9, Qt::NoModifier, 209},      {Qt::Key_F1, Qt::ShiftModifier, 210},
        {Qt::Key_F1, Qt::ControlModifier, 211}, {Qt::Key_F6, Qt::ControlModifier, 216},
        {Qt::Key_F7, Qt::ControlModifier, 200}, {Qt::Key_F10, Qt::NoModifier, 0},
        {Qt::Key_F1, Qt::AltModifier, 0},       {Qt::Key_F2, Qt::ShiftModifier, 0},
        {Qt::Key_F8, Qt::ControlModifier, 0},   {Qt::Key_F1, Qt::ControlModifier | Qt::ShiftModifier, 0},
        {Qt::Key_1, Qt::NoModifier, 0},         {Qt::Key_Return, Qt::NoModifier, 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(DowntimeKeyCode(c.key, c.modifiers), c.code) << c.key << " " << int(c.modifiers);
}

class FeilKodeFormTest : public ::testing::Test
{
protected:
    void SetUp() override { m_form.show(); }

    // Buttons are found by object name "Kode" plus the number, so a button named otherwise makes
    // this return null.
    QPushButton *Button(int code) const { return m_form.findChild<QPushButton *>(QStringLiteral("Kode%1").arg(code)); }
    void Type(QWidget *target, const char *digits)
    {
        // One key click per character, mapped from '0' to Qt::Key_0 onward; only the digits '0' to
        // '9' give digit keys.
        for (const char *c = digits; *c; ++c)
            QTest::keyClick(target, Qt::Key(Qt::Key_0 + (*c - '0')));
    }

    TFeilKodeForm m_form;
};

TEST_F(FeilKodeFormTest, EveryCodeHasItsButtonAndTheAbsentGroupIsHidden)
{
    EXPECT_EQ(m_form.windowTitle(), "Manuelle feilkoder");
    for (const DowntimeCode &entry : DowntimeCodes()) {
        QPushButton *button = Button(entry.code);
        ASSERT_NE(button, nullptr) << entry.code;
        EXPECT_EQ(button->text(), QString::fromUtf8(entry.caption));
        // Codes up to 210, and 200, are visible; every other listed code has a button that is not
        // visible.
        EXPECT_EQ(button->isVisible(), entry.code <= 210 || entry.code == 200) << entry.code;
    }
    EXPECT_EQ(DowntimeCodes().size(), 17u);
    EXPECT_TRUE(m_form.findChild<QGroupBox *>("MaskinStaar")->isVisible());
    EXPECT_FALSE(m_form.findChild<QGroupBox *>("OperatorIkkeTilstede")->isVisible());
    EXPECT_NE(m_form.findChild<QPushButton *>("Avslutt"), nullptr);
}

TEST_F(FeilKodeFormTest, ButtonsConfirmTheirCodeAndName)
{
    const struct { int code; const char *caption; } cases[] = {
        {201, "Logget 201: Akutt maskinstopp"},
        {210, "Logget 210: Innkjøring av nytt program"},
        {205, "Logget 205: Venter på prosess/kvalitet/programmerer"},
        {200, "Logget 200: Annet"},
    };
    for (const auto &c : cases) {
        QTest::mouseClick(Button(c.code), Qt::LeftButton);
        EXPECT_EQ(m_form.windowTitle(), QString::fromUtf8(c.caption));
    }
}

TEST_F(FeilKodeFormTest, TypedNumberThenEnterConfirmsIt)
{
    QPushButton *focused = Button(204);
    Type(focused, "217");
    EXPECT_EQ(m_form.TypedDigits(), "217");
    QTest::keyClick(focused, Qt::Key_Return);
    // Enter after digits logs the typed number without a name, and not the focused button's code.
    EXPECT_EQ(m_form.windowTitle(), "Logget 217") << "the button under the focus does not log its own code";
    EXPECT_TRUE(m_form.TypedDigits().isEmpty());
}

TEST_F(FeilKodeFormTest, EnterWithoutDigitsPressesTheFocusedButton)
{
    Button(202)->setFocus();
    QTest::keyClick(Button(202), Qt::Key_Return);
    EXPECT_EQ(m_form.windowTitle(), "Logget 202: Planlagt vedlikehold");
}

TEST_F(FeilKodeFormTest, FunctionKeyAfterDigitsWinsAndDropsThem)
{
    Type(Button(201), "55");
    // A function key drops the typed digits and logs its own code; keys whose buttons are hidden
    // still log.
    QTest::keyClick(Button(201), Qt::Key_F3);
    EXPECT_EQ(m_form.windowTitle(), "Logget 203");
    EXPECT_TRUE(m_form.TypedDigits().isEmpty());
    QTest::keyClick(Button(201), Qt::Key_F4, Qt::ControlModifier);
    EXPECT_EQ(m_form.windowTitle(), "Logget 214") << "the hidden group's keys still work";
    QTest::keyClick(Button(209), Qt::Key_F1, Qt::ShiftModifier);
    EXPECT_EQ(m_form.windowTitle(), "Logget 210");
}

TEST_F(FeilKodeFormTest, KeysWithoutCodeAndNoDigitsDoNothing)
{
    QTest::keyClick(Button(201), Qt::Key_F10);
    QTest::keyClick(Button(201), Qt::Key_F1, Qt::AltModifier);
    QTest::keyClick(Button(201), Qt::Key_A);
    EXPECT_EQ(m_form.windowTitle(), "Manuelle feilkoder");
}

TEST_F(FeilKodeFormTest, DigitsReplaceTheButtonsCode)
{
    Type(Button(202), "42");
    QTest::mouseClick(Button(202), Qt::LeftButton);
    // A click after digits logs the digits instead of the button's code.
    EXPECT_EQ(m_form.windowTitle(), "Logget 42");
    Type(Button(202), "0");
    QTest::mouseClick(Button(202), Qt::LeftButton);
    // A typed 0 is taken and dropped without logging, so the title still shows the earlier 42.
    EXPECT_EQ(m_form.windowTitle(), "Logget 42") << "a typed 0 confirms nothing";
    EXPECT_TRUE(m_form.TypedDigits().isEmpty());
}

TEST_F(FeilKodeFormTest, UnreadableNumberConfirmsNothing)
{
    Type(Button(201), "99999999999");
    // Eleven digits do not fit an int; moving on with Tab drops them without logging.
    QTest::keyClick(Button(201), Qt::Key_Tab);
    EXPECT_EQ(m_form.windowTitle(), "Manuelle feilkoder");
    EXPECT_TRUE(m_form.TypedDigits().isEmpty());
}

TEST_F(FeilKodeFormTest, ShowingTheWindowEmptiesTheDigitsAndAvsluttCloses)
{
    Type(Button(201), "12");
    m_form.hide();
    m_form.show();
    EXPECT_TRUE(m_form.TypedDigits().isEmpty());
    QTest::mouseClick(m_form.findChild<QPushButton *>("Avslutt"), Qt::LeftButton);
    EXPECT_FALSE(m_form.isVisible());
}

TEST_F(FeilKodeFormTest, KeypadDigitsAreNotTyped)
{
    // A keypad digit carries KeypadModifier and is not collected.
    QTest::keyClick(Button(201), Qt::Key_5, Qt::KeypadModifier);
    EXPECT_TRUE(m_form.TypedDigits().isEmpty());
}

} // namespace
