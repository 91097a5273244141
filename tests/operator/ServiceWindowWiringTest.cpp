/*
 * Checks that each road to a service window reaches it, on each SQL engine. The roads start from
 * the main window, the control frame, the status window and the automation window of a started
 * testbed. Each road is a press or an emitted signal, paired with the caption its window must
 * show. The operator recorder shows whether that caption appeared.
 */
#include "CellTestbed.h"

#include "Oppstart.h"
#include "SupvMask.h"
#include "TestDatabase.h"
#include "TornellU.h"
#include "CimbusU4.h"
#include "ZeltCtrl.h"

#include <QPushButton>

#include <gtest/gtest.h>

namespace zelt::test {
namespace {

// The service windows reached from the main window, the control frame, the status window
// and the communication window of a started supervisor.
class ServiceWindowWiringTest : public ::testing::TestWithParam<SqlEngine>
{
};

TEST_P(ServiceWindowWiringTest, EachButtonOpensItsServiceWindow)
{
    CellTestbed bed(GetParam(), {});
    CellWindows &windows = bed.Show();
    struct Road
    {
        const char *name;
        std::function<void()> press;
        QString caption;
    };
    // Each entry holds a label for the failure message, the action that takes the road, and the
    // caption of the window it must open; two roads expect the same ODBC caption.
    const std::vector<Road> roads = {
        {"Tabeller", [&] { windows.Main().TabellerClick(); }, "Database - tabellinnhold"},
        {"Database", [&] { windows.Main().DatabaseClick(); }, "Opprette ODBC forbindelse"},
        {"Linker", [&] { windows.Main().ControlFrame()->findChild<QPushButton *>("Linker")->click(); }, "Aktuelle maskinlinker"},
        {"Testfil", [&] { emit windows.StatusWindow().TestProgramRequested(); }, "Testfil"},
        {"&Database", [&] { windows.Automation().Database1Click(); }, "Opprette ODBC forbindelse"},
        {"Vis fil", [&] { emit windows.StatusWindow().FileViewRequested("PRG1.MPF", "N10\rN20 M30\r"); }, "PRG1.MPF"},
        {"EMail", [&] { windows.Main().EMailClick(); }, "Oppsett av elektronisk post"},
        {"SAP", [&] { windows.Main().SapClick(); }, "Monteringsstasjon - demontering, montering og SAP kommunikasjon"},
    };
    for (const Road &road : roads) {
        // Clearing before each press means only this road's window can satisfy the check;
        // otherwise the second road to the ODBC window would pass on the first one's record.
        bed.Op().Clear();
        road.press();
        EXPECT_TRUE(bed.Op().WasShown(road.caption)) << road.name;
    }
    // Stops the supervisor the testbed started, before the testbed is destroyed.
    bed.Stop();
}

// Runs the test once for each SQL engine.
ZELT_INSTANTIATE_ENGINES(ServiceWindowWiringTest);

} // namespace
} // namespace zelt::test
