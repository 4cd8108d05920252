#pragma once

#include "shared/bytes/LittleEndian.h"

#include "TavraBuildSettings.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace tavra::test
{
    /** The fields of a firmware image file, written out as the updater reads them. Images are laid out after
        the record table in order unless records are given explicitly. */
    struct FirmwareFile
    {
        std::uint32_t headerLength = 32; // fixed fields and a 16-byte name field
        std::uint16_t vendorId = tavra::build::makerVendorId, productId = 0x0013;
        std::uint8_t version[3] = { 1, 2, 3 };
        std::uint32_t recordStride = 8;
        std::string name = "TAVRA Mini";
        std::vector<std::vector<std::uint8_t>> images;

        struct Record
        {
            std::uint32_t offset, size;
        };

        std::vector<Record> records; // when empty: one per image, where the image lies
        int imageCount = -1;         // when negative: the number of records

        /** The image bytes i of a file: a counting pattern that differs per image. */
        static std::vector<std::uint8_t> pattern (std::size_t size, int seed)
        {
            std::vector<std::uint8_t> bytes (size);

            for (std::size_t i = 0; i < size; ++i)
                bytes[i] = static_cast<std::uint8_t> (i * 7 + static_cast<std::size_t> (seed) * 31);

            return bytes;
        }

        std::uint32_t recordsStart() const { return 16 + headerLength; }

        std::vector<std::uint8_t> build() const
        {
            std::vector<std::uint8_t> out (std::begin ("MARONEL_FIRMWARE"), std::begin ("MARONEL_FIRMWARE") + 16);
            append (out, headerLength);
            append (out, vendorId);
            append (out, productId);
            out.insert (out.end(), version, version + 3);

            auto list = records;
            auto position = recordsStart() + static_cast<std::uint32_t> (images.size() == 0 ? 0 : (images.size() - 1) * recordStride + 8);

            if (list.empty())
                for (const auto& image : images)
                {
                    list.push_back ({ position, static_cast<std::uint32_t> (image.size()) });
                    position += static_cast<std::uint32_t> (image.size());
                }

            out.push_back (static_cast<std::uint8_t> (imageCount < 0 ? list.size() : static_cast<std::size_t> (imageCount)));
            append (out, recordStride);

            // The name field, cut or padded with zeros to its length.
            for (std::uint32_t i = 0; i + 16 < headerLength; ++i)
                out.push_back (i < name.size() ? static_cast<std::uint8_t> (name[i]) : 0);

            for (std::size_t i = 0; i < list.size(); ++i)
            {
                const auto at = recordsStart() + i * recordStride;

                if (out.size() < at + 8)
                    out.resize (at + 8, 0xEE); // the gap between records is ignored

                tavra::littleEndian::put (out.data() + at, list[i].offset);
                tavra::littleEndian::put (out.data() + at + 4, list[i].size);
            }

            for (const auto& image : images)
                out.insert (out.end(), image.begin(), image.end());

            return out;
        }

    private:
        template <typename Int>
        static void append (std::vector<std::uint8_t>& out, Int value)
        {
            out.resize (out.size() + sizeof (Int));
            tavra::littleEndian::put (out.data() + out.size() - sizeof (Int), value);
        }
    };
}
