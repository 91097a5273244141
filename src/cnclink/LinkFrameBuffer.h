#pragma once
// LinkFrameBuffer: the bytes of the link's frames, in memory kept from frame to frame.
#include <cstddef>
#include <string>

namespace zelt {

// The bytes of the link's frames on their way in or out, in memory kept from frame to
// frame: a stream of large files is written into the same pages again instead of fresh
// ones the kernel must clear for every frame. Room well beyond what the recent frames
// needed is given back, so one large file does not hold its memory for the life of the
// connection.
class FrameBuffer
{
public:
    // Room up to this is always kept; above it, room more than twice the largest use
    // since the last review is given back at the review.
    static constexpr std::size_t KeptBytes = 1024 * 1024;
    static constexpr int ReviewEvery = 16;

    std::string &Bytes() { return m_bytes; }
    const std::string &Bytes() const { return m_bytes; }
    std::size_t Room() const { return m_bytes.capacity(); }

    // Empties the buffer for the next frames, keeping its room unless a review finds the
    // frames of late needed far less of it.
    void Clear();
    // Empties the buffer and gives all its room back (a connection that ended).
    void Release();

private:
    std::string m_bytes;
    std::size_t m_largestUse = 0;
    int m_clears = 0;
};

} // namespace zelt
