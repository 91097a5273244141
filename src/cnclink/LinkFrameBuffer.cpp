/*
 * Release and every sixteenth Clear since the last review or Release compare the buffer's room
 * with its largest use; for example, 8 MiB of room after frames of at most 3 MiB is freed.
 */
#include "LinkFrameBuffer.h"

#include <algorithm>

namespace zelt {

void FrameBuffer::Clear()
{
    m_largestUse = std::max(m_largestUse, m_bytes.size());
    m_bytes.clear();
    if (++m_clears < ReviewEvery)
        return;
    if (m_bytes.capacity() > KeptBytes && m_bytes.capacity() / 2 > m_largestUse)
        std::string().swap(m_bytes);
    m_clears = 0;
    m_largestUse = 0;
}

void FrameBuffer::Release()
{
    std::string().swap(m_bytes);
    m_clears = 0;
    m_largestUse = 0;
}

} // namespace zelt
