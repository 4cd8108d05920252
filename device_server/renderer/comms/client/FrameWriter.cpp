/*
 * Appends the fields to one growing buffer whose first four bytes are held back for the total
 * length, known only once the last field is in.
 */
#include "device_server/renderer/comms/client/FrameWriter.h"

#include <cstring>

namespace Dolby::Comms
{
    namespace
    {
        void putNumber (std::uint8_t* at, std::uint32_t value)
        {
            at[0] = (std::uint8_t) (value >> 24);
            at[1] = (std::uint8_t) (value >> 16);
            at[2] = (std::uint8_t) (value >> 8);
            at[3] = (std::uint8_t) value;
        }

        std::size_t padding (std::size_t size)     { return (4 - size % 4) % 4; }
    }

    FrameWriter::FrameWriter (std::uint32_t type)
        : bytes (4, 0)
    {
        number (type);
    }

    FrameWriter& FrameWriter::number (std::uint32_t value)
    {
        const auto at = bytes.size();
        bytes.resize (at + 4);
        putNumber (bytes.data() + at, value);
        return *this;
    }

    FrameWriter& FrameWriter::blob (const void* data, std::size_t size)
    {
        number ((std::uint32_t) size);
        // Taken after number() has grown the buffer, so the data starts right behind its length
        // word.
        const auto at = bytes.size();
        bytes.resize (at + size + padding (size), 0);

        if (size > 0)
            std::memcpy (bytes.data() + at, data, size);

        return *this;
    }

    FrameWriter& FrameWriter::item (const Item& item)
    {
        const auto size = item.serializedSize();
        number ((std::uint32_t) size);
        const auto at = bytes.size();
        bytes.resize (at + size + padding (size), 0);
        item.writeTo (bytes.data() + at, size);
        return *this;
    }

    std::vector<std::uint8_t> FrameWriter::finish()
    {
        // The length counts its own four bytes: a frame with a type and no fields says 8.
        putNumber (bytes.data(), (std::uint32_t) bytes.size());
        // Hands the buffer over without a copy and leaves the writer empty, so finish() is called
        // once per writer.
        return std::move (bytes);
    }
}
