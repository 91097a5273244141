/*
 * Saves a widget's rendering as a PNG only when ZELT_GRAB_DIR is set, creating the folder and any
 * parents first.
 */
#include "Grab.h"

#include <QDir>
#include <QPixmap>
#include <QWidget>

namespace zelt::test {

void GrabWindow(QWidget &window, const QString &name)
{
    const QString folder = qEnvironmentVariable("ZELT_GRAB_DIR");
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    window.grab().save(folder + '/' + name + QStringLiteral(".png"));
}

} // namespace zelt::test
