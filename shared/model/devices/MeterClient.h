#pragma once

#include "shared/network/nodes/INodeStateManager.h"
#include "shared/network/dispatch/ListenerArray.h"
#include "shared/network/messages/MeterDataMessage.h"
#include "shared/model/devices/RepeatedMeterFrameFilter.h"

#include <juce_events/juce_events.h>

namespace maronel::network
{
    class NetworkController;
}

namespace shared
{
    /** Receives the device servers' meter data (107, by UDP) and hands each meter group's levels to
        the listeners registered for that server node, device and group. A frame that repeats the last
        is dropped as it arrives (see RepeatedMeterFrameFilter): listeners hear levels when they change,
        and hold those they heard last; a new listener hears the next frame, repeat or not.

        Message thread only. Listeners remove themselves before they are destroyed.
    */
    class MeterClient : public maronel::network::INodeStateManager::Listener
    {
    public:
        class Listener
        {
        public:
            virtual ~Listener() = default;

            /** The group's levels, or null when the group's element is not an array. */
            virtual void meterValuesChanged (const juce::Array<juce::var>* levels) = 0;

            // Set by the owner before registering.
            juce::int64 nodeUid = 0;
            juce::int32 deviceKey = 0;
            juce::int32 groupIndex = 0; // the element of the meter data this listener wants
        };

        /** Registers the 107 handler on the controller's map, listens to its node table and filters its
            datagrams.
        */
        explicit MeterClient (maronel::network::NetworkController& controller);

        /** Stops listening and removes its handlers and filter from the controller and the nodes' maps. */
        ~MeterClient() override;

        /** A null listener or one already registered is ignored. */
        void addListener (Listener* listener);

        /** Safe while meter data is being delivered. */
        void removeListener (Listener* listener);

        /** Registers the 107 handler on the node's map too. */
        void nodeAdded (maronel::network::INode* node) override;

        /** Hands the message's groups to the matching listeners, in registration order. A listener
            whose group index lies outside the data is skipped; later listeners still get their levels.
        */
        void deliver (const messages::DeviceMeterDataMessage& message);

    private:
        void registerHandler (maronel::network::MessageClientMap& map);

        maronel::network::NetworkController& controller;
        maronel::network::ListenerArray<Listener> listeners;
        std::shared_ptr<RepeatedMeterFrameFilter> repeatFilter = std::make_shared<RepeatedMeterFrameFilter>();

        JUCE_DECLARE_NON_COPYABLE (MeterClient)
    };
}
