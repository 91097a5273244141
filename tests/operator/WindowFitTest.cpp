// Windows that fit the screen and close on Esc, Qt's own texts in Norwegian, and the
// waits on a network peer that leave the event loop running and drop the operator's
// clicks made meanwhile.
#include "BusyWait.h"
#include "OffThread.h"
#include "QtNorsk.h"
#include "ScreenFit.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QTranslator>

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

namespace zelt::test {
namespace {

// ScreenFit, installed as an application-wide event filter, reshapes windows as they are shown:
// the main window it was given stays as it is, other windows are fitted to the screen's available
// area.
TEST(WindowFitTest, AWindowLargerThanTheScreenIsMadeToFitAndMovedOntoIt)
{
    QMainWindow main;
    ScreenFit fit(&main);
    qApp->installEventFilter(&fit);
    const QRect room = main.screen()->availableGeometry();
    QWidget window;
    // The window is 400 px wider and 300 px taller than the room and placed 50 px short of the
    // bottom-right corner, so without fitting most of it lies off screen.
    window.resize(room.width() + 400, room.height() + 300);
    window.move(room.right() - 50, room.bottom() - 50);
    window.show();
    EXPECT_LE(window.width(), room.width());
    EXPECT_LE(window.height(), room.height());
    EXPECT_TRUE(room.contains(window.geometry().topLeft()));
    // Both corners inside the room means the window was both shrunk and moved back; shrinking
    // alone would still leave it hanging off the edge.
    EXPECT_TRUE(room.contains(window.geometry().bottomRight())) << "the window's own buttons stay in reach";

    // Esc closes it as it closes a dialog; the main window it leaves alone.
    QTest::keyClick(&window, Qt::Key_Escape);
    // Esc hides an ordinary widget as it would a dialog.
    EXPECT_FALSE(window.isVisible());
    main.show();
    // The main window handed to ScreenFit ignores Esc.
    QTest::keyClick(&main, Qt::Key_Escape);
    EXPECT_TRUE(main.isVisible());
    // Detaches the filter while fit still exists, so later tests in the same process see unfitted
    // windows.
    qApp->removeEventFilter(&fit);
}

TEST(WindowFitTest, QtsOwnTextsAreNorwegian)
{
    // A false result means the Nynorsk catalogue was not found; asserting stops the test rather
    // than reporting every text as wrong.
    ASSERT_TRUE(InstallNorwegianQtTexts(*qApp)) << "Qt's Nynorsk catalogue (qt6-translations-l10n) is missing";
    QMessageBox box(QMessageBox::Question, QStringLiteral("Spørsmål"), QStringLiteral("Sikker?"),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    // Removing '&' drops the mnemonic marker, so only the visible label is compared.
    EXPECT_EQ(box.button(QMessageBox::Yes)->text().remove('&'), QStringLiteral("Ja"));
    EXPECT_EQ(box.button(QMessageBox::No)->text().remove('&'), QStringLiteral("Nei"));
    EXPECT_EQ(box.button(QMessageBox::Cancel)->text().remove('&'), QStringLiteral("Avbryt"));
    // Where Nynorsk differs, the Bokmål of the rest of the program.
    QDialogButtonBox buttons(QDialogButtonBox::Save | QDialogButtonBox::Open);
    // Save and Open are where the expected text is Bokmål (Lagre, Åpne) rather than Nynorsk.
    EXPECT_EQ(buttons.button(QDialogButtonBox::Save)->text().remove('&'), QStringLiteral("Lagre"));
    EXPECT_EQ(buttons.button(QDialogButtonBox::Open)->text().remove('&'), QStringLiteral("Åpne"));
    // Direct lookups in the QFileDialog context show the translations reach beyond button labels.
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Save As"), QStringLiteral("Lagre som"));
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Look in:"), QStringLiteral("Se i:"));
    // Removes and deletes each translator parented directly to the application, so tests run
    // afterwards see Qt's untranslated texts.
    for (QTranslator *translator : qApp->findChildren<QTranslator *>(Qt::FindDirectChildrenOnly)) {
        QCoreApplication::removeTranslator(translator);
        delete translator;
    }
}

// The worker's wait stands for SAP answering slowly.
TEST(WindowFitTest, AWaitOffTheThreadKeepsTheLoopRunningAndDropsClicksMeanwhile)
{
    // BusyWait exposes the text shown during a wait through Shown, which is empty outside a wait,
    // and counts the input it swallowed in DroppedInputs.
    BusyWait busy;
    QWidget window;
    auto *button = new QPushButton(QStringLiteral("Paletter"), &window);
    window.show();
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    // A 20 ms ticker over a 400 ms wait gives about 20 ticks if the loop keeps running; at least 5
    // rules out a blocked loop.
    ticker.start(20);
    QString shown;
    // Fires 100 ms into the wait, so it captures the busy text and clicks while the worker is
    // still sleeping.
    QTimer::singleShot(100, [&] {
        shown = busy.Shown();
        QTest::mouseClick(button, Qt::LeftButton);
    });
    // The worker sleeps 400 ms and returns 42; RunOffThreadFor hands that value back once the wait
    // ends.
    const int answer = RunOffThreadFor(QStringLiteral("Venter på svar fra SAP (RequestOrder)"), [] {
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        return 42;
    });
    EXPECT_EQ(answer, 42);
    EXPECT_GE(ticks, 5) << "the event loop ran while the worker waited";
    // The shown text is the given label followed by a space and an ellipsis.
    EXPECT_TRUE(shown.startsWith(QStringLiteral("Venter på svar fra SAP (RequestOrder) …"))) << shown.toStdString();
    // Flushes anything still queued, so a click replayed after the wait would be counted before
    // the check.
    QCoreApplication::processEvents();
    EXPECT_EQ(clicks, 0) << "a click made during the wait is dropped, not replayed";
    EXPECT_GE(busy.DroppedInputs(), 1);
    EXPECT_TRUE(busy.Shown().isEmpty());
    // With the wait over, the same click reaches the button and is counted once.
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(clicks, 1) << "after the wait clicks work again";
}

} // namespace
} // namespace zelt::test
