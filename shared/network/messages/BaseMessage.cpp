/*
 * Turns a message into bytes and back by walking one table of member offsets, filled while the
 * constructors run. Since this constructor runs first, the type byte leads every payload.
 */
#include "shared/network/messages/BaseMessage.h"

namespace maronel::network
{
    BaseMessage::BaseMessage()
    {
        addUInt8Field (&type);
    }

    void BaseMessage::addDescriptor (const void* member, Writer writer, Reader reader)
    {
        const auto offset = static_cast<const char*> (member) - reinterpret_cast<const char*> (this);

        // Only members of this message can be fields: the offset must stay valid in every copy.
        jassert (offset >= 0 && offset < 65536);

        fields.push_back ({ offset, writer, reader });
    }

    void BaseMessage::serialise (NetworkStream& stream) const
    {
        const auto* base = reinterpret_cast<const char*> (this);

        for (const auto& field : fields)
            field.write (base + field.offset, stream);
    }

    // Fields are overwritten one by one, so when a reader throws, those before it already hold the
    // new data and the message should be discarded.
    void BaseMessage::deserialise (NetworkStream& stream)
    {
        address = stream.address;
        connectionId = stream.connectionId;
        transport = stream.transport;

        auto* base = reinterpret_cast<char*> (this);

        for (const auto& field : fields)
            field.read (base + field.offset, stream);
    }
}
