#pragma once
// LinkFrame: the frames of the link's byte stream.

#include "LinkFrameBuffer.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zelt {

// The fields of one frame: the telegram name first, then its arguments as bytes.
using FrameFields = std::vector<std::string>;
// The fields of a frame as the decoder found them: views into its buffer, valid until the
// decoder is next fed, asked for a frame or reset.
using FrameView = std::vector<std::string_view>;

// A frame is an 8-byte header ("ZC", version 1, a zero byte, the payload length as a
// 32-bit big-endian number) and a payload: the field count as a 16-bit big-endian
// number, then each field as its 32-bit big-endian length and its bytes.
inline constexpr std::size_t FrameHeaderBytes = 8;
inline constexpr std::uint8_t FrameVersion = 1;
// A part program of several megabytes must fit; anything larger is a broken peer.
inline constexpr std::uint32_t MaxFramePayload = 64u * 1024u * 1024u;
inline constexpr std::size_t MaxFrameFields = 64;

// Builds one frame; throws std::length_error when the fields exceed the limits above.
std::string EncodeFrame(const FrameFields &fields);
// The same with the last field taken straight from the caller's bytes, so that a file's
// contents are copied once, into the frame.
std::string EncodeFrame(const FrameFields &head, std::string_view last);

// Builds the frames of one connection in a buffer kept from frame to frame.
class FrameEncoder
{
public:
    // The frame of the fields, valid until the next call; throws as EncodeFrame does.
    std::string_view Encode(const FrameFields &head, std::string_view last);
    std::size_t Room() const { return m_buffer.Room(); }

private:
    FrameBuffer m_buffer;
};

// Cuts a byte stream into frames. Once a frame is malformed the stream has lost its
// framing for good: the decoder stays failed and the connection must be closed. The
// bytes wait in a buffer kept from frame to frame, and a frame's fields are handed out
// as views into it, so a file's bytes are copied once on their way through.
class FrameDecoder
{
public:
    enum class Result { NeedMore, Frame, Error };

    void Feed(std::string_view bytes);

    // Takes the next complete frame from the buffered bytes.
    Result Next(FrameView &fields);

    bool Failed() const { return m_failed; }
    const std::string &ErrorText() const { return m_error; }
    std::size_t BufferedBytes() const { return m_buffer.Bytes().size() - m_start; }
    std::size_t Room() const { return m_buffer.Room(); }
    void Reset();

private:
    // Fails the stream for good; no field is left looking at the bytes given up.
    Result Fail(FrameView &fields, std::string text);
    // Drops the frames already handed out once nothing else is buffered.
    void DropConsumed();

    FrameBuffer m_buffer;
    std::size_t m_start = 0;
    bool m_failed = false;
    std::string m_error;
};

} // namespace zelt
