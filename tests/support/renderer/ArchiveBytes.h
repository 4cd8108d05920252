#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace tavra::test
{
    /** Builds keyed-archive bytes by hand, big-endian, element by element: the reference the encoder
        is checked against, and malformed blobs for the decoder.
    */
    class ArchiveBytes
    {
    public:
        ArchiveBytes& key (const std::string& name)     { return counted ('k', name); }
        ArchiveBytes& str (const std::string& text)     { return counted ('s', text); }
        ArchiveBytes& i32 (std::int32_t v)              { return tagged ('i', (std::uint64_t) (std::uint32_t) v, 4); }
        ArchiveBytes& u32 (std::uint32_t v)             { return tagged ('u', v, 4); }
        ArchiveBytes& i64 (std::int64_t v)              { return tagged ('I', (std::uint64_t) v, 8); }
        ArchiveBytes& u64 (std::uint64_t v)             { return tagged ('U', v, 8); }
        ArchiveBytes& boolean (std::uint32_t v)         { return tagged ('b', v, 4); }

        ArchiveBytes& f32 (float v)
        {
            std::uint32_t bits;
            static_assert (sizeof (bits) == sizeof (v));
            __builtin_memcpy (&bits, &v, 4);
            return tagged ('f', bits, 4);
        }

        /** An optional in its defined/value form, the value given as the bytes after key "value". */
        ArchiveBytes& optional (bool defined, const ArchiveBytes& value)
        {
            key ("defined").boolean (defined ? 1 : 0).key ("value");
            return raw (value.bytes);
        }

        ArchiveBytes& raw (const std::vector<std::uint8_t>& more)
        {
            bytes.insert (bytes.end(), more.begin(), more.end());
            return *this;
        }

        ArchiveBytes& raw (std::initializer_list<std::uint8_t> more)
        {
            bytes.insert (bytes.end(), more.begin(), more.end());
            return *this;
        }

        /** A 32-bit number as it stands in a length word. */
        ArchiveBytes& word (std::uint32_t v)
        {
            for (int shift = 24; shift >= 0; shift -= 8)
                bytes.push_back ((std::uint8_t) (v >> shift));

            return *this;
        }

        std::vector<std::uint8_t> bytes;

    private:
        ArchiveBytes& counted (char tag, const std::string& text)
        {
            bytes.push_back ((std::uint8_t) tag);
            word ((std::uint32_t) text.size());
            bytes.insert (bytes.end(), text.begin(), text.end());
            return *this;
        }

        ArchiveBytes& tagged (char tag, std::uint64_t v, int size)
        {
            bytes.push_back ((std::uint8_t) tag);

            for (int shift = (size - 1) * 8; shift >= 0; shift -= 8)
                bytes.push_back ((std::uint8_t) (v >> shift));

            return *this;
        }
    };

    /** The layout list of the protocol's example: "7.1.4" and "2.0", the second active, switchable (143 bytes). */
    inline std::vector<std::uint8_t> exampleLayoutArchive()
    {
        return ArchiveBytes().key ("MonitoringSpeakerLayout")
                   .key ("availableLayouts").key ("size").u32 (2)
                   .key ("elem").str ("7.1.4").key ("elem").str ("2.0")
                   .key ("activeLayout").i32 (1)
                   .key ("isSwitchable").boolean (1).bytes;
    }
}
