/*
 * Declares an output archive that puts values into a buffer supplied by the caller, with a cursor
 * marking how far writing has got. The buffer is held as a raw pointer, so it must stay alive
 * while the archive writes. The capacity has to be known beforehand, which makes a sizing pass
 * over the same data the natural first step.
 */
#pragma once

#include "device_server/renderer/comms/serialization/Archive.h"

#include <cstddef>

namespace Dolby::Comms_Serialization
{
    /** Writes into a caller's buffer of fixed capacity (sized by BinarySizeCalculator); never grows
        it. Running out of room fails with a std::runtime_error.
    */
    class BinaryOutputArchive : public OutputArchive
    {
    public:
        BinaryOutputArchive (std::uint8_t* buffer, std::size_t capacity, int byteOrder);

        void end() override;
        void value (ReferencedData& v) override;
        void value (std::uint64_t& v) override;
        void value (std::uint32_t& v) override;
        void value (std::int64_t& v) override;
        void value (std::int32_t& v) override;
        void value (bool& v) override;
        void value (double& v) override;
        void value (float& v) override;
        void value (std::string& v) override;
        Archive& key (const char* name) override;

        /* Measured from start to cursor, so start must stay at the buffer's first byte: a cursor
           14 bytes further on gives 14. */
        std::size_t getBytesWritten() const noexcept    { return (std::size_t) (cursor - start); }

    private:
        std::uint8_t* reserve (std::size_t count);
        template <typename T> void fixed (char tag, const T& v);
        void counted (char tag, const void* bytes, std::size_t count);

        std::uint8_t* start;
        std::uint8_t* cursor;
        std::size_t remaining;
        int openScopes = 0;
        bool swap;
    };
}
