#pragma once

#include "shared/network/nodes/INodeStateManager.h"
#include "shared/network/dispatch/ListenerArray.h"
#include "shared/network/messages/MeterDataMessage.h"
#include "shared/model/devices/RepeatedMeterFrameFilter.h"

#include <juce_events/juce_events.h>

#include <map>
#include <set>
#include <utility>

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

        The listeners are what the client takes: it tells each server which meter groups of which of
        its devices have a listener (MeterRequestMessage), soon after they come and go and again
        whenever the server's connection is made, so that a server reads and sends only meters that
        somebody shows. Without listeners it takes none.

        Message thread only. Listeners remove themselves before they are destroyed.
    */
    class MeterClient : public maronel::network::INodeStateManager::Listener,
                        private juce::AsyncUpdater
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

        /** A server that is (again) connected hears what this client takes. */
        void nodeConnected (maronel::network::INode* node) override;
        void nodeDisconnected (maronel::network::INode* node) override;
        void nodeRemoved (maronel::network::INode* node) override;

        /** Sends the meter requests that are due now rather than soon. */
        void sendRequests();

        /** Hands the message's groups to the matching listeners, in registration order. A listener
            whose group index lies outside the data is skipped; later listeners still get their levels.
        */
        void deliver (const messages::DeviceMeterDataMessage& message);

    private:
        using DeviceAddress = std::pair<juce::int64, juce::int32>;   // server node, device key

        void registerHandler (maronel::network::MessageClientMap& map);
        void forgetRequestsTo (juce::int64 nodeId);
        void handleAsyncUpdate() override       { sendRequests(); }

        maronel::network::NetworkController& controller;
        maronel::network::ListenerArray<Listener> listeners;
        std::shared_ptr<RepeatedMeterFrameFilter> repeatFilter = std::make_shared<RepeatedMeterFrameFilter>();
        std::map<DeviceAddress, juce::int64> asked;     // what each server heard last, by device
        std::set<DeviceAddress> wantFreshFrame;         // devices with a new listener

        JUCE_DECLARE_NON_COPYABLE (MeterClient)
    };
}
