#pragma once

#include "shared/network/dispatch/MessageClientMap.h"
#include "shared/network/dispatch/MessageDispatcher.h"

#include <functional>

namespace maronel::network
{
    /** The network controller's dispatcher: it hands payloads to the controller's handler map on the
        message thread, as a MessageDispatcher does, but drops those that their transport may not carry.

        - UDP carries only Announce (100), GoodBye (101) and meter data (107): anyone on the network
          can send a datagram, so nothing that reads or changes device state may come that way.
        - Over TCP, Announce and GoodBye always pass (the Announce is what makes a connection count);
          anything else passes only from a connection whose peer has announced itself and was
          accepted, i.e. one the connection check reports as connected.

        The check is made when the payload is delivered, in arrival order, so a message that follows
        its connection's Announce closely is judged after that Announce has been handled. It is
        installed as the target map's admission check for the dispatcher's lifetime.
    */
    class AdmittingDispatcher : public IMessageDispatcher
    {
    public:
        /** True when the connection with this id exists and its peer has announced itself. Called on
            the message thread.
        */
        using ConnectionCheck = std::function<bool (int connectionId)>;

        AdmittingDispatcher (MessageClientMap& target, int queueLimit, ConnectionCheck isAcceptedConnection);
        ~AdmittingDispatcher() override;

        /** Callable from any thread; copies the packet. */
        void enqueue (const Packet& packet) override;

        /** Whether a datagram with this message id may be acted on. */
        static bool mayArriveByUdp (juce::uint8 messageId) noexcept;

        /** Whether a TCP payload with this message id needs an announced, accepted connection. */
        static bool needsAcceptedConnection (juce::uint8 messageId) noexcept;

    private:
        bool isAdmitted (const BaseMessage& envelope) const;

        MessageClientMap& target;
        ConnectionCheck isAcceptedConnection;
        MessageDispatcher dispatcher;

        JUCE_DECLARE_NON_COPYABLE (AdmittingDispatcher)
    };
}
