// The screen saver hold over a session bus of the test's own, with a stand-in for the
// desktop's screen saver service.
#include "FakeDesktop.h"
#include "ScreenSaver.h"

#include <QDBusConnection>

#include <gtest/gtest.h>

namespace zelt::test {
namespace {

// Name of the bus connection. TearDown drops the connection by this name, so each test connects
// afresh.
const QString Supervisor = QStringLiteral("supervisor");

class ScreenSaverTest : public ::testing::Test
{
protected:
    void TearDown() override { QDBusConnection::disconnectFromBus(Supervisor); }
    // Connects to the fake desktop's own bus rather than to the user's session bus.
    QDBusConnection Bus(const FakeDesktop &desktop) { return QDBusConnection::connectToBus(desktop.Address(), Supervisor); }
};

TEST_F(ScreenSaverTest, HoldsTheScreenSaverOffWhileItLives)
{
    FakeDesktop desktop;
    ASSERT_TRUE(desktop.Started()) << "dbus-daemon is missing";
    {
        ScreenSaverInhibitor hold(Bus(desktop), QStringLiteral("Tornell ZELT"), QStringLiteral("Cellebilde"));
        // Constructing the inhibitor makes one Inhibit call carrying the application name and the
        // reason.
        EXPECT_TRUE(hold.Held()) << hold.Error().toStdString();
        EXPECT_EQ(desktop.ScreenSaverCalls(), QStringList{QStringLiteral("Inhibit Tornell ZELT: Cellebilde")});
    }
    // Destroying the hold at the end of the block sends UnInhibit, and no other call is made.
    EXPECT_EQ(desktop.ScreenSaverCalls(),
              (QStringList{QStringLiteral("Inhibit Tornell ZELT: Cellebilde"), QStringLiteral("UnInhibit 41")}));
}

TEST_F(ScreenSaverTest, ADesktopWithoutTheServiceHoldsNothingAndSaysWhy)
{
    // Started without the screen saver service, so the Inhibit call has nothing to reach.
    FakeDesktop desktop(false);
    ASSERT_TRUE(desktop.Started()) << "dbus-daemon is missing";
    ScreenSaverInhibitor hold(Bus(desktop), QStringLiteral("Tornell ZELT"), QStringLiteral("Cellebilde"));
    EXPECT_FALSE(hold.Held());
    EXPECT_FALSE(hold.Error().isEmpty());
}

} // namespace
} // namespace zelt::test
