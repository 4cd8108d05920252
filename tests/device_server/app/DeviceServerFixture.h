/*
 * Builds a complete device server for a test as one object, started on construction and stopped on
 * destruction. The controller hands sockets that ask for a connection to the approval, and the
 * approval passes its later answers back to the controller, so the two refer to each other through
 * lambdas. Devices and commands reach clients through managers that share that controller. Tests
 * get devices from makeDevice and publish them through the device manager.
 */
#pragma once

#include "device_server/app/NetworkDeviceServer.h"
#include "device_server/app/RemoteClientApproval.h"
#include "shared/model/devices/CommandManager.h"
#include "shared/model/devices/DeviceManager.h"
#include "shared/network/controller/NetworkController.h"
#include "tests/support/network/TestNetwork.h"

#include <functional>
#include <memory>

namespace tavra::test
{
    /** The network side of the device server as the application wires it. */
    struct DeviceServer
    {
        using ConfigChange = std::function<void (maronel::network::NetworkControllerConfig&)>;

        /* The lambdas capture this and touch the members when called, which lets approval be built
           before the controller it names. */
        DeviceServer (const juce::String& serviceType, RemoteClientApproval::PeerLookUp peerLookUp = {},
                      RemoteClientApproval::Asker asker = {}, ConfigChange changeConfig = {})
            : approval ([this] (const juce::String& address, bool accept) { controller.resolvePendingConnection (address, accept); },
                        std::move (asker), std::move (peerLookUp)),
              controller (makeConfig (serviceType, changeConfig), { makeUniqueNodeId(), maronel::network::NodeType::Server, "MDM (test)" },
                          [this] (juce::StreamingSocket* s) { return approval.handleConnectionRequest (s); }),
              commands (controller.getMessageClientMap()),
              devices (controller, &commands),
              server (controller)
        {
            /* The wiring comes before start(), so the first connection finds it in place. */
            server.setDeviceManager (&devices);
            controller.setAcceptedPeerCheck (RemoteClientApproval::wasAcceptedBefore);
            controller.setWaitingPeerGoneCallback ([this] (const juce::String& peer) { approval.peerStoppedWaiting (peer); });
            controller.start();
        }

        /* Stops the controller while the members its callbacks use still exist. */
        ~DeviceServer()     { controller.stop(); }

        static maronel::network::NetworkControllerConfig makeConfig (const juce::String& serviceType, const ConfigChange& changeConfig)
        {
            auto config = makeControllerConfig (serviceType, 500);

            /* Runs last, so a test's change overrides the defaults. */
            if (changeConfig != nullptr)
                changeConfig (config);

            return config;
        }

        /** A device with a key and parameters p0..p2, not yet published. */
        static std::unique_ptr<shared::Device> makeDevice (const juce::String& name)
        {
            auto device = std::make_unique<shared::Device>();
            /* The uid follows from the name: "TAVRA" gets "TAVRA-1", so two devices of one name
               share it. */
            device->tree.setProperty ("name", name, nullptr).setProperty ("uid", name + "-1", nullptr).setProperty ("pid", 14, nullptr);
            juce::ValueTree state ("State");

            for (int i = 0; i < 3; ++i)
                state.appendChild (juce::ValueTree ("param", { { "name", "p" + juce::String (i) }, { "value", 0 } }), nullptr);

            device->tree.appendChild (state, nullptr);
            shared::DeviceManager::assignDeviceKey (device.get());
            return device;
        }

        /* Declaration order is construction order: commands, devices and server take the
           controller, so it stands before them. */
        RemoteClientApproval approval;
        maronel::network::NetworkController controller;
        shared::CommandManager commands;
        shared::DeviceManager devices;
        NetworkDeviceServer server;
    };
}
