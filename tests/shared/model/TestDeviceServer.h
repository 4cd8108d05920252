/*
 * Keeps one tree as the state shared by the device manager, whose listener callbacks edit its
 * "Devices" child, the network controller, whose handlers read and change it, and the
 * synchroniser, which watches it and passes changes on as messages. A test can therefore edit the
 * tree directly and needs no message of its own to reach the clients. The constructor wires these
 * parts together before it starts the controller, and the destructor ends the sending before it
 * stops the controller.
 */
#pragma once

#include "shared/model/devices/DeviceManager.h"
#include "shared/network/controller/NetworkController.h"
#include "shared/network/sync/ThrottledValueTreeSynchroniser.h"
#include "shared/network/sync/ValueTreeChangeApplier.h"
#include "shared/network/messages/ValueTreeMessage.h"
#include "tests/support/network/TestNetwork.h"

#include <atomic>

namespace tavra::test
{
    /** The least of a device server that its clients need: a "Node" tree {"version", "uid",
        "Devices"} with a device node per published device, sent whole (104) to every client whose
        connection was accepted, its changes sent to every client (105, mode allChanges), and the
        clients' blocks applied in property-only mode so that they reach every client, the sender
        included.
    */
    class TestDeviceServer : private shared::DeviceManager::Listener
    {
    public:
        explicit TestDeviceServer (const juce::String& serviceType, juce::int64 nodeId)
            : controller (makeControllerConfig (serviceType, 500), { nodeId, maronel::network::NodeType::Server, "MDM (test)" }),
              devices (controller)
        {
            /* The basic tree is filled in before the synchroniser exists, so this setup does not
               go out as changes; a client gets it with the full tree. */
            nodeTree.setProperty ("version", "1.3.5", nullptr);
            nodeTree.setProperty ("uid", nodeId, nullptr);
            nodeTree.appendChild (juce::ValueTree ("Devices"), nullptr);

            synchroniser = std::make_unique<shared::ThrottledValueTreeSynchroniser> (nodeTree, [this] (const void* data, size_t size)
            {
                shared::messages::ValueTreeChangesMessage message;
                message.payload.replaceAll (data, size);
                controller.sendMessage (message, maronel::network::TransportMode::TcpToAllConnections, -1);
            }, shared::ThrottledValueTreeSynchroniser::allChanges);

            controller.getMessageClientMap().addHandler<shared::messages::ValueTreeChangesMessage> ([this] (const auto& m)
            {
                /* Counted before the block is applied: a test that sees the number rise must still
                   wait for the tree itself to change. Blocks whose structural changes are dropped
                   count as well. */
                ++blocksReceived;
                shared::applyValueTreeChanges (nodeTree, m.payload.getData(), m.payload.getSize(), nullptr,
                                               shared::ApplyMode::propertyChangesOnly);
            });

            controller.setConnectionAcceptedCallback ([this] (int connectionId)
            {
                shared::messages::FullValueTreeMessage message;
                /* The stream writes straight into the payload and, with false, starts at its
                   beginning. */
                juce::MemoryOutputStream out (message.payload, false);
                nodeTree.writeToStream (out);
                /* A MemoryOutputStream keeps spare room at the end of its block; flush trims the
                   payload to the bytes written, which must happen before it is sent. */
                out.flush();
                controller.sendMessage (message, maronel::network::TransportMode::TcpToConnection, connectionId);
            });

            devices.addListener (this);
            /* Started last, so that the handler, the accept callback and the listener are in place
               before the first client can connect. */
            controller.start();
        }

        ~TestDeviceServer() override
        {
            devices.removeListener (this);
            /* The synchroniser's callback sends through the controller, so it goes while the
               controller is still running. */
            synchroniser.reset();
            controller.stop();
        }

        /** Publishes a device node {"name", "pid"} with parameters p0..p(n-1); returns its node. */
        juce::ValueTree addDevice (const juce::String& name, int pid, int numParameters = 3)
        {
            auto device = std::make_unique<shared::Device>();
            device->tree.setProperty ("name", name, nullptr);
            device->tree.setProperty ("pid", pid, nullptr);
            juce::ValueTree state ("State");

            for (int i = 0; i < numParameters; ++i)
                state.appendChild (juce::ValueTree ("param").setProperty ("name", "p" + juce::String (i), nullptr)
                                                            .setProperty ("value", 0, nullptr), nullptr);

            /* The state is attached before the device is handed over, so that listeners of the
               manager get a complete tree. */
            device->tree.appendChild (state, nullptr);
            /* The local pointer is empty after the move, so the tree is read through what
               addDevice returns. */
            return devices.addDevice (std::move (device))->tree;
        }

        void removeDevice (const juce::ValueTree& deviceTree)
        {
            /* ValueTree's == asks whether both handles refer to the same node, not whether the
               contents match, so pass the tree that addDevice returned, not a copy. The loop is
               left right after the removal because the list it walks has changed; an unknown tree
               removes nothing. */
            for (const auto& d : devices.getDevices())
                if (d->tree == deviceTree)
                    return devices.removeDevice (d.get());
        }

        /* A ValueTree is a handle to a shared node, so edits made through the result change
           nodeTree even though the method is const. */
        juce::ValueTree getDevicesTree() const      { return nodeTree.getChildWithName ("Devices"); }
        juce::int64 getNodeId() const               { return controller.getNodeInfo().id; }

        /* Must stay declared ahead of devices, which is constructed with it; the reverse order of
           destruction also keeps it alive longest. */
        maronel::network::NetworkController controller;
        shared::DeviceManager devices;
        juce::ValueTree nodeTree { "Node" };
        std::unique_ptr<shared::ThrottledValueTreeSynchroniser> synchroniser;
        std::atomic<int> blocksReceived { 0 };

    private:
        void deviceAdded (shared::Device* device) override
        {
            if (device->tree.hasProperty ("name") && device->tree.hasProperty ("key"))
                getDevicesTree().appendChild (device->tree, nullptr);
        }

        void deviceRemoved (shared::Device* device) override
        {
            /* removeChild does nothing when the node is not a child of "Devices". */
            getDevicesTree().removeChild (device->tree, nullptr);
        }
    };
}
