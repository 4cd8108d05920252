#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>

namespace Dolby::Comms
{
    /** A received frame or the remains of one is malformed: the connection is closed. */
    struct ProtocolError : std::runtime_error
    {
        using std::runtime_error::runtime_error;
    };

    /** Reads the fields of one whole frame, never past its end. */
    class FrameReader
    {
    public:
        /** Over a frame whose length word has been checked against the bytes given. */
        FrameReader (const std::uint8_t* frame, std::size_t size);

        std::uint32_t getType() const noexcept  { return type; }

        /** The big-endian number at the bytes (four of them must be there). */
        static std::uint32_t numberAt (const std::uint8_t* at) noexcept
        {
            return ((std::uint32_t) at[0] << 24) | ((std::uint32_t) at[1] << 16) | ((std::uint32_t) at[2] << 8) | at[3];
        }

        std::uint32_t number();

        struct Blob
        {
            const std::uint8_t* data;
            std::size_t size;
        };

        /** A blob's bytes (its padding skipped). */
        Blob blob();

        std::size_t remaining() const noexcept  { return size - position; }

        /** Throws unless every byte of the frame has been read. */
        void expectEnd() const;

    private:
        const std::uint8_t* frame;
        std::size_t size;
        std::size_t position = 8;
        std::uint32_t type = 0;
    };
}
