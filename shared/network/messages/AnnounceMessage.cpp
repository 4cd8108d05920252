/*
 * Defines how a node's introduction travels: the constructor registers the members once, and the
 * base class's table then drives both encoding and decoding. The node type goes out as an int32,
 * and a received name is cleaned as it is read.
 */
#include "shared/network/messages/AnnounceMessage.h"
#include "shared/network/messages/ReceivedText.h"

namespace maronel::network
{
    namespace
    {
        void writeNodeType (NetworkStream& stream, const NodeType& value)
        {
            writeInt32 (stream, static_cast<juce::int32> (value));
        }

        void readNodeType (NetworkStream& stream, NodeType& value)
        {
            juce::int32 raw = 0;
            readInt32 (stream, raw);
            value = static_cast<NodeType> (raw);
        }

        // The bytes on the wire are the peer's; what the node table, logs and dialogs get is clean.
        void readPeerName (NetworkStream& stream, juce::String& value)
        {
            readString (stream, value);
            value = cleanPeerName (value);
        }
    }

    AnnounceMessage::AnnounceMessage()
        : MaronelBaseMessage (messageId)
    {
        // This order is the wire format. With an empty name these fields take 4 + 4 + 8 + 4 + 8 +
        // 5 + 1 = 34 bytes.
        addInt32Field (&udpPort);
        addInt32Field (&tcpPort);
        addInt64Field (&features);
        addField<NodeType, writeNodeType, readNodeType> (&nodeType);
        addInt64Field (&nodeId);
        addField<juce::String, writeString, readPeerName> (&name);
        addUInt8Field (&viaBroadcast);
    }
}
