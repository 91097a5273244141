/*
 * Exercises the table browser (TTabellForm) and the SQL runner (TSQLForm) against the fixture's
 * cell database: listing and sorting tables, editing and deleting rows by the row identity each
 * case gets, exporting and importing tab-separated files, and running scripts. Each test points a
 * form at the InternBase connection, drives it through its click handlers, then checks the tables
 * with direct queries and checks the prompts recorded by the scripted operator. Answers to those
 * prompts are queued before the click that asks. One plain test checks the script splitter alone
 * and another checks the runner window's layout.
 */
#include "AskDlg.h"
#include "DBUtil.h"
#include "Database.h"
#include "RowSet.h"
#include "SQLUnit.h"
#include "ScriptedOperator.h"
#include "SqlScript.h"
#include "TabText.h"
#include "Tabeller.h"
#include "TestDatabase.h"

#include <QComboBox>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableView>

#include <gtest/gtest.h>

namespace zelt {
namespace {

// An unreadable file yields the marker "<missing>" instead of an empty array, so a missing file
// can't pass a comparison with an expected empty file such as tom.txt.
QByteArray FileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// ASSERT_TRUE in a void helper returns only from this helper, so the calling test keeps running
// and fails at its own later checks.
void WriteBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// The table browser and the SQL runner on a cell database of each engine.
class TableBrowserTest : public test::CellDatabaseTest
{
protected:
    void SetUp() override
    {
        test::CellDatabaseTest::SetUp();
        if (HasFatalFailure())
            return;
        // The messages go in as b, a, c, out of alphabetical order, so a sort by Melding visibly
        // reorders them; all three share MaskNo 1 and Feil 0.
        for (const char *message : {"b", "a", "c"})
            Run(QStringLiteral("Insert Into DriftsMelding (MaskNo, Feil, Melding) Values (1, 0, '%1')").arg(message));
    }

    Connection &Conn() { return Db().InternBase; }
    int Count(const QString &sql) { return Db().SelectInt(sql); }

    // Opens the browser on a table as the main window does.
    void ShowBrowser(TTabellForm &form, const QString &table)
    {
        form.SetConnection(&Conn());
        form.SetStartTable(table);
        form.show();
    }

    // Every file a test writes or reads lies in the fixture's Folder.
    QString Path(const char *name) const { return Folder() + '/' + QLatin1String(name); }

    // Records every prompt the forms show and answers it from the queued texts and buttons; Count,
    // Shown and Last read that record.
    test::ScriptedOperator m_operator;
};

TEST_P(TableBrowserTest, ListsTablesSortedWithoutSystemTablesAndStandsOnTheLastRow)
{
    // The aaa_ prefix makes this table sort first, ahead of DriftsMelding, when case is ignored.
    Run(QStringLiteral("Create Table aaa_Forst (Id Integer)"));
    TTabellForm form;
    ShowBrowser(form, QStringLiteral("DriftsMelding"));
    QStringList items;
    for (int i = 0; i < form.TabellBox()->count(); ++i)
        items << form.TabellBox()->itemText(i);
    QStringList sorted = items;
    std::sort(sorted.begin(), sorted.end(), [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    EXPECT_EQ(items, sorted);
    EXPECT_EQ(items.first().toLower(), "aaa_forst");
    for (const QString &item : items)
        EXPECT_FALSE(item.startsWith("sqlite_") || item.startsWith("pg_")) << item.toStdString();
    EXPECT_EQ(form.TabellBox()->currentText().toLower(), "driftsmelding");
    EXPECT_EQ(form.Rows().RowCount(), 3);
    // With three rows, the browser is expected to rest on the last one, index 2.
    EXPECT_EQ(form.DBGrid1()->currentIndex().row(), 2);
    // The table name is quoted in the query, and the query orders by the first two columns.
    EXPECT_TRUE(form.Rows().Sql().startsWith("Select * From \"")) << form.Rows().Sql().toStdString();
    EXPECT_TRUE(form.Rows().Sql().endsWith("\" Order By 1, 2"));
    // Opening the browser must show no prompt.
    EXPECT_EQ(m_operator.Count(), 0);
}

TEST_P(TableBrowserTest, TitleClickOrdersByThatColumn)
{
    TTabellForm form;
    ShowBrowser(form, QStringLiteral("DriftsMelding"));
    // QStringList::indexOf with a regular expression needs the whole name to match, so only a
    // column named melding in some case is found.
    const int melding = int(form.Rows().FieldNames().indexOf(QRegularExpression("melding", QRegularExpression::CaseInsensitiveOption)));
    ASSERT_GE(melding, 0);
    // The rows are re-read in order of Melding, a, b, c, and the cursor stays on the last row, as
    // it does after opening.
    form.DBGrid1TitleClick(melding);
    EXPECT_EQ(form.Rows().Text(0, melding), "a");
    EXPECT_EQ(form.Rows().Text(2, melding), "c");
    EXPECT_EQ(form.DBGrid1()->currentIndex().row(), 2);
}

TEST_P(TableBrowserTest, OneColumnTablesAndNamesThatNeedQuotingOpen)
{
    // The name holds a space, so it opens only when quoted, and the table has a single column, so
    // "Order By 1, 2" would name a column that doesn't exist.
    Run(QStringLiteral("Create Table \"En kolonne\" (Verdi Integer)"));
    Run(QStringLiteral("Insert Into \"En kolonne\" (Verdi) Values (2)"));
    Run(QStringLiteral("Insert Into \"En kolonne\" (Verdi) Values (1)"));
    TTabellForm form;
    ShowBrowser(form, QStringLiteral("En kolonne"));
    EXPECT_EQ(form.TabellBox()->currentText(), "En kolonne");
    ASSERT_EQ(form.Rows().RowCount(), 2) << form.Rows().LastError().toStdString();
    // The value 2 went in first, so finding 1 in row 0 shows that the rows are ordered by the
    // single column.
    EXPECT_EQ(form.Rows().Text(0, 0), "1");
    EXPECT_EQ(m_operator.Count(), 0) << m_operator.Last().text.toStdString();
    // An edit finds its row although the table has neither key nor a plain name.
    ASSERT_TRUE(form.Rows().UpdateRow(0, {{0, QStringLiteral("5")}})) << form.Rows().LastError().toStdString();
    // Row 0 held 1 and becomes 5, and the other row keeps 2, so the sum is 5 + 2 = 7.
    EXPECT_EQ(Count("Select Sum(Verdi) From \"En kolonne\""), 7);
}

TEST_P(TableBrowserTest, EditsAndDeletesTouchExactlyTheRowShown)
{
    // This fourth row matches the seeded 'a' row in every column set here, so after a sort by
    // Melding, rows 0 and 1 look the same.
    Run(QStringLiteral("Insert Into DriftsMelding (MaskNo, Feil, Melding) Values (1, 0, 'a')"));
    TTabellForm form;
    ShowBrowser(form, QStringLiteral("DriftsMelding"));
    RowSetModel &rows = form.Rows();
    // Melding sits at index 3 of the browser's columns for this table.
    const int melding = 3;
    form.DBGrid1TitleClick(melding);
    EXPECT_EQ(rows.Key(), RowKey::EngineRowId);
    // Rows 0 and 1 are alike ("a"); the engine's row identity tells them apart.
    ASSERT_EQ(rows.Text(0, melding), "a");
    ASSERT_EQ(rows.Text(1, melding), "a");
    ASSERT_TRUE(rows.setData(rows.index(1, melding), QStringLiteral("endret")));
    // Only row 1 changed: one 'a' remains and one 'endret' appears.
    EXPECT_EQ(Count("Select Count(*) From DriftsMelding Where Melding = 'a'"), 1);
    EXPECT_EQ(Count("Select Count(*) From DriftsMelding Where Melding = 'endret'"), 1);
    // A second edit of the same row finds it again (PostgreSQL gave it a new ctid).
    ASSERT_TRUE(rows.setData(rows.index(1, melding), QStringLiteral("igjen")));
    EXPECT_EQ(Count("Select Count(*) From DriftsMelding Where Melding = 'igjen'"), 1);
    // Row 0 is the remaining 'a', so 3 of the 4 rows remain and none says 'a'.
    ASSERT_TRUE(rows.DeleteRow(0));
    EXPECT_EQ(Count("Select Count(*) From DriftsMelding"), 3);
    EXPECT_EQ(Count("Select Count(*) From DriftsMelding Where Melding = 'a'"), 0);
}

TEST_P(TableBrowserTest, RowsThatCannotBeToldApartAreNotWritten)
{
    Run(QStringLiteral("Insert Into DriftsMelding (MaskNo, Feil, Melding) Values (1, 0, 'a')"));
    TSQLForm form;
    form.SetConnection(&Conn());
    // Ordered by Melding, the rows read are a, a, b, c, so row 3 is the only 'c'.
    form.SQL()->setPlainText(QStringLiteral("Select MaskNo, Feil, Melding From DriftsMelding Order By Melding"));
    form.OpenBtnClick();
    RowSetModel &rows = form.Rows();
    ASSERT_EQ(rows.RowCount(), 4);
    // A free query's rows are matched by the values they were read with.
    EXPECT_EQ(rows.Key(), RowKey::ValuesRead);
    EXPECT_FALSE(rows.setData(rows.index(0, 2), QStringLiteral("x")));
    // The refusal goes to the operator, and its text carries the number of rows that match, 2
    // here.
    EXPECT_TRUE(m_operator.Last().text.contains("2 rader")) << m_operator.Last().text.toStdString();
    EXPECT_FALSE(rows.DeleteRow(1));
    EXPECT_EQ(Count("Select Count(*) From DriftsMelding Where Melding = 'a'"), 2);
    // After a refused write, the model still shows the value that was read.
    EXPECT_EQ(rows.Text(0, 2), "a");
    // A row that is unique is written.
    EXPECT_TRUE(rows.setData(rows.index(3, 2), QStringLiteral("z")));
    EXPECT_EQ(Count("Select Count(*) From DriftsMelding Where Melding = 'z'"), 1);
    // A row changed meanwhile by someone else is not found any more: nothing is written.
    Run(QStringLiteral("Update DriftsMelding Set Melding = 'y' Where Melding = 'z'"));
    // UpdateRow matches on the values the model holds for row 3, which now exist nowhere in the
    // table.
    EXPECT_FALSE(rows.UpdateRow(3, {{2, QStringLiteral("w")}}));
    EXPECT_TRUE(rows.LastError().contains("finnes ikke")) << rows.LastError().toStdString();
    EXPECT_EQ(Count("Select Count(*) From DriftsMelding Where Melding = 'w'"), 0);
}

TEST_P(TableBrowserTest, PrimaryKeyFindsTheRowAndANewRowIsPosted)
{
    // Antall has a default, so a new row that leaves it empty shows whether the insert names only
    // the columns typed.
    Run(QStringLiteral("Create Table Nokkel (Id Integer Primary Key, Navn Varchar(20), Antall Integer Default 7)"));
    Run(QStringLiteral("Insert Into Nokkel (Id, Navn) Values (1, 'x')"));
    Run(QStringLiteral("Insert Into Nokkel (Id, Navn) Values (2, 'x')"));
    TTabellForm form;
    ShowBrowser(form, QStringLiteral("Nokkel"));
    RowSetModel &rows = form.Rows();
    EXPECT_EQ(rows.Key(), RowKey::PrimaryKey);
    // Both rows hold 'x', but the key Id = 1 picks out one of them.
    ASSERT_TRUE(rows.setData(rows.index(0, 1), QStringLiteral("y")));
    EXPECT_EQ(Db().SelectText("Select Navn From Nokkel Where Id = 1"), "y");
    EXPECT_EQ(Db().SelectText("Select Navn From Nokkel Where Id = 2"), "x");
    // The pending new row comes after the two rows read, at index 2.
    rows.BeginNewRow();
    rows.setData(rows.index(2, 0), QStringLiteral("3"));
    rows.setData(rows.index(2, 1), QStringLiteral("ny"));
    ASSERT_TRUE(rows.PostNewRow()) << rows.LastError().toStdString();
    // Antall was never set, and the test expects the engine's default of 7.
    EXPECT_EQ(Count("Select Antall From Nokkel Where Id = 3"), 7);
    // A duplicate key is the engine's refusal; the typed row stays for a correction.
    rows.BeginNewRow();
    rows.setData(rows.index(3, 0), QStringLiteral("3"));
    EXPECT_FALSE(rows.PostNewRow());
    // The failed post keeps the typed row pending, so the count stays at 3.
    EXPECT_TRUE(rows.HasNewRow());
    EXPECT_EQ(Count("Select Count(*) From Nokkel"), 3);
}

TEST_P(TableBrowserTest, SqlPromptReplacesTheQuery)
{
    TTabellForm form;
    TAskForm ask;
    // The browser asks through this form, and the test expects the scripted operator to record its
    // prompt.
    form.SetAskForm(&ask);
    ShowBrowser(form, QStringLiteral("DriftsMelding"));
    const QString before = form.Rows().Sql();
    m_operator.QueueText(QStringLiteral("Select Melding From DriftsMelding Where Melding <> 'b'"));
    form.SQLBtnClick();
    ASSERT_GE(m_operator.Count(), 1);
    EXPECT_EQ(m_operator.Shown()[0].caption, "SQL");
    EXPECT_EQ(m_operator.Shown()[0].text, "Oppgi ny SQL:");
    // The prompt offers the current query as the default text.
    EXPECT_EQ(m_operator.Shown()[0].defaultText, before);
    // The seeded a, b, c without 'b' leave 2 rows of the one selected column, and the cursor goes
    // to the last row, index 1.
    EXPECT_EQ(form.Rows().RowCount(), 2);
    EXPECT_EQ(form.Rows().ColumnCount(), 1);
    EXPECT_EQ(form.DBGrid1()->currentIndex().row(), 1);
}

TEST_P(TableBrowserTest, ExportWritesTabSeparatedRowsAndNamesRowsThatBreakTheFormat)
{
    // Binding the value lets the tab reach the table as a character, with no quoting in the SQL
    // text.
    QSqlQuery insert(Conn().Handle());
    ASSERT_TRUE(insert.prepare(QStringLiteral("Insert Into DriftsMelding (MaskNo, Feil, Melding) Values (2, 1, ?)")));
    insert.addBindValue(QStringLiteral("med\ttab"));
    ASSERT_TRUE(insert.exec());
    TSQLForm form;
    form.SetConnection(&Conn());
    // MaskNo 2 puts the row with the tab last, as row 4 of the export.
    form.SQL()->setPlainText(QStringLiteral("Select MaskNo, Feil, Melding From DriftsMelding Order By MaskNo, Melding"));
    form.OpenBtnClick();
    const QString path = Path("rader");
    m_operator.QueueText(path);
    form.LagreGridSomClick();
    // The name was typed without an extension, so .Txt is added; each row ends in CRLF, and the
    // tab inside the value is written as it is, which gives that line a fourth field.
    EXPECT_EQ(FileBytes(path + ".Txt"), QByteArray("1\t0\ta\r\n1\t0\tb\r\n1\t0\tc\r\n2\t1\tmed\ttab\r\n"));
    // The two prompts are the file name and the warning.
    ASSERT_EQ(m_operator.Count(), 2);
    EXPECT_EQ(m_operator.Last().caption, "Lagre som");
    EXPECT_TRUE(m_operator.Last().text.startsWith("Rad 4 har verdier med tabulator")) << m_operator.Last().text.toStdString();

    // An empty result gives an empty file, and no warning.
    form.SQL()->setPlainText(QStringLiteral("Select * From DriftsMelding Where MaskNo = 99"));
    form.OpenBtnClick();
    // A name typed with an extension is kept as it is.
    m_operator.QueueText(Path("tom.txt"));
    form.LagreGridSomClick();
    EXPECT_TRUE(QFile::exists(Path("tom.txt")));
    EXPECT_EQ(FileBytes(Path("tom.txt")), QByteArray());
    // Only the file prompt was added, 2 + 1 = 3, so an empty result gives no warning.
    EXPECT_EQ(m_operator.Count(), 3);
}

TEST_P(TableBrowserTest, ImportFillsTheGivenColumnsAndAsksPerFailingLine)
{
    Run(QStringLiteral("Create Table Import3 (Nr Integer Primary Key, Midt Varchar(10) Default 'std', Siste Varchar(10))"));
    TTabellForm form;
    ShowBrowser(form, QStringLiteral("Import3"));
    WriteBytes(Path("inn.txt"), "5\t\tx\r\n\r\n5\tdup\r\n6\tseks\tz\tekstra\r\n");
    m_operator.QueueText(Path("inn.txt"));
    m_operator.QueueButton(IdYes);
    form.ImporterfilClick();
    // The two prompts are the file name and the one failing line; the blank line and the extra
    // field raise none.
    ASSERT_EQ(m_operator.Count(), 2);
    EXPECT_EQ(m_operator.Last().caption, "Feil med linje 3, felt 3");
    EXPECT_EQ(m_operator.Last().text, "Fortsette import ?");
    // The empty field took the column default 'std', so an empty field isn't written.
    EXPECT_EQ(Db().SelectText("Select Midt From Import3 Where Nr = 5"), "std");
    EXPECT_EQ(Db().SelectText("Select Siste From Import3 Where Nr = 5"), "x");
    EXPECT_EQ(Db().SelectText("Select Siste From Import3 Where Nr = 6"), "z");
    EXPECT_EQ(form.Rows().RowCount(), 2);
    // After an import, the cursor is expected on the first row.
    EXPECT_EQ(form.DBGrid1()->currentIndex().row(), 0);

    // "No" stops the import: the lines before stay, the error is reported.
    WriteBytes(Path("inn2.txt"), "7\ta\r\n7\tb\r\n8\tc\r\n");
    // Clearing the record restarts the Shown indexes at 0 for the second import.
    m_operator.Clear();
    m_operator.QueueText(Path("inn2.txt"));
    m_operator.QueueButton(IdNo);
    form.ImporterfilClick();
    // The three prompts are the file name, the failing line and a closing report.
    ASSERT_EQ(m_operator.Count(), 3);
    EXPECT_EQ(m_operator.Shown()[1].caption, "Feil med linje 2, felt 3");
    EXPECT_EQ(m_operator.Last().style & MbIconMask, MbIconError);
    EXPECT_EQ(Count("Select Count(*) From Import3 Where Nr = 7"), 1);
    EXPECT_EQ(Count("Select Count(*) From Import3 Where Nr = 8"), 0);
}

TEST(SqlScriptSplit, StatementsCommentsAndTheTextAfterTheLastSemicolon)
{
    struct Case
    {
        const char *script;
        QStringList statements;
        QString leftover;
    };
    const std::vector<Case> cases = {
        {"Insert Into T Values (1);\r\nInsert Into T\r\n Values (2);\r\n", {"Insert Into T Values (1)", "Insert Into T\n Values (2)"}, ""},
        {"-- kommentar\n\nA;\nB", {"A"}, "B"},
        {"  -- innrykket\nA;", {"  -- innrykket\nA"}, ""},
        {"A; \nB;\t\n", {"A", "B"}, ""},
        {"", {}, ""},
    };
    for (const Case &c : cases) {
        const SqlScript script = SplitRunnerScript(QString::fromLatin1(c.script));
        EXPECT_EQ(script.statements, c.statements) << c.script;
        EXPECT_EQ(script.leftover, c.leftover) << c.script;
    }
}

TEST_P(TableBrowserTest, ScriptRunsEveryStatementAsksOnErrorsAndReportsTheRest)
{
    // The script holds a comment line, two inserts that work, one insert into a table that doesn't
    // exist, and a final Delete with no semicolon.
    WriteBytes(Path("skript.SQL"), "-- to setninger og en feil\r\nInsert Into DriftsMelding (MaskNo) Values (7);\r\n"
                                   "Insert Into Finnes_Ikke Values (1);\r\nInsert Into DriftsMelding (MaskNo)\r\n Values (8);\r\n"
                                   "Delete From DriftsMelding\r\n");
    TSQLForm form;
    form.SetConnection(&Conn());
    m_operator.QueueText(Path("skript.SQL"));
    // The Yes answer lets the script continue past the failing insert.
    m_operator.QueueButton(IdYes);
    form.ImporterClick();
    ASSERT_EQ(m_operator.Count(), 3);
    EXPECT_EQ(m_operator.Shown()[1].caption, "Feil med kjøring av sql");
    EXPECT_TRUE(m_operator.Shown()[1].text.contains("finnes_ikke", Qt::CaseInsensitive));
    EXPECT_TRUE(m_operator.Shown()[1].text.endsWith("\n\nFortsette?"));
    EXPECT_EQ(m_operator.Last().caption, "Importer");
    // The Delete had no semicolon, so it was left over, never run, and shown in the closing
    // report.
    EXPECT_TRUE(m_operator.Last().text.endsWith("Delete From DriftsMelding"));
    // The seeded 3 rows plus MaskNo 7 and MaskNo 8 give 5.
    EXPECT_EQ(Count("Select Count(*) From DriftsMelding"), 5);
}

TEST_P(TableBrowserTest, RunnerRefusesNothingAndReportsTheEngineErrorVerbatim)
{
    TSQLForm form;
    form.SetConnection(&Conn());
    form.SQL()->setPlainText(QStringLiteral("Delete From DriftsMelding Where Melding = 'a'"));
    // The Delete runs with no confirmation and no prompt, and it leaves 3 - 1 = 2 rows.
    form.ExecBtnClick();
    EXPECT_EQ(m_operator.Count(), 0);
    EXPECT_EQ(Count("Select Count(*) From DriftsMelding"), 2);

    form.SQL()->setPlainText(QStringLiteral("Selec Feil"));
    form.OpenBtnClick();
    ASSERT_EQ(m_operator.Count(), 1);
    // Running the same bad text directly yields the engine's own message, which the form's prompt
    // must contain.
    QSqlQuery direct(Conn().Handle());
    ASSERT_FALSE(direct.exec(QStringLiteral("Selec Feil")));
    EXPECT_TRUE(m_operator.Last().text.contains(direct.lastError().databaseText()))
        << m_operator.Last().text.toStdString();
    EXPECT_EQ(m_operator.Last().style & MbIconMask, MbIconError);
}

TEST_P(TableBrowserTest, SqlTextIsLoadedAndSavedAsSqlFiles)
{
    TSQLForm form;
    form.SetConnection(&Conn());
    form.SQL()->setPlainText(QStringLiteral("Select *\nFrom DriftsMelding"));
    m_operator.QueueText(Path("lagret"));
    form.LagreClick();
    EXPECT_EQ(m_operator.Last().kind, PromptKind::SaveFile);
    // The name had no extension, so .SQL is added, and the editor's LF line breaks are written as
    // CRLF.
    EXPECT_EQ(FileBytes(Path("lagret.SQL")), QByteArray("Select *\r\nFrom DriftsMelding"));
    form.SQL()->clear();
    m_operator.QueueText(Path("lagret.SQL"));
    form.AapneClick();
    // Loading turns the CRLF line breaks back into LF.
    EXPECT_EQ(form.SQL()->toPlainText(), "Select *\nFrom DriftsMelding");
    form.OpenBtnClick();
    EXPECT_EQ(form.Rows().RowCount(), 3);
    form.CloseBtnClick();
    // After closing, the rows are no longer open.
    EXPECT_FALSE(form.Rows().IsOpen());
}

TEST(SqlRunnerWindow, AvsluttKeepsItsPlaceAtTheRightOfTheBottomPanel)
{
    TSQLForm form;
    form.resize(900, 500);
    form.show();
    // The button stands 1.2 of its own width from the right edge of the panel; for example, a
    // panel 880 wide and a button 75 wide give 880 - 90 = 790.
    const int expected = form.BottomPanel()->width() - int(std::lround(1.2 * form.Avslutt()->width()));
    EXPECT_EQ(form.Avslutt()->x(), expected);
    EXPECT_EQ(form.SQL()->font().pixelSize(), 13);
    EXPECT_EQ(form.windowTitle(), "Kjøring av SQL'er");
}

// Runs every TEST_P above once for each engine parameter that the macro supplies.
ZELT_INSTANTIATE_ENGINES(TableBrowserTest);

} // namespace
} // namespace zelt
