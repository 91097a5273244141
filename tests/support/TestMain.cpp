#include "DesktopOperator.h"

#include <QApplication>

#include <gtest/gtest.h>

// Every test binary runs with a QApplication so that windows, timers and sockets work,
// offscreen unless told otherwise, where the tests watch the windows in a person's place.
// Tests find the programs of the build tree through ZELT_BINARY_DIR and the fixtures of
// the source tree through ZELT_SOURCE_DIR.
int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("ZELT_SOURCE_DIR"))
        qputenv("ZELT_SOURCE_DIR", ZELT_SOURCE_DIR);
    if (qEnvironmentVariableIsEmpty("ZELT_BINARY_DIR"))
        qputenv("ZELT_BINARY_DIR", ZELT_BINARY_DIR);
    QApplication application(argc, argv);
    // The system's dialogs answer the prompts, and window tests look at them offscreen in
    // the person's place.
    zelt::InstallDesktopOperator();
    zelt::SetOffscreenWatched(true);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
