#pragma once

#include "shared/network/messages/FieldCodecs.h"
#include "shared/network/messages/NetworkStream.h"

#include <juce_core/juce_core.h>

#include <cstddef>
#include <vector>

namespace maronel::network
{
    /** The root of every network message: an ordered table of typed fields that both serialises the
        message and decodes it, so a message class lists its members exactly once.

        A message class registers each member in its constructor, in wire order, base class first.
        The table records each member by its offset inside the message, so the compiler-generated
        copy of a derived message points into the copy. Copying a BaseMessage on its own would slice
        a derived message, so that copy is reserved for derived classes.
    */
    class BaseMessage
    {
    public:
        BaseMessage();
        virtual ~BaseMessage() = default;

        /** Runs every field's writer in table order. Throws MaronelNetworkException when the stream lacks room. */
        virtual void serialise (NetworkStream& stream) const;

        /** Copies the stream's envelope into the message, then runs every field's reader in table order.
            Throws MaronelNetworkException when the data lacks bytes; bytes after the last field are ignored.
        */
        virtual void deserialise (NetworkStream& stream);

        /** The message id, the first byte of every payload. */
        juce::uint8 type = 0;

        // Envelope: the peer address of a received message, or the destination of an outgoing UDP unicast.
        juce::String address;
        juce::int32 connectionId = -1;
        juce::int32 transport = 0;

    protected:
        BaseMessage (const BaseMessage&) = default;
        BaseMessage (BaseMessage&&) = default;
        BaseMessage& operator= (const BaseMessage&) = default;
        BaseMessage& operator= (BaseMessage&&) = default;

        void addUInt8Field (juce::uint8* member)                        { addField<juce::uint8, writeUInt8, readUInt8> (member); }
        void addInt32Field (juce::int32* member)                        { addField<juce::int32, writeInt32, readInt32> (member); }
        /** Always written; read as 0 when a peer sent the message without it (the last field only). */
        void addOptionalInt32Field (juce::int32* member)                { addField<juce::int32, writeInt32, readOptionalInt32> (member); }
        void addInt64Field (juce::int64* member)                        { addField<juce::int64, writeInt64, readInt64> (member); }
        void addDoubleField (double* member)                            { addField<double, writeDouble, readDouble> (member); }
        void addStringField (juce::String* member)                      { addField<juce::String, writeString, readString> (member); }
        void addVarField (juce::var* member)                            { addField<juce::var, writeVar, readVar> (member); }
        void addMemoryBlockField (juce::MemoryBlock* member)            { addField<juce::MemoryBlock, writeMemoryBlock, readMemoryBlock> (member); }
        void addVarArrayField (std::vector<juce::var>* member)          { addField<std::vector<juce::var>, writeVarArray, readVarArray> (member); }

        /** Registers a member of any type with its own codec pair (e.g. an enumeration sent as int32). */
        template <typename T,
                  void (*write) (NetworkStream&, const T&),
                  void (*read) (NetworkStream&, T&)>
        void addField (T* member)
        {
            addDescriptor (member,
                           [] (const void* m, NetworkStream& s) { write (s, *static_cast<const T*> (m)); },
                           [] (void* m, NetworkStream& s)       { read (s, *static_cast<T*> (m)); });
        }

    private:
        using Writer = void (*) (const void* member, NetworkStream&);
        using Reader = void (*) (void* member, NetworkStream&);

        struct FieldDescriptor
        {
            std::ptrdiff_t offset; // of the member from the start of this BaseMessage
            Writer write;
            Reader read;
        };

        void addDescriptor (const void* member, Writer, Reader);

        std::vector<FieldDescriptor> fields;
    };
}
