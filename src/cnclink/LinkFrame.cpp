#include "LinkFrame.h"

#include <stdexcept>

namespace zelt {

namespace {

// Consumed bytes at the front of the buffer are dropped once there are more of them than
// this and they are the larger part of it, so a long-lived connection does not keep every
// byte it ever received.
constexpr std::size_t CompactBytes = 65536;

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

// Appends one frame to the bytes.
void AppendFrame(std::string &out, const FrameFields &head, std::string_view last)
{
    const std::size_t count = head.size() + 1;
    if (count > MaxFrameFields)
        throw std::length_error("frame field count out of range");
    std::size_t payload = 2 + 4 + last.size();
    for (const std::string &field : head)
        payload += 4 + field.size();
    if (payload > MaxFramePayload)
        throw std::length_error("frame larger than the link allows");

    out.reserve(out.size() + FrameHeaderBytes + payload);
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
    std::string out;
    AppendFrame(out, head, last);
    return out;
}

std::string_view FrameEncoder::Encode(const FrameFields &head, std::string_view last)
{
    m_buffer.Clear();
    AppendFrame(m_buffer.Bytes(), head, last);
    return m_buffer.Bytes();
}

void FrameDecoder::Feed(std::string_view bytes)
{
    if (m_failed)
        return;
    DropConsumed();
    std::string &buffer = m_buffer.Bytes();
    if (m_start > CompactBytes && m_start * 2 > buffer.size()) {
        buffer.erase(0, m_start);
        m_start = 0;
    }
    buffer.append(bytes);
}

void FrameDecoder::DropConsumed()
{
    if (m_start == 0 || m_start != m_buffer.Bytes().size())
        return;
    m_buffer.Clear();
    m_start = 0;
}

FrameDecoder::Result FrameDecoder::Next(FrameView &fields)
{
    fields.clear();
    if (m_failed)
        return Result::Error;
    DropConsumed();
    const std::string &buffer = m_buffer.Bytes();
    const std::size_t available = buffer.size() - m_start;
    const char *head = buffer.data() + m_start;

    // Check the header byte by byte as it arrives, so garbage is refused at once
    // instead of after waiting for a length that will never come.
    const char magic[3] = {'Z', 'C', char(FrameVersion)};
    for (std::size_t i = 0; i < 3 && i < available; ++i) {
        if (head[i] != magic[i])
            return Fail(fields, "not a link frame (bad header)");
    }
    if (available >= 4 && head[3] != '\0')
        return Fail(fields, "not a link frame (bad header)");
    if (available < FrameHeaderBytes)
        return Result::NeedMore;

    const std::uint32_t payload = GetU32(head + 4);
    if (payload < 2)
        return Fail(fields, "frame payload too short");
    if (payload > MaxFramePayload)
        return Fail(fields, "frame payload larger than the link allows");
    if (available - FrameHeaderBytes < payload)
        return Result::NeedMore;

    const char *cursor = head + FrameHeaderBytes;
    const char *end = cursor + payload;
    const std::size_t count = GetU16(cursor);
    cursor += 2;
    if (count == 0 || count > MaxFrameFields)
        return Fail(fields, "frame field count out of range");
    // The frame is checked whole before any field is handed out.
    fields.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        if (end - cursor < 4)
            return Fail(fields, "frame field header cut off");
        const std::uint32_t length = GetU32(cursor);
        cursor += 4;
        if (std::size_t(end - cursor) < length)
            return Fail(fields, "frame field longer than its frame");
        fields.emplace_back(cursor, length);
        cursor += length;
    }
    if (cursor != end)
        return Fail(fields, "frame holds bytes after its last field");
    // The frame's bytes stay where they are until the next call: the fields look at them.
    m_start += FrameHeaderBytes + payload;
    return Result::Frame;
}

void FrameDecoder::Reset()
{
    m_buffer.Release();
    m_start = 0;
    m_failed = false;
    m_error.clear();
}

FrameDecoder::Result FrameDecoder::Fail(FrameView &fields, std::string text)
{
    fields.clear();
    m_failed = true;
    m_error = std::move(text);
    m_buffer.Release();
    m_start = 0;
    return Result::Error;
}

} // namespace zelt
