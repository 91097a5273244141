// The mounting station reached through the cell's own start-up: the SAP transfer of the
// control frame hands a barcode to the mounting station, which either writes the part
// onto the pallet at the mounting station or loads its program straight into the
// control. Real cncsim and sapsim, both engines.
#include "CellTestbed.h"
#include "SapTestSupport.h"

#include "CIMBUS_TLB.h"
#include "CellAutomation.h"
#include "CellEngine.h"
#include "MachineAutomation.h"
#include "MachineLink.h"
#include "Clock.h"
#include "Oppstart.h"
#include "TestDatabase.h"
#include "TornellU.h"
#include "ZeltCtrl.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace zelt::test {
namespace {

// Pallet 3 carries fixture 31/2, the fixture SAP's operation 1000003-0020 (barcode
// 00032346) is machined in, and stands at the mounting station.
const QString Cell = QStringLiteral(
    "machine M5266\n"
    "transport-ms 200\n"
    "folder \\MPF.DIR\n"
    "file \\MPF.DIR\\OLD.MPF = M30\\n\n"
    "pallet 3 at mounting fixture 31 individual 2\n");

const QString Barcode = QStringLiteral("00032346");

// The fields of the control's order data as text: each field is its character codes,
// each led by ':', padded with blanks; fields are separated by '|'.
QStringList CodedFields(const QString &data)
{
    QStringList fields;
    for (const QString &field : data.split(QLatin1Char('|'))) {
        QString text;
        for (const QString &code : field.split(QLatin1Char(':'), Qt::SkipEmptyParts))
            text += QChar(code.toInt());
        fields << text.trimmed();
    }
    return fields;
}

class MountingStationWiringTest : public ::testing::TestWithParam<SqlEngine>
{
protected:
    void SetUp() override
    {
        CellTestbed::Options options;
        options.simState = Cell;
        m_bed = std::make_unique<CellTestbed>(GetParam(), options);
        // The SAP client's own folders (service description, documents) stay in the test's folder.
        qputenv("BRYA_ROOT", QFile::encodeName(m_bed->Folder()));
        SapSim &sap = SapSim::Instance();
        ASSERT_GT(sap.Port(), 0) << "sapsim did not start";
        sap.SetFaults(QString());
        m_bed->SetSetting(QStringLiteral("SAP"), QStringLiteral("Host"), QStringLiteral("127.0.0.1:%1").arg(sap.Port()));
        m_bed->SetSetting(QStringLiteral("Program"), QStringLiteral("SoapConnectTimeout"), QStringLiteral("3000"));
        m_bed->SetSetting(QStringLiteral("Program"), QStringLiteral("SoapTimeout"), QStringLiteral("5000"));
        m_bed->SetSetting(QStringLiteral("Program"), QStringLiteral("ProgramBibliotek"),
                          m_bed->Folder() + QStringLiteral("/library/M"));
        m_bed->AddCellRows();
        // The pallet's marks were read at the mounting station.
        m_bed->Run(QStringLiteral("Insert Into Palett (Palett, BufferNaa, BufferTil, Fikstur, Individ, Status, MaskNo, "
                                  "PalettID, DockLock, Support) Values (3, 2, 2, 31, 2, 0, 7, 3, 1, 1)"));
        m_bed->Show();
        ASSERT_TRUE(Auto().Machine().PalletsSynchronized());
        QObject::connect(Auto().Link().CNC(), &TMachine::SimAnswer, [this](const QString &text) { m_simAnswers.append(text); });
        m_bed->Op().Clear();
    }

    void TearDown() override
    {
        m_bed.reset();
        qunsetenv("BRYA_ROOT");
    }

    CellAutomation &Auto() { return m_bed->Windows().Engine().Cell(); }

    // Types the barcode into the control frame, picks the transfer choice and presses "Overfør".
    void Transfer(const QString &choice)
    {
        TZeltCtrlFrame *frame = m_bed->Windows().Main().ControlFrame();
        auto *choices = frame->findChild<QComboBox *>(QStringLiteral("ValgBoks"));
        ASSERT_NE(choices, nullptr);
        const int index = choices->findText(choice);
        ASSERT_GE(index, 0) << choice.toStdString();
        choices->setCurrentIndex(index);
        frame->findChild<QLineEdit *>(QStringLiteral("Strekkode"))->setText(Barcode);
        QTest::mouseClick(frame->findChild<QPushButton *>(QStringLiteral("Overfor")), Qt::LeftButton);
    }

    QString SimAnswer(const QString &command)
    {
        const qsizetype before = m_simAnswers.size();
        EXPECT_EQ(Auto().Link().CNC()->SendSimCommand(command), 0);
        EXPECT_TRUE(AppClock().WaitFor([&] { return m_simAnswers.size() > before; }, 60000, 100));
        return m_simAnswers.value(before);
    }

    QStringList SimFiles(const QString &folder)
    {
        QStringList names;
        for (const QString &entry : SimAnswer(QStringLiteral("files ") + folder).split(';', Qt::SkipEmptyParts))
            names.append(entry.section(',', 0, 0).section('\\', -1));
        names.sort();
        return names;
    }

    std::unique_ptr<CellTestbed> m_bed;
    QStringList m_simAnswers;
};

TEST_P(MountingStationWiringTest, AMountingChoiceWritesThePartOntoThePalletAtTheMountingStation)
{
    Transfer(QStringLiteral("Del på monteringsstasjon klar for maskinering"));
    EXPECT_TRUE(m_bed->Op().WasShown(QStringLiteral("Monteringsstasjon")));
    EXPECT_EQ(m_bed->Text(QStringLiteral("Select Ordre From Palett Where Palett = 3")), QStringLiteral("1000003"));
    EXPECT_EQ(m_bed->Int(QStringLiteral("Select Status From Palett Where Palett = 3")), 1);
    EXPECT_EQ(SapSim::Instance().LastRecord(QStringLiteral("ConfirmOperation")).value(QStringLiteral("i_VarianceCode")),
              QStringLiteral("M001"));
    // Nothing went to the control.
    EXPECT_EQ(SimFiles(QStringLiteral("\\MPF.DIR")), QStringList{QStringLiteral("OLD.MPF")});
}

TEST_P(MountingStationWiringTest, TheDirectChoiceLoadsTheProgramIntoTheControlAndLeavesThePalletAlone)
{
    Transfer(QStringLiteral("Last ned program direkte til styringen"));
    ASSERT_TRUE(AppClock().WaitFor([&] { return SimFiles(QStringLiteral("\\MPF.DIR")).size() == 1
                                                && !SimFiles(QStringLiteral("\\MPF.DIR")).contains(QStringLiteral("OLD.MPF")); },
                                   60000, 100));
    const QStringList files = SimFiles(QStringLiteral("\\MPF.DIR"));
    ASSERT_EQ(files.size(), 1);
    EXPECT_TRUE(files.first().endsWith(QStringLiteral(".MPF"))) << files.first().toStdString();
    EXPECT_TRUE(Auto().Link().LogLines().join('\n').contains(QStringLiteral("Laste program direkte til styring, SlettMappe=1")));
    const QStringList orderData = CodedFields(SimAnswer(QStringLiteral("orderdata")));
    ASSERT_GE(orderData.size(), 6);
    EXPECT_EQ(orderData[0], QStringLiteral("1000003"));
    EXPECT_EQ(orderData[3], QStringLiteral("0020"));
    EXPECT_EQ(orderData[5], QStringLiteral("232501"));
    EXPECT_EQ(m_bed->Int(QStringLiteral("Select Status From Palett Where Palett = 3")), 0);
    EXPECT_TRUE(m_bed->Text(QStringLiteral("Select Ordre From Palett Where Palett = 3")).isEmpty());
}

ZELT_INSTANTIATE_ENGINES(MountingStationWiringTest);

} // namespace
} // namespace zelt::test
