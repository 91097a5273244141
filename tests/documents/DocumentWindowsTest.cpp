// The small windows of document retrieval, with real widgets, and a picture of each
// (written to ZELT_GRAB_DIR when it is set, for looking at them).

#include "Dialog.h"
#include "SapModul.h"
#include "SapTestSupport.h"
#include "ScriptedOperator.h"
#include "TabVis.h"
#include "UpeUnit.h"
#include "Util.h"
#include "VelgDoks.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace zelt::test {
namespace {

// Renders the window off screen with QWidget::grab, so a widget that cannot paint fails the test.
// The picture is saved as the given name plus ".png" only when ZELT_GRAB_DIR is set and not empty;
// otherwise nothing is written to disk.
void Grab(QWidget &window, const char *name)
{
    const QPixmap picture = window.grab();
    EXPECT_FALSE(picture.isNull());
    const QString folder = qEnvironmentVariable("ZELT_GRAB_DIR");
    if (!folder.isEmpty())
        picture.save(folder + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".png"));
}

class DocumentWindowsTest : public ::testing::Test
{
protected:
    // Each test gets its own settings file in a fresh temporary folder, holding only an empty
    // [Program] section with CRLF line ends, so values one test writes cannot reach another.
    // TearDown resets the path to an empty string.
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.isValid());
        WriteFile(m_folder.path() + QStringLiteral("/Brya.ini"), "[Program]\r\n");
        SetSettingsFilePath(m_folder.path() + QStringLiteral("/Brya.ini"));
    }
    void TearDown() override { SetSettingsFilePath(QString()); }

    // Lives as long as the fixture, so the settings file stays on disk until TearDown has reset
    // the settings path.
    QTemporaryDir m_folder;
};

TEST_F(DocumentWindowsTest, ThreeWayQuestionAnswersByItsButtons)
{
    TDialogForm dialog;
    const struct
    {
        const char *button;
        int answer;
    } cases[] = {{"YesBtn", IdYes}, {"NoBtn", IdNo}, {"CancelBtn", IdCancel}};
    // AskThreeWay blocks in its own loop until a button is pressed, so the click is queued with a
    // zero timer before the call. The lambda then runs inside that loop, and the returned value
    // must be the Id constant that belongs to the clicked button.
    for (const auto &c : cases) {
        QTimer::singleShot(0, &dialog, [&dialog, &c] { dialog.findChild<QPushButton *>(QLatin1String(c.button))->click(); });
        EXPECT_EQ(dialog.AskThreeWay(QStringLiteral("Overføre program"), QStringLiteral("Hvilken programtype skal overføres?"),
                                     QStringLiteral("Til godkj."), QStringLiteral("Utvikling"), QStringLiteral("Avbryt")),
                  c.answer)
            << c.button;
    }
    // These are read after the loop, so they reflect the texts and flags left by the last
    // AskThreeWay call on the reused dialog.
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Overføre program"));
    EXPECT_EQ(dialog.findChild<QPushButton *>(QStringLiteral("NoBtn"))->text(), QStringLiteral("Utvikling"));
    EXPECT_TRUE(dialog.windowFlags() & Qt::WindowStaysOnTopHint);
    Grab(dialog, "TDialogForm");

    // Closing the window is a cancel.
    QTimer::singleShot(0, &dialog, [&dialog] { dialog.reject(); });
    // reject() is how a closed window ends the dialog, and it must map to IdCancel rather than to
    // either of the other two answers.
    EXPECT_EQ(dialog.AskThreeWay(QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("1"), QStringLiteral("2"),
                                 QStringLiteral("3")),
              IdCancel);
}

TEST_F(DocumentWindowsTest, PageVisibilityIsStoredPerPage)
{
    QTabWidget pages;
    pages.setObjectName(QStringLiteral("HentPageControl"));
    for (const char *name : {"TabSapBar", "TabSapOrder", "TabSapDoc"}) {
        auto *page = new QWidget;
        page->setObjectName(QLatin1String(name));
        pages.addTab(page, QLatin1String(name).mid(3));
    }
    // With no entry for any page in the fresh settings file, the limit 2 leaves the first two
    // pages visible and hides the third.
    ApplyPageVisibility(pages, 2);
    EXPECT_TRUE(pages.isTabVisible(0));
    EXPECT_TRUE(pages.isTabVisible(1));
    EXPECT_FALSE(pages.isTabVisible(2));

    TTabVisibleForm form;
    // The form runs modally, so the list is edited from a queued lambda. There is one checkbox per
    // tab in tab order, and it is pressed OK that stores the result.
    QTimer::singleShot(0, &form, [&form] {
        QListWidget *list = form.findChild<QListWidget *>(QStringLiteral("Liste"));
        EXPECT_EQ(list->count(), 3);
        EXPECT_EQ(list->item(2)->checkState(), Qt::Unchecked);
        list->item(0)->setCheckState(Qt::Unchecked);
        list->item(2)->setCheckState(Qt::Checked);
        Grab(form, "TTabVisibleForm");
        form.findChild<QPushButton *>(QStringLiteral("OK"))->click();
    });
    form.EditPageVisibility(pages, 2);
    // Each default is the opposite of the value the test expects, so an assertion can pass only if
    // a value was really written under HentPageControl for that page's object name.
    EXPECT_FALSE(ReadIniBool(QStringLiteral("HentPageControl"), QStringLiteral("TabSapBar"), true));
    EXPECT_TRUE(ReadIniBool(QStringLiteral("HentPageControl"), QStringLiteral("TabSapDoc"), false));
    EXPECT_FALSE(pages.isTabVisible(0));
    EXPECT_TRUE(pages.isTabVisible(2));
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Velg hvilke fliker som skal brukes"));

    // "Avslutt" stores nothing.
    QTimer::singleShot(0, &form, [&form] {
        form.findChild<QListWidget *>(QStringLiteral("Liste"))->item(0)->setCheckState(Qt::Checked);
        form.findChild<QPushButton *>(QStringLiteral("Avslutt"))->click();
    });
    // Item 0 was ticked before "Avslutt" was clicked, yet the stored value for TabSapBar is still
    // false from the OK above.
    form.EditPageVisibility(pages, 2);
    EXPECT_FALSE(ReadIniBool(QStringLiteral("HentPageControl"), QStringLiteral("TabSapBar"), true));
}

TEST_F(DocumentWindowsTest, DropDownSetupRoundTripsThroughTheSetting)
{
    // Rows end with [CR] or [TAB] and fields are split by ';'. The fourth field "232501/7" fills
    // two grid columns, 3 and 4, as "232501" and "7".
    ASSERT_TRUE(WriteIniString(QStringLiteral("Program"), QStringLiteral("UPE"),
                               QStringLiteral("Del klar;P11;DNC;232501/7;P[CR]Direkte;P11;DNC;232501/7;[TAB]Dok;;PDF;;[CR]")));
    TUpeForm form;
    form.LoadChoices();
    QTableWidget *grid = form.findChild<QTableWidget *>(QStringLiteral("Grid"));
    ASSERT_NE(grid, nullptr);
    // The three stored rows are followed by four blank rows.
    EXPECT_EQ(grid->rowCount(), 3 + 4);
    EXPECT_EQ(grid->horizontalHeaderItem(0)->text(), QStringLiteral("Beskrivelse"));
    EXPECT_EQ(grid->item(0, 3)->text(), QStringLiteral("232501"));
    EXPECT_EQ(grid->item(0, 4)->text(), QStringLiteral("7"));
    EXPECT_EQ(grid->item(2, 2)->text(), QStringLiteral("PDF"));

    // Selecting a cell of the last row adds a row.
    grid->setCurrentCell(grid->rowCount() - 1, 0);
    EXPECT_EQ(grid->rowCount(), 3 + 5);

    // A separator typed into a cell does not reach it.
    form.show();
    grid->setItem(3, 0, new QTableWidgetItem);
    grid->setCurrentCell(3, 0);
    grid->editItem(grid->item(3, 0));
    QLineEdit *editor = grid->findChild<QLineEdit *>();
    ASSERT_NE(editor, nullptr);
    // ';' is the field separator of the stored string, so the editor drops it as it is typed and
    // "Ny; linje" arrives as "Ny linje".
    QTest::keyClicks(editor, QStringLiteral("Ny; linje"));
    EXPECT_EQ(editor->text(), QStringLiteral("Ny linje"));
    editor->setText(QStringLiteral("Ny linje"));
    // Moving the current cell commits the open editor into the item at row 3, column 0.
    grid->setCurrentCell(3, 1);
    grid->setItem(3, 2, new QTableWidgetItem(QStringLiteral("DNC")));
    Grab(form, "TUpeForm");

    // OK writes the grid back in the stored form. The [TAB] end of the second row survives, blank
    // rows are left out, and the new row's empty columns give "Ny linje;;DNC;;[CR]".
    form.findChild<QPushButton *>(QStringLiteral("OK"))->click();
    EXPECT_EQ(ReadIniString(QStringLiteral("Program"), QStringLiteral("UPE"), QString()),
              QStringLiteral("Del klar;P11;DNC;232501/7;P[CR]Direkte;P11;DNC;232501/7;[TAB]Dok;;PDF;;[CR]"
                             "Ny linje;;DNC;;[CR]"));
}

TEST_F(DocumentWindowsTest, DocumentChoiceWithoutDocumentsSaysSo)
{
    ScriptedOperator answers;
    TSAPDataModul sap;
    TVelgDokumenterForm form;
    FilRetur caller;
    // The list holds one document. Its second field is PRD rather than the TCM of the documents
    // offered below, so there is nothing to choose. The operator only sees the message, and OK
    // stays disabled.
    form.ViewDocuments(sap, QStringLiteral("D1;PRD;P11;03;Program;O;DNC;p.DNC"), QString(), {}, caller);
    ASSERT_EQ(answers.Count(), 1);
    EXPECT_TRUE(answers.WasShown(QStringLiteral("Dokumentasjon"), QStringLiteral("Ingen dokumenter ble funnet")));
    EXPECT_FALSE(form.findChild<QPushButton *>(QStringLiteral("OK"))->isEnabled());

    // Cancel fetches nothing; the list shows description and file name, the change
    // number in bold below it.
    answers.QueueButton(IdCancel);
    // Documents are split by '+' and fields by ';'. Each list item is built from the fifth field
    // and the eighth field joined by '/'. The third argument is shown after "Endringsnr. ".
    form.ViewDocuments(sap,
                       QStringLiteral("D1;TCM;000;01;Oppspenning;O;PDF;opp.pdf+D2;TCM;P00;01;Målskisse;O;PDF;mål.pdf"),
                       QStringLiteral("EC-17"), {}, caller);
    EXPECT_EQ(answers.Last().items, (QStringList{QStringLiteral("Oppspenning/opp.pdf"), QStringLiteral("Målskisse/mål.pdf")}));
    EXPECT_EQ(answers.Last().text, QStringLiteral("Endringsnr. EC-17"));
    // With Cancel queued, the caller's FilRetur is left as it was, so no document number is filled
    // in.
    EXPECT_TRUE(caller.DocumentNumber.isEmpty());
    QListWidget *list = form.findChild<QListWidget *>(QStringLiteral("Liste"));
    // "VelgAlle" ticks every item and "FjernAlle" unticks every item. Both are checked on the list
    // left behind by the last ViewDocuments call.
    form.findChild<QPushButton *>(QStringLiteral("VelgAlle"))->click();
    EXPECT_EQ(list->item(1)->checkState(), Qt::Checked);
    EXPECT_TRUE(form.findChild<QLabel *>(QStringLiteral("EndringsNr"))->font().bold());
    Grab(form, "TVelgDokumenterForm");
    form.findChild<QPushButton *>(QStringLiteral("FjernAlle"))->click();
    EXPECT_EQ(list->item(0)->checkState(), Qt::Unchecked);
}

} // namespace
} // namespace zelt::test
