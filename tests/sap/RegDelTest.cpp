// Registering an arrived part through its window, on both engines, against sapsim.

#include "SapCellFixture.h"

#include "DBUtil.h"
#include "RegDel.h"
#include "Routing.h"
#include "Util.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace zelt::test {
namespace {

// The form is given the SAP client, the routing module and the database. The tests drive it
// against the simulator and check both the rows it writes and the requests the simulator records.
class RegDelTest : public CellSapTest
{
protected:
    void SetUp() override
    {
        CellSapTest::SetUp();
        if (HasFatalFailure())
            return;
        m_form = std::make_unique<TRegDelForm>();
        m_form->SetModules(&m_sap, &Routing(), &Db());
    }

    void TearDown() override
    {
        m_form.reset();
        CellSapTest::TearDown();
    }

    template <class Widget>
    Widget *Control(const char *name)
    {
        auto *widget = m_form->findChild<Widget *>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }

    // The operator's whole registration: open the window, fill it in, press OK.
    void Register(const QString &barcode, int priority = 1, const QString &comment = QString())
    {
        // Because ASSERTs inside this void helper only return from the helper, a failed step here
        // leaves the calling test running.
        m_form->Open();
        ASSERT_TRUE(m_form->isVisible());
        // The index picks the priority entry. The default of 1 is the entry
        // OkOnlyForABarcodeNumberAboveZero expects to read "Vanlig" after Open.
        Control<QComboBox>("Prioritering")->setCurrentIndex(priority);
        QTest::keyClicks(Control<QLineEdit>("Kommentar"), comment);
        QTest::keyClicks(Control<QLineEdit>("Strekkode"), barcode);
        ASSERT_TRUE(Control<QPushButton>("OK")->isEnabled());
        QTest::mouseClick(Control<QPushButton>("OK"), Qt::LeftButton);
        EXPECT_FALSE(m_form->isVisible()) << "the window closes after OK";
    }

    std::unique_ptr<TRegDelForm> m_form;
};

TEST_P(RegDelTest, PartFromBarcodeBecomesAStorageRecordWithItsRouting)
{
    // The count is taken first, so only this registration's routing request is checked.
    const int routingRequests = Sim().RecordCount(QStringLiteral("RequestOrder"));
    // The barcode's leading zeros are dropped when stored (32346), and the non-ASCII comment must
    // survive the round trip unchanged.
    Register(QStringLiteral("00032346"), 0, QStringLiteral("Hylle 3, æøå"));
    EXPECT_EQ(m_operator.Count(), 0) << m_operator.Last().text.toStdString();
    EXPECT_EQ(PartData(100),
              QStringList{"31|0|1|1000003|0020|SN0300|A111111D|B4713|DOC-3001|Hylle 3, æøå"});
    EXPECT_EQ(Rows(QStringLiteral("Select Strekkode, BufferNaa, BufferTil, Prioritet, Stopp From Palett Where Palett = 100")),
              QStringList{"32346|0|0|0|0"});
    // Two operations, 20 and 40, come from the routing. Operation 20 has alternative programs on
    // machines 7 and 8, and operation 40 on machine 7.
    EXPECT_EQ(Operations(100), (QStringList{"1|1|20", "1|2|40"}));
    EXPECT_EQ(Rows(QStringLiteral("Select MaskNo, FilNavn From AlternativeMaskiner Where Palett = 100 "
                                  "Order By Nummer, MaskNo")),
              (QStringList{"7|111111_0020_7_01", "8|111111_0020_8_01", "7|111111_0040_7_02"}));
    EXPECT_EQ(Db().SelectInt(QStringLiteral("Select Count(*) From PalettTools Where Palett = 100")), 4);
    EXPECT_EQ(Sim().RecordCount(QStringLiteral("RequestOrder")), routingRequests + 1);
    EXPECT_EQ(Sim().LastRecord(QStringLiteral("RequestOrder")).value(QStringLiteral("i_OrderNo")),
              QStringLiteral("1000003"));
}

TEST_P(RegDelTest, BarcodeFetchAsksSapForTheBarcode)
{
    // Only the routing request fails, so the barcode fetch still reaches the simulator and its
    // fields can be checked.
    Sim().SetFaults(QStringLiteral("RequestOrder=E:Stopp her"));
    Register(QStringLiteral("00032346"));
    const auto fetch = Sim().LastRecord(QStringLiteral("RequestOrderOperation"));
    EXPECT_EQ(fetch.value(QStringLiteral("i_ConfirmationID")), QStringLiteral("00032346"));
    EXPECT_EQ(fetch.value(QStringLiteral("i_OperationMode")), QStringLiteral("PROD-BARCODE"));
    EXPECT_EQ(fetch.value(QStringLiteral("i_WorkCenterID")), QStringLiteral("232501"));
    EXPECT_EQ(fetch.value(QStringLiteral("i_Machine")), QStringLiteral("0007"));
    // The routing request failed: the record keeps the part, without a routing.
    EXPECT_TRUE(m_operator.WasShown(QStringLiteral("SAP feilmelding"), QStringLiteral("Stopp her")));
    // Fields 3 to 4 of the part data are the order and operation, which the fetch already filled
    // in.
    EXPECT_EQ(PartData(100).value(0).section(QLatin1Char('|'), 3, 4), QStringLiteral("1000003|0020"));
    EXPECT_EQ(Operations(100), QStringList());
}

TEST_P(RegDelTest, StorageNumberIsFoundOrTaken)
{
    // In case one, numbers 100, 101 and 103 are taken, so 102 is the lowest free one. In case two,
    // a record of 100 or more with the same barcode is reused. In case three, pallet 5 lies below
    // 100, so it is ignored and record 100 is created.
    const struct {
        const char *name;
        const char *setup;
        int want;
    } cases[] = {
        {"the lowest free number", "Insert Into Palett (Palett) Values (100);Insert Into Palett (Palett) Values (101);"
                                   "Insert Into Palett (Palett) Values (103)", 102},
        {"the record of the barcode is used again", "Insert Into Palett (Palett, Strekkode, Ordre) Values (140, 32346, 'gml')", 140},
        {"a pallet of the cell with the barcode is no record", "Insert Into Palett (Palett, Strekkode) Values (5, 32346)", 100},
    };
    for (const auto &c : cases) {
        // Each case starts from an empty Palett table, and its setup runs as separate statements
        // split on ';'.
        Run(QStringLiteral("Delete From Palett"));
        for (const QString &sql : QString::fromUtf8(c.setup).split(QLatin1Char(';')))
            Run(sql);
        Register(QStringLiteral("00032346"));
        // Exactly one storage record holds the barcode afterwards, so reuse never leaves a
        // duplicate.
        EXPECT_EQ(Db().SelectInt(QStringLiteral("Select Count(*) From Palett Where Palett >= 100 And Strekkode = 32346")), 1)
            << c.name;
        EXPECT_EQ(Db().SelectText(QStringLiteral("Select Ordre From Palett Where Palett = %1").arg(c.want)),
                  QStringLiteral("1000003")) << c.name;
    }
}

TEST_P(RegDelTest, FailedFetchRemovesOnlyTheRecordItMade)
{
    Sim().SetFaults(QStringLiteral("RequestOrderOperation=E:Strekkode ukjent"));
    Register(QStringLiteral("55555"));
    EXPECT_TRUE(m_operator.WasShown(QStringLiteral("SAP feilmelding"), QStringLiteral("Strekkode ukjent")));
    // The record made for the failed scan is deleted again, so the table is empty.
    EXPECT_EQ(Db().SelectInt(QStringLiteral("Select Count(*) From Palett")), 0);

    // A part registered before keeps its record and routing when a second scan fails.
    StorePart(120, 31, 0);
    Register(QStringLiteral("32346"));
    EXPECT_EQ(RecordRows(120), 4);
    EXPECT_EQ(Db().SelectInt(QStringLiteral("Select Count(*) From Palett")), 1);
}

TEST_P(RegDelTest, SapUnreachable)
{
    // Port 1 on localhost refuses the connection. ReadSapSettings must run again for the client to
    // pick up the new host.
    SetSetting(QStringLiteral("SAP"), QStringLiteral("Host"), QStringLiteral("127.0.0.1:1"));
    m_sap.ReadSapSettings();
    Register(QStringLiteral("32346"));
    ASSERT_EQ(m_operator.Count(), 1);
    EXPECT_EQ(m_operator.Last().caption, QStringLiteral("SAP feilmelding"));
    EXPECT_EQ(Db().SelectInt(QStringLiteral("Select Count(*) From Palett")), 0);
}

TEST_P(RegDelTest, PartWhoseNextOperationIsOutsideTheCell)
{
    // The record is kept with its order data, but its first field is 0 and it has no operations or
    // comment.
    Register(QStringLiteral("00042346"));
    EXPECT_TRUE(m_operator.WasShown(QStringLiteral("Order Routing 0-0"), QStringLiteral("Neste operasjon er ikke i denne cellen!")));
    EXPECT_EQ(PartData(100), QStringList{"0|0|1|1000004|0020|SN0400|A222222E|B4714||"});
    EXPECT_EQ(Operations(100), QStringList());
}

TEST_P(RegDelTest, FullStorageIsRefused)
{
    const int fetches = Sim().RecordCount(QStringLiteral("RequestOrderOperation"));
    // This fills every storage number from 100 to 255, 156 records in all.
    for (int used = 100; used <= 255; ++used)
        Run(QStringLiteral("Insert Into Palett (Palett) Values (%1)").arg(used));
    Register(QStringLiteral("32346"));
    EXPECT_TRUE(m_operator.WasShown(QStringLiteral("Registrere del"), QStringLiteral("Ingen ledig lagerplass (100-255) for delen!")));
    EXPECT_EQ(Db().SelectInt(QStringLiteral("Select Count(*) From Palett Where Palett = 0 Or Palett > 255")), 0);
    // The refusal comes before SAP is asked, so the fetch count is unchanged.
    EXPECT_EQ(Sim().RecordCount(QStringLiteral("RequestOrderOperation")), fetches);
}

TEST_P(RegDelTest, OkOnlyForABarcodeNumberAboveZero)
{
    m_form->Open();
    EXPECT_EQ(Control<QComboBox>("Prioritering")->currentText(), QStringLiteral("Vanlig"));
    auto *strekkode = Control<QLineEdit>("Strekkode");
    // OK needs the barcode to be a number above zero. Surrounding spaces are allowed (" 77 "), but
    // letters, zero and negative numbers are not.
    const struct { const char *text; bool enabled; } cases[] = {
        {"", false}, {"0", false}, {"-5", false}, {"abc", false}, {"12a", false}, {"00012346", true}, {" 77 ", true},
    };
    for (const auto &c : cases) {
        strekkode->setText(QString::fromUtf8(c.text));
        EXPECT_EQ(Control<QPushButton>("OK")->isEnabled(), c.enabled) << c.text;
    }
    Control<QLineEdit>("Kommentar")->setText(QStringLiteral("x"));
    m_form->hide();
    // Reopening clears both the comment and the barcode.
    m_form->Open();
    EXPECT_EQ(Control<QLineEdit>("Kommentar")->text(), QString()) << "a new registration starts empty";
    EXPECT_EQ(strekkode->text(), QString());
}

ZELT_INSTANTIATE_ENGINES(RegDelTest);

} // namespace
} // namespace zelt::test
