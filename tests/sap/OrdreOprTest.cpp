// The manual order through its window, on both engines.

#include "DBUtil.h"
#include "FakeClock.h"
#include "OrdreOpr.h"
#include "SapCellFixture.h"
#include "ScriptedOperator.h"
#include "TestDatabase.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace zelt::test {
namespace {

// Each test starts from pallet 3, which sits in buffer 2 with fixture 7, barcode 555 and document
// DOC-9. It also gets a three-block part program on disk, so a manual order has one pallet and one
// readable file to work with.
class OrdreOprTest : public CellDatabaseTest
{
protected:
    void SetUp() override
    {
        CellDatabaseTest::SetUp();
        // If the base fixture failed fatally, the database may not be usable, so no rows are
        // inserted.
        if (HasFatalFailure())
            return;
        Run(QStringLiteral("Insert Into Palett (Palett, BufferNaa, BufferTil, Fikstur, Status, Strekkode, DokumentNr) "
                           "Values (3, 2, 2, 7, 0, 555, 'DOC-9')"));
        m_program = Folder() + QStringLiteral("/programs/123456_0010.MPF");
        WriteFile(m_program, "%_N_123456_0010_MPF\nN10 T3 D1\nN20 M6\nN30 M30");
        // This query selects only pallets that sit in a buffer (BufferNaa > 0), ordered by number.
        // RegisterManualOrder receives it by reference.
        m_pallets = std::make_unique<Query>(Db().InternBase,
                                            QStringLiteral("Select * From Palett Where BufferNaa > 0 Order By Palett"));
        m_form = std::make_unique<TOrdreOprForm>();
    }

    void TearDown() override
    {
        // The form and the query are released before the base TearDown, so neither outlives the
        // database connection the query was opened on.
        m_form.reset();
        m_pallets.reset();
        CellDatabaseTest::TearDown();
    }

    template <class Widget>
    Widget *Control(const char *name)
    {
        // A missing widget records a non-fatal failure that names it, and the function then
        // returns nullptr.
        auto *widget = m_form->findChild<Widget *>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }

    void Open(const QString &file)
    {
        // The queued text is the operator's answer to the file dialog that RegisterManualOrder
        // shows, so it must be queued before the call.
        m_operator.QueueText(file);
        m_form->RegisterManualOrder(*m_pallets, 7, 3);
    }

    void Fill(const QStringList &values)
    {
        const char *names[] = {"OrderNo", "OpNo", "SerialNo", "MaterialID", "BatchNo"};
        // values.value(i) gives an empty string for a missing entry, so a shorter list clears the
        // remaining fields.
        for (int i = 0; i < 5; ++i)
            Control<QLineEdit>(names[i])->setText(values.value(i));
    }

    QStringList Rows(const QString &sql) { return RowTexts(Db(), sql); }

    // The clock is fixed, so stored timestamps can be compared exactly against m_clock.Now().
    FakeClock m_clock{QDateTime(QDate(2026, 3, 2), QTime(10, 0))};
    ScriptedOperator m_operator;
    QString m_program;
    std::unique_ptr<Query> m_pallets;
    std::unique_ptr<TOrdreOprForm> m_form;
};

TEST_P(OrdreOprTest, OrderTypedByHandGoesOntoThePallet)
{
    m_form->SetFileFolder(Folder() + QStringLiteral("/programs"));
    Open(m_program);
    ASSERT_EQ(m_operator.Count(), 1);
    EXPECT_EQ(m_operator.Last().kind, PromptKind::OpenFile);
    EXPECT_EQ(m_operator.Last().defaultText, Folder() + QStringLiteral("/programs"));
    ASSERT_TRUE(m_form->isVisible());
    EXPECT_EQ(Control<QLabel>("ValgtFil")->text(), QStringLiteral("123456_0010.MPF"));

    // The padding around " 1000009 " and "A123456B " is expected to be trimmed. The stored row
    // keeps the file name without ".MPF", stores the file text with CRLF line endings, sets Status
    // 1, resets the barcode 555 to 0 and empties DokumentNr.
    Fill({QStringLiteral(" 1000009 "), QStringLiteral("0010"), QStringLiteral("SN9"), QStringLiteral("A123456B "),
          QStringLiteral("B1")});
    QTest::mouseClick(Control<QPushButton>("OK"), Qt::LeftButton);
    EXPECT_FALSE(m_form->isVisible());
    EXPECT_EQ(Rows(QStringLiteral("Select FilNavn, Fil, Status, Strekkode, Ordre, Operasjon, SerieNr, Material, Batch, "
                                  "MaskNo, DokumentNr, Prioritet, Stopp, Fikstur From Palett Where Palett = 3")),
              QStringList{"123456_0010|%_N_123456_0010_MPF\r\nN10 T3 D1\r\nN20 M6\r\nN30 M30\r\n|1|0|1000009|0010|SN9|"
                          "A123456B|B1|7||1|0|7"});
    Query times(Db().InternBase, QStringLiteral("Select SenesteStart, Innlagt, Maskineringstid From Palett Where Palett = 3"));
    ASSERT_TRUE(times.Open());
    // SenesteStart is expected 8640 seconds after the fixed clock, and Innlagt exactly at it.
    EXPECT_EQ(times.FieldDateTime(QStringLiteral("SenesteStart")), m_clock.Now().addSecs(8640));
    EXPECT_EQ(times.FieldDateTime(QStringLiteral("Innlagt")), m_clock.Now());
    EXPECT_DOUBLE_EQ(times.FieldDouble(QStringLiteral("Maskineringstid")), 0.1);
    // The single "T3 D1" block in the program yields one tool row: machine 7, tool 3, one change.
    EXPECT_EQ(Rows(QStringLiteral("Select Side, Nummer, MaskNo, TNo, Vekslinger From PalettTools Where Palett = 3")),
              QStringList{"1|0|7|3|1"});
    // The count is still 1, so the file prompt was the only dialog and no message was shown.
    EXPECT_EQ(m_operator.Count(), 1);
}

TEST_P(OrdreOprTest, OkWaitsForEveryField)
{
    Open(m_program);
    auto *ok = Control<QPushButton>("OK");
    EXPECT_FALSE(ok->isEnabled());
    // A field holding only spaces counts as empty, just like a blank one.
    const struct { const char *name; QStringList values; bool enabled; } cases[] = {
        {"all filled", {"1", "2", "3", "4", "5"}, true},
        {"one empty", {"1", "2", "", "4", "5"}, false},
        {"blanks only", {"1", "2", "3", "4", "   "}, false},
        {"the first empty", {"", "2", "3", "4", "5"}, false},
    };
    for (const auto &c : cases) {
        Fill(c.values);
        EXPECT_EQ(ok->isEnabled(), c.enabled) << c.name;
    }
    // The last case left OK disabled, so the click does nothing and the pallet's Status stays 0.
    QTest::mouseClick(ok, Qt::LeftButton);
    EXPECT_EQ(Db().SelectInt(QStringLiteral("Select Status From Palett Where Palett = 3")), 0);

    // A second order starts empty.
    m_form->hide();
    Open(m_program);
    EXPECT_EQ(Control<QLineEdit>("OrderNo")->text(), QString());
    EXPECT_FALSE(ok->isEnabled());
}

TEST_P(OrdreOprTest, CancelledFileChoiceShowsNothing)
{
    // Cancelling the file dialog ends the order before the window is shown.
    m_operator.QueueButton(IdCancel);
    m_form->RegisterManualOrder(*m_pallets, 7, 3);
    EXPECT_FALSE(m_form->isVisible());
}

TEST_P(OrdreOprTest, UnreadableFileChangesNothing)
{
    // The path names a file that does not exist. The window still opens, and the failure only
    // shows once OK is pressed.
    Open(Folder() + QStringLiteral("/programs/borte.MPF"));
    Fill({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4"), QStringLiteral("5")});
    QTest::mouseClick(Control<QPushButton>("OK"), Qt::LeftButton);
    EXPECT_TRUE(m_operator.WasShown(QStringLiteral("Manuell ordre"),
                                    QStringLiteral("Kan ikke lese filen ") + Folder() + QStringLiteral("/programs/borte.MPF")));
    // The pallet row is left as it was: Status 0, barcode 555, no order.
    EXPECT_EQ(Rows(QStringLiteral("Select Status, Strekkode, Ordre From Palett Where Palett = 3")), QStringList{"0|555|"});
    EXPECT_EQ(Db().SelectInt(QStringLiteral("Select Count(*) From PalettTools")), 0);
}

// Runs every test once per database engine.
ZELT_INSTANTIATE_ENGINES(OrdreOprTest);

} // namespace
} // namespace zelt::test
