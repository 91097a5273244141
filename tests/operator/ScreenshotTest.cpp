// Pictures of the main window for checking by eye and for the README: runs only when
// ZELT_SCREENSHOT_DIR names a folder (scripts/screenshots runs it under Xvfb at the
// screen sizes of the workshop PCs).
#include "CellTestbed.h"

#include "Oppstart.h"
#include "TestDatabase.h"
#include "TornellU.h"

#include <QCoreApplication>
#include <QDir>
#include <QPixmap>

#include <gtest/gtest.h>

namespace zelt::test {
namespace {

QSize ScreenSize()
{
    const QStringList parts = qEnvironmentVariable("ZELT_SCREENSHOT_SIZE", QStringLiteral("1280x1024")).split(QLatin1Char('x'));
    return parts.size() == 2 ? QSize(parts[0].toInt(), parts[1].toInt()) : QSize(1280, 1024);
}

void Save(TTornellForm &main, const QString &name)
{
    const QSize size = ScreenSize();
    main.resize(size);
    main.move(0, 0);
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    const QString folder = qEnvironmentVariable("ZELT_SCREENSHOT_DIR");
    QDir().mkpath(folder);
    const QString file = QDir(folder).filePath(QStringLiteral("%1-%2x%3.png").arg(name).arg(size.width()).arg(size.height()));
    ASSERT_TRUE(main.grab().save(file)) << file.toStdString();
}

class ScreenshotTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("ZELT_SCREENSHOT_DIR"))
            GTEST_SKIP() << "ZELT_SCREENSHOT_DIR is not set";
    }
};

TEST_F(ScreenshotTest, EmptyCell)
{
    CellTestbed bed(SqlEngine::Sqlite, {});
    Save(bed.Show().Main(), QStringLiteral("empty-cell"));
}

TEST_F(ScreenshotTest, PopulatedCell)
{
    CellTestbed bed(SqlEngine::Sqlite, {});
    bed.AddCellRows();
    const QString now = QStringLiteral("'%1'").arg(bed.Clock().Now().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
    const QString later = QStringLiteral("'%1'").arg(bed.Clock().Now().addSecs(75 * 60).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
    bed.Run(QStringLiteral("Insert Into Palett (Palett, BufferNaa, BufferTil, Fikstur, Individ, Status, MaskNo, Ordre, Operasjon, Material, "
                           "MaskineringStart, MaskineringSlutt) Values (3, 1, 1, 12, 1, 2, 7, '100200300', '0010', 'Aksel Ø80 høyre', %1, %2)")
                .arg(now, later));
    bed.Run("Insert Into Palett (Palett, BufferNaa, BufferTil, Fikstur, Individ, Status, MaskNo, Ordre, Operasjon, Material) "
            "Values (1, 2, 2, 14, 2, 1, 7, '100200301', '0020', 'Lagerhus Æ-serie')");
    bed.Run("Insert Into Palett (Palett, BufferNaa, BufferTil, Fikstur, Individ, Status, MaskNo, Ordre, Operasjon, Material) "
            "Values (2, 3, 3, 15, 1, 3, 7, '100200302', '0030', 'Flens på skaft')");
    TTornellForm &main = bed.Show().Main();
    main.ShowWarnings({QStringLiteral("Palettene er ikke synkronisert"), QStringLiteral("Maskin ikke i ubemannet modus")}, true);
    Save(main, QStringLiteral("populated-cell"));
}

} // namespace
} // namespace zelt::test
