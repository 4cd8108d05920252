#pragma once

#include <cstdint>
#include <string>

namespace Dolby::Comms_Serialization
{
    /** A view of caller-owned bytes that an opaque value fills or is written from. */
    struct ReferencedData
    {
        std::uint8_t* data = nullptr;
        std::uint32_t size = 0;
    };

    /** The keyed archive an item serializes itself against: one serialize function for counting,
        writing and reading. Every value is taken by reference: read when writing, filled when reading.
        A key opens a scope; each value closes one, and an object's key is closed by an explicit end().
    */
    class Archive
    {
    public:
        virtual ~Archive() = default;

        virtual void end() = 0;
        virtual void value (ReferencedData& v) = 0;
        virtual void value (std::uint64_t& v) = 0;
        virtual void value (std::uint32_t& v) = 0;
        virtual void value (std::int64_t& v) = 0;
        virtual void value (std::int32_t& v) = 0;
        virtual void value (bool& v) = 0;
        virtual void value (double& v) = 0;
        virtual void value (float& v) = 0;
        virtual void value (std::string& v) = 0;

        /** Writes or checks the key (a zero-terminated name) and opens a scope. */
        virtual Archive& key (const char* name) = 0;

        virtual bool isLoading() const = 0;
        virtual bool isExhausted() const = 0;

        /** The limits every archive keeps, whoever wrote the bytes. */
        static constexpr int maxOpenScopes = 32;
        static constexpr std::uint32_t maxElements = 4096;
        static constexpr std::uint32_t maxArchiveBytes = 1u << 20;
    };

    class InputArchive : public Archive
    {
    public:
        bool isLoading() const override         { return true; }
    };

    class OutputArchive : public Archive
    {
    public:
        bool isLoading() const override         { return false; }
        bool isExhausted() const override       { return false; }
    };

    /** Wire byte order numbers. */
    enum ByteOrder : int
    {
        littleEndian = 1,
        bigEndian = 2
    };
}
