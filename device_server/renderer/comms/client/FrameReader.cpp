/*
 * Walks one frame field by field, checking before each read that the bytes are there, so short
 * input ends in a ProtocolError.
 */
#include "device_server/renderer/comms/client/FrameReader.h"

namespace Dolby::Comms
{
    FrameReader::FrameReader (const std::uint8_t* f, std::size_t s)
        : frame (f), size (s)
    {
        // Reading starts at byte 8, so a smaller size would make remaining() wrap around.
        if (size < 8)
            throw ProtocolError ("frame shorter than its header");

        type = numberAt (frame + 4);
    }

    std::uint32_t FrameReader::number()
    {
        if (remaining() < 4)
            throw ProtocolError ("frame ends before its fields");

        const auto value = numberAt (frame + position);
        position += 4;
        return value;
    }

    FrameReader::Blob FrameReader::blob()
    {
        const auto length = (std::size_t) number();
        // The outer modulo adds nothing to full multiples: length 5 takes 8 bytes, length 8 stays
        // 8.
        const auto padded = length + (4 - length % 4) % 4;

        if (padded > remaining())
            throw ProtocolError ("frame ends before its fields");

        // Points into the frame itself, so it lasts only as long as those bytes.
        const Blob result { frame + position, length };
        position += padded;
        return result;
    }

    void FrameReader::expectEnd() const
    {
        if (position != size)
            throw ProtocolError ("bytes left at the end of a frame");
    }
}
