/*
 * Sets an application-wide override cursor for the object's lifetime, only when the application is
 * a GUI one.
 */
#include "Cursor.h"

#include <QCursor>
#include <QGuiApplication>

namespace zelt {

CursorOverride::CursorOverride(Qt::CursorShape shape)
    : m_active(qobject_cast<QGuiApplication *>(QCoreApplication::instance()) != nullptr)
{
    if (m_active)
        QGuiApplication::setOverrideCursor(shape);
}

CursorOverride::~CursorOverride()
{
    Release();
}

void CursorOverride::Release()
{
    // Clearing m_active keeps a second Release, or the destructor after Release, from restoring
    // again.
    if (m_active)
        QGuiApplication::restoreOverrideCursor();
    m_active = false;
}

} // namespace zelt
