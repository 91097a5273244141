#include "LinkFrame.h"

#include <stdexcept>

namespace zelt {

namespace {

constexpr std::size_t KeptBufferBytes = 1024 * 1024;
constexpr std::size_t LargeFieldBytes = 64 * 1024;

void PutU32(std::string &out, std::uint32_t value)
{
    out.push_back(char((value >> 24) & 0xff));
    out.push_back(char((value >> 16) & 0xff));
    out.push_back(char((value >> 8) & 0xff));
    out.push_back(char(value & 0xff));
}

std::uint32_t GetU32(const char *at)
{
    const auto *bytes = reinterpret_cast<const unsigned char *>(at);
    return (std::uint32_t(bytes[0]) << 24) | (std::uint32_t(bytes[1]) << 16)
        | (std::uint32_t(bytes[2]) << 8) | std::uint32_t(bytes[3]);
}

std::uint16_t GetU16(const char *at)
{
    const auto *bytes = reinterpret_cast<const unsigned char *>(at);
    return std::uint16_t((bytes[0] << 8) | bytes[1]);
}

} // namespace

std::string EncodeFrame(const FrameFields &fields)
{
    if (fields.empty())
        throw std::length_error("frame field count out of range");
    FrameFields head(fields.begin(), fields.end() - 1);
    return EncodeFrame(head, fields.back());
}

std::string EncodeFrame(const FrameFields &head, std::string_view last)
{
    const std::size_t count = head.size() + 1;
    if (count > MaxFrameFields)
        throw std::length_error("frame field count out of range");
    std::size_t payload = 2 + 4 + last.size();
    for (const std::string &field : head)
        payload += 4 + field.size();
    if (payload > MaxFramePayload)
        throw std::length_error("frame larger than the link allows");

    std::string out;
    out.reserve(FrameHeaderBytes + payload);
    out.append("ZC");
    out.push_back(char(FrameVersion));
    out.push_back('\0');
    PutU32(out, std::uint32_t(payload));
    out.push_back(char((count >> 8) & 0xff));
    out.push_back(char(count & 0xff));
    for (const std::string &field : head) {
        PutU32(out, std::uint32_t(field.size()));
        out.append(field);
    }
    PutU32(out, std::uint32_t(last.size()));
    out.append(last);
    return out;
}

void FrameDecoder::Feed(std::string_view bytes)
{
    if (m_failed)
        return;
    // Drop what earlier frames consumed before the buffer grows again, so a long-lived
    // connection does not keep every byte it ever received.
    if (m_start > 65536 && m_start * 2 > m_buffer.size()) {
        m_buffer.erase(0, m_start);
        m_start = 0;
    }
    m_buffer.append(bytes);
}

FrameDecoder::Result FrameDecoder::Next(FrameFields &fields)
{
    fields.clear();
    if (m_failed)
        return Result::Error;
    const std::size_t available = m_buffer.size() - m_start;
    const char *head = m_buffer.data() + m_start;

    // Check the header byte by byte as it arrives, so garbage is refused at once
    // instead of after waiting for a length that will never come.
    const char magic[3] = {'Z', 'C', char(FrameVersion)};
    for (std::size_t i = 0; i < 3 && i < available; ++i) {
        if (head[i] != magic[i])
            return Fail("not a link frame (bad header)");
    }
    if (available >= 4 && head[3] != '\0')
        return Fail("not a link frame (bad header)");
    if (available < FrameHeaderBytes)
        return Result::NeedMore;

    const std::uint32_t payload = GetU32(head + 4);
    if (payload < 2)
        return Fail("frame payload too short");
    if (payload > MaxFramePayload)
        return Fail("frame payload larger than the link allows");
    if (available - FrameHeaderBytes < payload)
        return Result::NeedMore;

    const char *cursor = head + FrameHeaderBytes;
    const char *end = cursor + payload;
    const std::size_t count = GetU16(cursor);
    cursor += 2;
    if (count == 0 || count > MaxFrameFields)
        return Fail("frame field count out of range");
    // Where each field lies in the buffer: the frame is checked whole before any field is
    // copied out of it.
    std::vector<std::pair<const char *, std::uint32_t>> spans;
    spans.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        if (end - cursor < 4)
            return Fail("frame field header cut off");
        const std::uint32_t length = GetU32(cursor);
        cursor += 4;
        if (std::size_t(end - cursor) < length)
            return Fail("frame field longer than its frame");
        spans.emplace_back(cursor, length);
        cursor += length;
    }
    if (cursor != end)
        return Fail("frame holds bytes after its last field");

    const std::size_t frameEnd = m_start + FrameHeaderBytes + payload;
    const auto [lastAt, lastLength] = spans.back();
    // A large last field (a file's bytes) that ends what is buffered takes the buffer's
    // storage instead of a copy of its own: a file frame is copied once less.
    const bool takeBuffer = frameEnd == m_buffer.size() && lastLength >= LargeFieldBytes;
    FrameFields decoded;
    decoded.reserve(count);
    for (std::size_t i = 0; i + (takeBuffer ? 1 : 0) < count; ++i)
        decoded.emplace_back(spans[i].first, spans[i].second);
    if (takeBuffer) {
        m_buffer.erase(0, std::size_t(lastAt - m_buffer.data()));
        decoded.push_back(std::move(m_buffer));
        m_buffer = std::string();
        m_start = 0;
    } else {
        m_start = frameEnd;
        if (m_start == m_buffer.size()) {
            m_buffer.clear();
            m_start = 0;
            // The room a large frame took is given back, not held for the life of the
            // connection.
            if (m_buffer.capacity() > KeptBufferBytes)
                m_buffer.shrink_to_fit();
        }
    }
    fields = std::move(decoded);
    return Result::Frame;
}

void FrameDecoder::Reset()
{
    m_buffer.clear();
    m_start = 0;
    m_failed = false;
    m_error.clear();
}

FrameDecoder::Result FrameDecoder::Fail(std::string text)
{
    m_failed = true;
    m_error = std::move(text);
    m_buffer.clear();
    m_start = 0;
    return Result::Error;
}

} // namespace zelt
