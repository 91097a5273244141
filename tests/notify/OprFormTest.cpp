/*
 * Tests the operators form against a cell test database seeded with two operators. The tests cover
 * the grid's rows, their order and the column widths, and the navigator buttons that insert, edit
 * and delete rows in the Operators table. They also cover the mail form choosing an alarm
 * recipient through the operators form. The ScriptedOperator member answers the delete
 * confirmation. The OprBtn click does not return until the operators form closes, so the mail
 * tests drive that form from a zero-delay timer that fires inside the wait.
 */
#include "MailUnit.h"
#include "OprData.h"

#include "DBUtil.h"
#include "ScriptedOperator.h"
#include "TestDatabase.h"
#include "Util.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>

namespace zelt::test {
namespace {

class OprFormTest : public CellDatabaseTest
{
protected:
    void SetUp() override
    {
        CellDatabaseTest::SetUp();
        Run("Insert Into Operators (Navn, Mobil, EMail) Values ('Kari', '4791111111', 'kari@example.test')");
        Run("Insert Into Operators (Navn, Mobil, EMail) Values ('Arne', '4792222222', 'arne@example.test')");
    }

    // Reads Navn straight from the database, sorted by name, so the navigator test checks what was
    // written rather than what the grid shows.
    QStringList Names()
    {
        QStringList names;
        auto query = NewQuery(Db().InternBase, "Select Navn From Operators Order By Navn");
        EXPECT_TRUE(query->Open());
        for (; !query->Eof(); query->Next())
            names << query->FieldText("Navn");
        return names;
    }

    ScriptedOperator m_operator;
};

TEST_P(OprFormTest, GridListsOperatorsInOrderOfTheFirstColumn)
{
    TOprForm form;
    form.FormShow();
    auto *grid = form.findChild<QTableWidget *>("Grid");
    // Both seeded rows are listed, and Arne sorts before Kari although he was inserted second. So
    // row 0 is Arne, and row 1, column 2 holds Kari's address.
    ASSERT_EQ(grid->rowCount(), 2);
    EXPECT_EQ(grid->item(0, 0)->text(), "Arne");
    EXPECT_EQ(grid->item(1, 2)->text(), "kari@example.test");
    EXPECT_EQ(grid->columnWidth(0), 200);
    EXPECT_EQ(grid->columnWidth(2), 320);
}

TEST_P(OprFormTest, NavigatorAddsChangesAndDeletes)
{
    TOprForm form;
    form.FormShow();
    auto *grid = form.findChild<QTableWidget *>("Grid");
    form.findChild<QPushButton *>("Insert")->click();
    ASSERT_EQ(grid->rowCount(), 3);
    // Setting the cell text is enough to write the row: the next Names() call already sees Per
    // without any post button.
    grid->item(2, 0)->setText("Per");
    grid->item(2, 1)->setText("4793333333");
    EXPECT_EQ(Names(), (QStringList{"Arne", "Kari", "Per"}));
    EXPECT_EQ(Db().SelectText("Select Mobil From Operators Where Navn = 'Per'"), "4793333333");

    grid->item(0, 0)->setText("Arne B");
    EXPECT_EQ(Names(), (QStringList{"Arne B", "Kari", "Per"}));

    // After the rename, Arne B still sorts first, so First followed by Next puts the cursor on
    // Kari.
    form.findChild<QPushButton *>("First")->click();
    form.findChild<QPushButton *>("Next")->click();
    // The queued Cancel answers the first delete's confirmation, so all three rows remain. The
    // second Delete is not cancelled and removes Kari.
    m_operator.QueueButton(IdCancel);
    form.findChild<QPushButton *>("Delete")->click();
    EXPECT_EQ(Names().size(), 3);
    form.findChild<QPushButton *>("Delete")->click();
    EXPECT_EQ(Names(), (QStringList{"Arne B", "Per"}));
    EXPECT_EQ(grid->rowCount(), 2);
}

TEST_P(OprFormTest, ChosenOperatorBecomesTheAlarmRecipient)
{
    TMailForm mail;
    TOprForm operators;
    mail.SetOprForm(&operators);
    QTimer::singleShot(0, [&] {
        auto *form = mail.OprForm();
        ASSERT_NE(form, nullptr);
        // Row 1 is Kari after sorting. Her address and mobile fill the recipient fields and are
        // stored under Program in the ini file.
        form->MoveTo(1);
        form->findChild<QPushButton *>("Velg")->click();
    });
    mail.findChild<QPushButton *>("OprBtn")->click();
    EXPECT_EQ(mail.findChild<QLineEdit *>("Til")->text(), "kari@example.test");
    EXPECT_EQ(mail.findChild<QLineEdit *>("TelefonNr")->text(), "4791111111");
    EXPECT_EQ(ReadIniString("Program", "Mottaker", ""), "kari@example.test");
    EXPECT_EQ(ReadIniString("Program", "TelefonNr", ""), "4791111111");
}

TEST_P(OprFormTest, VelgWithoutOperatorsKeepsTheRecipient)
{
    Run("Delete From Operators");
    TMailForm mail;
    TOprForm operators;
    mail.SetOprForm(&operators);
    const QString before = mail.findChild<QLineEdit *>("Til")->text();
    bool stillOpen = false;
    QTimer::singleShot(0, [&] {
        auto *form = mail.OprForm();
        ASSERT_NE(form, nullptr);
        // With no operators, Velg has nothing to choose and leaves the form open. Avbryt then
        // closes it so the OprBtn click can return.
        form->findChild<QPushButton *>("Velg")->click();
        stillOpen = form->isVisible();
        form->findChild<QPushButton *>("Avbryt")->click();
    });
    mail.findChild<QPushButton *>("OprBtn")->click();
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(mail.findChild<QLineEdit *>("Til")->text(), before);
    // Makes sure the unchanged-text check means something: an empty recipient would compare equal
    // whatever Velg did.
    EXPECT_FALSE(before.isEmpty());
}

ZELT_INSTANTIATE_ENGINES(OprFormTest);

} // namespace
} // namespace zelt::test
