#pragma once

#include <QString>

class QWidget;

namespace zelt::test {

// Saves a picture of the window as <name>.png in the folder named by the environment
// variable ZELT_GRAB_DIR, so that a person can look at what a test showed; nothing
// when the variable is not set.
void GrabWindow(QWidget &window, const QString &name);

} // namespace zelt::test
