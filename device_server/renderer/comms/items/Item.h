#pragma once

#include "device_server/renderer/comms/serialization/Archive.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <typeinfo>
#include <vector>

namespace Dolby::Comms
{
    /** What an item class is on the wire: its type id, its kind and how many instances exist. */
    struct TypeInfo
    {
        std::uint32_t id = 0;
        std::uint32_t kind = 0;
        std::uint32_t count = 0;
    };

    /** A typed record of the renderer's state, carried as a keyed archive. */
    class Item
    {
    public:
        struct WrongType : std::exception
        {
            const char* what() const noexcept override     { return "WrongType"; }
        };

        struct ChannelIndexOutOfRange : std::exception
        {
            const char* what() const noexcept override     { return "ChannelIndexOutOfRange"; }
        };

        virtual ~Item() = default;

        virtual TypeInfo typeInfo() const = 0;

        /** Writes, counts or reads the item's members (one function for all three). */
        virtual void serialize (Dolby::Comms_Serialization::Archive& archive) = 0;

        /** Same class, same index, equal members. */
        virtual bool equals (const Item& other) const = 0;

        /** The encoded size in bytes. */
        std::size_t serializedSize() const;

        /** Encodes big-endian into exactly serializedSize() bytes; throws when the buffer is too small. */
        bool writeTo (std::uint8_t* buffer, std::size_t size) const;

        /** The item's archive in a buffer of its own. */
        std::vector<std::uint8_t> toBytes() const;

        /** Decodes a big-endian blob into this item; throws on any mismatch (the item is then partly filled). */
        bool readFrom (const std::uint8_t* blob, std::size_t size);

        /** The channel number of per-channel types, 0 for the others. */
        std::uint64_t index = 0;

    protected:
        Item() = default;
        Item (const Item&) = default;
        Item& operator= (const Item&) = default;

        /** True when the other item is of this item's class and has its index. */
        bool sameClassAndIndex (const Item& other) const noexcept
        {
            return typeid (*this) == typeid (other) && index == other.index;
        }
    };

    template <std::uint32_t id, std::uint32_t kind, std::uint32_t count>
    class TItem : public Item
    {
    public:
        static constexpr std::uint32_t typeId = id;

        TypeInfo typeInfo() const override      { return { id, kind, count }; }
    };

    /** A type of which one instance exists (index 0). */
    template <std::uint32_t id, std::uint32_t kind>
    class SingleItem : public TItem<id, kind, 1>
    {
    };

    /** A per-channel type: its index is the channel, below count. */
    template <std::uint32_t id, std::uint32_t kind, std::uint32_t count>
    class ChannelItem : public TItem<id, kind, count>
    {
    public:
        explicit ChannelItem (std::uint64_t channel)
        {
            if (channel >= count)
                throw Item::ChannelIndexOutOfRange();

            this->index = channel;
        }
    };
}
