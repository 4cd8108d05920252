#pragma once

#include "device_server/renderer/comms/items/Item.h"

#include <cstdint>
#include <memory>

namespace Dolby::Comms
{
    /** Creates the item a received type id names. */
    class ItemFactory
    {
    public:
        virtual ~ItemFactory() = default;

        /** A new item of the type, with the index for per-channel types (which throw
            Item::ChannelIndexOutOfRange for 128 and more); none for an id that names no type.
        */
        virtual std::unique_ptr<Item> create (std::uint32_t typeId, std::uint32_t index) const = 0;
    };

    /** The factory of every item type of the protocol. */
    class Factory : public ItemFactory
    {
    public:
        std::unique_ptr<Item> create (std::uint32_t typeId, std::uint32_t index) const override;

        /** The process's factory. */
        static const Factory& instance();
    };

    /** The protocol version the hello carries, and the library's version text. */
    constexpr std::uint32_t protocolVersion = 3;
    constexpr const char* libraryVersion = "v3.1.0--5861794";
}
