#pragma once

#include "shared/model/devices/MeterClient.h"
#include "shared/model/devices/NetworkDeviceClient.h"
#include "shared/network/controller/NetworkController.h"
#include "tests/support/network/TestNetwork.h"

#include <memory>

namespace tavra::test
{
    /** A client program's network side as the control program builds it: controller, meter client
        and device client, in that order. It connects to every server node that discovery finds
        (the control program decides that itself).
    */
    class TestClient : private maronel::network::INodeStateManager::Listener
    {
    public:
        TestClient (const juce::String& serviceType, juce::int64 nodeId)
            : controller (makeControllerConfig (serviceType, 500), { nodeId, maronel::network::NodeType::ControlClient, "Tavra Desktop App" }),
              meters (controller),
              devices (controller)
        {
            controller.getNodeStateManager().addListener (this);
            controller.start();
        }

        ~TestClient() override
        {
            *alive = false;
            controller.getNodeStateManager().removeListener (this);
            controller.stop();
        }

        /** The mirror of the first server that has received its full tree, or an invalid tree. */
        juce::ValueTree getFirstMirror() const
        {
            auto connected = devices.getConnectedNodesTree();

            for (const auto& mirror : connected)
                if (mirror.hasProperty ("uid"))
                    return mirror;

            return {};
        }

        maronel::network::NetworkController controller;
        shared::MeterClient meters;
        shared::NetworkDeviceClient devices;

    private:
        void nodeAdded (maronel::network::INode* node) override
        {
            // Connecting blocks; not inside the node table's notification.
            juce::MessageManager::callAsync ([this, id = node->getId(), flag = alive]
            {
                if (*flag)
                    if (auto* n = controller.getNodeStateManager().getNode (id))
                        n->connect();
            });
        }

        std::shared_ptr<bool> alive = std::make_shared<bool> (true);
    };
}
