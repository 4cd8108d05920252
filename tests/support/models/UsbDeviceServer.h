/*
 * Brings up a whole server in its constructor: the parts are created and linked, then the
 * controller starts, then the device manager. Incoming sockets go from the controller to the
 * approval, whose answer comes back through resolvePendingConnection.
 */
#pragma once

#include "device_server/app/NetworkDeviceServer.h"
#include "device_server/app/RemoteClientApproval.h"
#include "device_server/models/UsbDeviceManager.h"
#include "shared/model/devices/CommandManager.h"
#include "tests/support/network/TestNetwork.h"

namespace tavra::test
{
    /** The device server as the application wires it: controller, approval, command registry, USB
        device manager and network device server, started.
    */
    struct UsbDeviceServer
    {
        UsbDeviceServer (const juce::String& serviceType, const UsbDeviceManager::Settings& settings)
            : approval ([this] (const juce::String& address, bool accept) { controller.resolvePendingConnection (address, accept); }, {}),
              controller (makeControllerConfig (serviceType, 500), { makeUniqueNodeId(), maronel::network::NodeType::Server, "MDM (test)" },
                          [this] (juce::StreamingSocket* s) { return approval.handleConnectionRequest (s); }),
              commands (controller.getMessageClientMap()),
              devices (controller, &commands, settings),
              server (controller)
        {
            server.setDeviceManager (&devices);
            controller.setAcceptedPeerCheck (RemoteClientApproval::wasAcceptedBefore);
            controller.start();
            devices.start();
        }

        /* Stops the controller while the approval that its connection callback uses, and the other
           members, still exist. */
        ~UsbDeviceServer()     { controller.stop(); }

        RemoteClientApproval approval;
        /* Declaration order is construction order: the three members below take the controller in
           their constructors, and are destroyed before it. */
        maronel::network::NetworkController controller;
        shared::CommandManager commands;
        UsbDeviceManager devices;
        NetworkDeviceServer server;
    };
}
