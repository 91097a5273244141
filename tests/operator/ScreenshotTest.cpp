// Pictures of the supervisor's windows for checking by eye and for the README: runs only
// when ZELT_SCREENSHOT_DIR names a folder (scripts/screenshots runs it under Xvfb at the
// screen sizes of the workshop PCs). Under Xvfb each picture is the whole screen, so a
// window that does not fit shows so.
#include "CellTestbed.h"

#include "CIMBUS_TLB.h"
#include "CellAutomation.h"
#include "CellEngine.h"
#include "CimbusU4.h"
#include "MachineAutomation.h"
#include "MachineLink.h"
#include "Clock.h"
#include "MaskData.h"
#include "Oppstart.h"
#include "SAP.h"
#include "TestDatabase.h"
#include "TornellU.h"
#include "ZeltMag.h"

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

namespace zelt::test {
namespace {

QSize ScreenSize()
{
    const QStringList parts = qEnvironmentVariable("ZELT_SCREENSHOT_SIZE", QStringLiteral("1280x1024")).split(QLatin1Char('x'));
    return parts.size() == 2 ? QSize(parts[0].toInt(), parts[1].toInt()) : QSize(1280, 1024);
}

// The cell of the pictures: a part in the spindle (or none), one at the mounting station,
// a finished one in the buffer; the control simulator has them where the database has
// them, so the start asks nothing.
QString Cell(bool spindle, int mountingPallet)
{
    return QStringLiteral("machine M5266\nmode 101\ntransport-ms 200\nfolder \\MPF.DIR\n")
        + (spindle ? QStringLiteral("pallet 3 at machine fixture 11 individual 1\n") : QString())
        + QStringLiteral("pallet %1 at mounting fixture 12 individual 1\n").arg(mountingPallet)
        + QStringLiteral("pallet 2 at buffer fixture 21 individual 1\n");
}

class ScreenshotTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("ZELT_SCREENSHOT_DIR"))
            GTEST_SKIP() << "ZELT_SCREENSHOT_DIR is not set";
    }

    // A running supervisor over the cell; spindle and mounting status as given.
    TTornellForm &Start(int spindleStatus, int mountingPallet, int mountingStatus)
    {
        CellTestbed::Options options;
        options.simState = Cell(spindleStatus >= 0, mountingPallet);
        m_bed = std::make_unique<CellTestbed>(SqlEngine::Sqlite, options);
        m_bed->AddCellRows();
        const QString now = Stamp(m_bed->Clock().Now());
        const QString later = Stamp(m_bed->Clock().Now().addSecs(75 * 60));
        if (spindleStatus >= 0) {
            m_bed->Run(QStringLiteral("Insert Into Palett (Palett, BufferNaa, BufferTil, Fikstur, Individ, Status, MaskNo, Ordre, "
                                      "Operasjon, Material, MaskineringStart, MaskineringSlutt) Values (3, 1, 1, 11, 1, %1, 7, "
                                      "'1000001', '0020', 'Flens DN100', %2, %3)")
                           .arg(spindleStatus)
                           .arg(now, later));
        }
        m_bed->Run(QStringLiteral("Insert Into Palett (Palett, BufferNaa, BufferTil, Fikstur, Individ, Status, MaskNo, Ordre, "
                                  "Operasjon, Material) Values (%1, 2, 2, 12, 1, %2, 7, '1000001', '0030', 'Flens DN100')")
                       .arg(mountingPallet)
                       .arg(mountingStatus));
        m_bed->Run("Insert Into Palett (Palett, BufferNaa, BufferTil, Fikstur, Individ, Status, MaskNo, Ordre, Operasjon, Material) "
                   "Values (2, 3, 3, 21, 1, 3, 7, '1000002', '0010', 'Lagerhus Æ-serie')");
        TTornellForm &main = m_bed->Show().Main();
        main.setWindowState(Qt::WindowNoState);
        main.setGeometry(main.screen()->availableGeometry());
        return main;
    }

    static QString Stamp(const QDateTime &time)
    {
        return QStringLiteral("'%1'").arg(time.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
    }

    // The control reports its machine status; the picture follows.
    void MachineStatus(int status)
    {
        CellAutomation &automation = m_bed->Windows().Engine().Cell();
        automation.Link().CNC()->SendSimCommand(QStringLiteral("machine-status %1").arg(status));
        AppClock().WaitFor([&] { return automation.Machine().MachineStatusValue() == (status == 2 ? 0 : 2); }, 20000, 100);
        m_bed->Windows().Main().RedrawCell();
        m_bed->Windows().Main().RedrawMachineStatus();
    }

    // The screen as the operator sees it under Xvfb; without a screen to grab, the window.
    void Save(QWidget &window, const QString &name)
    {
        for (int i = 0; i < 10; ++i) {
            QCoreApplication::processEvents();
            QTest::qWait(30);
        }
        const QSize size = ScreenSize();
        const QString folder = qEnvironmentVariable("ZELT_SCREENSHOT_DIR");
        QDir().mkpath(folder);
        const QString file = QDir(folder).filePath(QStringLiteral("%1-%2x%3.png").arg(name).arg(size.width()).arg(size.height()));
        const bool wholeScreen = QGuiApplication::platformName() == QLatin1String("xcb");
        const QPixmap shot = wholeScreen ? window.screen()->grabWindow(0) : window.grab();
        ASSERT_TRUE(shot.save(file)) << file.toStdString();
    }

    std::unique_ptr<CellTestbed> m_bed;
};

TEST_F(ScreenshotTest, EmptyCell)
{
    CellTestbed bed(SqlEngine::Sqlite, {});
    TTornellForm &main = bed.Show().Main();
    main.setWindowState(Qt::WindowNoState);
    main.setGeometry(main.screen()->availableGeometry());
    Save(main, QStringLiteral("empty-cell"));
}

TEST_F(ScreenshotTest, PopulatedCell)
{
    TTornellForm &main = Start(1, 1, 1);
    main.ShowWarnings({QStringLiteral("Palettene er ikke synkronisert"), QStringLiteral("Maskin ikke i ubemannet modus"),
                       QStringLiteral("Mangler databaseforbindelse - restart; automatisk kjøring stoppet der den sto")},
                      true);
    Save(main, QStringLiteral("populated-cell"));
}

TEST_F(ScreenshotTest, MachiningCell)
{
    TTornellForm &main = Start(2, 1, 1);
    MachineStatus(2);
    Save(main, QStringLiteral("machining-cell"));
}

TEST_F(ScreenshotTest, FinishedCell)
{
    TTornellForm &main = Start(-1, 3, 3);
    MachineStatus(1);
    Save(main, QStringLiteral("finished-cell"));
}

TEST_F(ScreenshotTest, MountingStation)
{
    Start(2, 1, 1);
    TSAPForm &station = m_bed->Windows().MountingStation();
    station.Open();
    Save(station, QStringLiteral("mounting-station"));
    station.hide();
}

TEST_F(ScreenshotTest, Maskintilstand)
{
    Start(2, 1, 1);
    TMaskDataForm &machineData = m_bed->Windows().MachineData();
    machineData.ShowMachineData(7);
    Save(machineData, QStringLiteral("maskintilstand"));
    machineData.hide();
}

TEST_F(ScreenshotTest, ToolNeeds)
{
    TTornellForm &main = Start(2, 1, 1);
    main.MagazineDoubleClick();
    TToolMagForm &tools = m_bed->Windows().ToolNeeds();
    Save(tools, QStringLiteral("tool-needs"));
    tools.hide();
}

TEST_F(ScreenshotTest, AutomationWindow)
{
    Start(2, 1, 1);
    TTornellAutoForm &automation = m_bed->Windows().Automation();
    automation.show();
    automation.raise();
    Save(automation, QStringLiteral("automation-window"));
    automation.hide();
}

} // namespace
} // namespace zelt::test
