#pragma once

#include "device_server/renderer/comms/items/Item.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Dolby::Comms
{
    /** Builds one frame: its length word (counting itself), its message type and its big-endian fields;
        blobs are padded with zero bytes to a multiple of 4.
    */
    class FrameWriter
    {
    public:
        explicit FrameWriter (std::uint32_t type);

        FrameWriter& number (std::uint32_t value);
        FrameWriter& blob (const void* data, std::size_t size);
        FrameWriter& text (const std::string& utf8)     { return blob (utf8.data(), utf8.size()); }

        /** The item's archive as a blob, encoded in place into exactly the bytes it needs. */
        FrameWriter& item (const Item& item);

        /** The finished frame. */
        std::vector<std::uint8_t> finish();

    private:
        std::vector<std::uint8_t> bytes;
    };
}
