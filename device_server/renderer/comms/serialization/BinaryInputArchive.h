#pragma once

#include "device_server/renderer/comms/serialization/Archive.h"

#include <cstddef>

namespace Dolby::Comms_Serialization
{
    /** Reads a received blob, checking every tag and key name against the schema; the first element
        that does not match fails with a std::runtime_error. Never reads past the blob, whatever a
        length in it says; refuses blobs, scopes and element counts beyond the archive's limits.
    */
    class BinaryInputArchive : public InputArchive
    {
    public:
        BinaryInputArchive (const std::uint8_t* data, std::size_t size, int byteOrder);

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

        bool isExhausted() const override       { return remaining == 0; }

    private:
        void expectTag (char tag);
        const std::uint8_t* take (std::size_t count);
        std::uint32_t length();
        template <typename T> T fixed (char tag);

        const std::uint8_t* start;
        const std::uint8_t* cursor;
        std::size_t remaining;
        int openScopes = 0;
        bool swap;
    };
}
