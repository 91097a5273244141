#pragma once
// Cursor: the busy cursor while a call blocks, where there is a window system.
#include <qnamespace.h>

namespace zelt {

// Shows a cursor over the whole application while it lives: the hourglass while a call
// blocks the window system, the arrow while the operator chooses. Without a window
// system it does nothing.
class CursorOverride
{
public:
    explicit CursorOverride(Qt::CursorShape shape);
    ~CursorOverride();
    CursorOverride(const CursorOverride &) = delete;
    CursorOverride &operator=(const CursorOverride &) = delete;

    // Gives the cursor back before the end of the scope (before a message box).
    void Release();

private:
    bool m_active = false;
};

} // namespace zelt
