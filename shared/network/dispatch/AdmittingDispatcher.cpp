/*
 * Decides by transport and connection state which payloads reach the handlers. Queueing filters
 * nothing: enqueue passes every packet on, and the target map calls isAdmitted when it dispatches
 * one.
 */
#include "shared/network/dispatch/AdmittingDispatcher.h"
#include "shared/network/messages/MessageIds.h"

#include <utility>

namespace maronel::network
{
    AdmittingDispatcher::AdmittingDispatcher (MessageClientMap& targetMap, int queueLimit, ConnectionCheck check)
        : target (targetMap),
          isAcceptedConnection (std::move (check)),
          dispatcher (targetMap, queueLimit)
    {
        target.setAdmissionCheck ([this] (const BaseMessage& envelope) { return isAdmitted (envelope); });
    }

    AdmittingDispatcher::~AdmittingDispatcher()
    {
        // The installed check captures this, so it has to leave the map before the members it
        // reads are destroyed.
        target.setAdmissionCheck (nullptr);
    }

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

    bool AdmittingDispatcher::needsAcceptedConnection (juce::uint8 messageId) noexcept
    {
        return messageId != MessageIds::announce && messageId != MessageIds::goodBye;
    }

    bool AdmittingDispatcher::isAdmitted (const BaseMessage& envelope) const
    {
        // Any transport other than TCP is held to the UDP list.
        if (envelope.transport != Packet::tcpTransport)
            return mayArriveByUdp (envelope.type);

        // Without a connection check, only Announce and GoodBye pass over TCP; meter data, though
        // free to come by UDP, is refused.
        return ! needsAcceptedConnection (envelope.type)
            || (isAcceptedConnection != nullptr && isAcceptedConnection (envelope.connectionId));
    }
}
