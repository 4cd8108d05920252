/*
 * Puts a gate in front of a target message map, so that a message is decoded in full only after it
 * has been admitted. Packets go through the dispatcher to the gate, whose handlers read just the
 * type and envelope and hand the stream to forward. That checks message id, transport and
 * connection, then dispatches the same stream again to the target.
 */
#include "shared/network/AdmittingDispatcher.h"
#include "shared/network/MessageIds.h"

#include <utility>

namespace maronel::network
{
    /** A payload of one message id, decoded no further than its type byte and envelope. */
    template <juce::uint8 Id>
    struct AdmittingDispatcher::ReceivedPayload : public BaseMessage
    {
        static constexpr juce::uint8 messageId = Id;

        void deserialise (NetworkStream& stream) override
        {
            BaseMessage::deserialise (stream);
            // Borrowed, not owned: the handler needs the same stream to pass the message on.
            source = &stream;
        }

        NetworkStream* source = nullptr;
    };

    // The id is a template argument because each id needs a payload type of its own to register.
    template <juce::uint8 Id>
    void AdmittingDispatcher::addGateHandler()
    {
        gate.addHandler<ReceivedPayload<Id>> ([this] (const ReceivedPayload<Id>& payload)
        {
            forward (payload, *payload.source);
        });
    }

    AdmittingDispatcher::AdmittingDispatcher (MessageClientMap& targetMap, int queueLimit, ConnectionCheck check)
        : target (targetMap),
          isAcceptedConnection (std::move (check)),
          dispatcher (gate, queueLimit)
    {
        // Expands to one handler for each value a uint8 can take, 0 to 255, so unknown ids pass
        // through forward as well.
        [this]<std::size_t... ids> (std::index_sequence<ids...>)
        {
            (addGateHandler<(juce::uint8) ids>(), ...);
        } (std::make_index_sequence<256>());
    }

    AdmittingDispatcher::~AdmittingDispatcher() = default;

    // Nothing is checked at this point; admission is decided when the gate handles the packet,
    // with the connection's state at that moment.
    void AdmittingDispatcher::enqueue (const Packet& packet)
    {
        dispatcher.enqueue (packet);
    }

    bool AdmittingDispatcher::mayArriveByUdp (juce::uint8 messageId) noexcept
    {
        return messageId == MessageIds::announce
            || messageId == MessageIds::goodBye
            || messageId == MessageIds::meterData;
    }

    // These two ids are exempt, so they can come over TCP before the connection is accepted.
    bool AdmittingDispatcher::needsAcceptedConnection (juce::uint8 messageId) noexcept
    {
        return messageId != MessageIds::announce && messageId != MessageIds::goodBye;
    }

    // For example, meterData over UDP passes on its id alone, while over TCP it also needs an
    // accepted connection.
    bool AdmittingDispatcher::isAdmitted (juce::uint8 messageId, int transport, int connectionId) const
    {
        if (transport != Packet::tcpTransport)
            return mayArriveByUdp (messageId);

        // Without a connection check, TCP admits only the exempt ids.
        return ! needsAcceptedConnection (messageId)
            || (isAcceptedConnection != nullptr && isAcceptedConnection (connectionId));
    }

    void AdmittingDispatcher::forward (const BaseMessage& envelope, NetworkStream& stream)
    {
        // A message that is not admitted is dropped here without a reply.
        if (! isAdmitted (envelope.type, envelope.transport, envelope.connectionId))
            return;

        // The gate has already read the type and envelope, so the target must start again from the
        // beginning.
        stream.rewind();
        target.dispatch (stream);
    }
}
