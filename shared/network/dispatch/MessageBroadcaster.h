#pragma once

#include "shared/network/messages/MaronelBaseMessage.h"
#include "shared/network/controller/TransportMode.h"

namespace maronel::network
{
    class NetworkController;

    /** A handle on the program's network controller, kept by value by the device manager and passed
        on to whatever sends on a device's behalf (its meter server). It only forwards: the
        controller stamps and sends every message.
    */
    class MessageBroadcaster
    {
    public:
        explicit MessageBroadcaster (NetworkController& controllerToUse) noexcept
            : controller (&controllerToUse)
        {
        }

        /** NetworkController::sendMessage; callable from any thread. */
        void sendMessage (MaronelBaseMessage& message, TransportMode mode, int target = -1);

        /** True while the controller is started and has at least one connection. */
        bool hasConnections() const;

        /** The local node's id, which meter data carries as its node uid. */
        juce::int64 getLocalNodeId() const;

        NetworkController& getController() const noexcept     { return *controller; }

    private:
        NetworkController* controller;
    };
}
