/*
 * Adds up serialized sizes without writing a byte: the value overloads and key add to one running
 * total, which getSize returns. Nothing here sets the total back to 0, so measure each archive
 * with a fresh object. The amounts must stay equal to what BinaryOutputArchive writes, because its
 * buffer is sized from them.
 */
#pragma once

#include "device_server/renderer/comms/serialization/Archive.h"

#include <cstddef>

namespace Dolby::Comms_Serialization
{
    /** Counts the bytes BinaryOutputArchive would write for the same data. */
    class BinarySizeCalculator : public OutputArchive
    {
    public:
        std::size_t getSize() const noexcept    { return size; }

        void end() override {}
        void value (ReferencedData& v) override { size += 5 + (std::size_t) v.size; }
        void value (std::uint64_t&) override    { size += 9; }
        void value (std::uint32_t&) override    { size += 5; }
        void value (std::int64_t&) override     { size += 9; }
        void value (std::int32_t&) override     { size += 5; }
        void value (bool&) override             { size += 5; }
        void value (double&) override           { size += 9; }
        void value (float&) override            { size += 5; }
        /* The text's length is added to the fixed part: "abc" counts 5 + 3 = 8. */
        void value (std::string& v) override    { size += 5 + v.size(); }
        Archive& key (const char* name) override;

    private:
        std::size_t size = 0;
    };
}
