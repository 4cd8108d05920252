#pragma once

#include "shared/network/messages/CommandMessage.h"
#include "shared/network/messages/MaronelBaseMessage.h"
#include "shared/network/messages/MessageIds.h"
#include "tests/support/network/TestNetwork.h"
#include "tests/support/LogCapture.h"

#include <juce_core/juce_core.h>

#include <vector>

// Messages and helpers shared by the network controller's tests and their peer program.
namespace tavra::test::controller
{
    /** Meter data as the device server sends it (id 107): node uid, device key, one var per group. */
    class MeterMessage : public maronel::network::MaronelBaseMessage
    {
    public:
        static constexpr juce::uint8 messageId = maronel::network::MessageIds::meterData;

        MeterMessage() : MaronelBaseMessage (messageId)
        {
            addInt64Field (&nodeUid);
            addInt32Field (&deviceKey);
            addVarArrayField (&levels);
        }

        juce::int64 nodeUid = 0;
        juce::int32 deviceKey = 0;
        std::vector<juce::var> levels;
    };

    /** A block of tree change records (id 105). */
    class TreeChangeMessage : public maronel::network::MaronelBaseMessage
    {
    public:
        static constexpr juce::uint8 messageId = maronel::network::MessageIds::valueTreeChanges;

        TreeChangeMessage() : MaronelBaseMessage (messageId)    { addMemoryBlockField (&changes); }

        juce::MemoryBlock changes;
    };

    using Command = shared::messages::DeviceCommandMessage;

    /** Commands the test and its peer program exchange. */
    enum PeerCommand
    {
        echoCommand = 900, // payload [message id, sequence, transport, command id or device key]
        stopCommand = 901  // the peer stops its controller and ends
    };

    /** The payload bytes of a message, as sendMessage would send them (header left as it is). */
    inline std::vector<juce::uint8> payloadOf (const maronel::network::BaseMessage& message)
    {
        std::vector<juce::uint8> bytes (65000);
        auto stream = maronel::network::NetworkStream::forWriting (bytes.data(), bytes.size());
        message.serialise (stream);
        bytes.resize (stream.getBytesWritten());
        return bytes;
    }

    using tavra::test::hasDefaultRoute;
    using tavra::test::makeUniqueServiceType;
}
