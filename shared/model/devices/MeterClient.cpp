#include "shared/model/devices/MeterClient.h"

#include "shared/network/controller/NetworkController.h"

namespace shared
{
    using namespace maronel::network;

    MeterClient::MeterClient (NetworkController& c)
        : controller (c)
    {
        registerHandler (controller.getMessageClientMap());
        controller.getNodeStateManager().addListener (this);
        controller.setDatagramFilter (repeatFilter);
    }

    MeterClient::~MeterClient()
    {
        controller.setDatagramFilter (nullptr);
        auto& nodes = controller.getNodeStateManager();
        nodes.removeListener (this);
        nodes.forEachNode ([] (INode& node) { node.getMessageClientMap().removeHandler<messages::DeviceMeterDataMessage>(); });
        controller.getMessageClientMap().removeHandler<messages::DeviceMeterDataMessage>();
    }

    void MeterClient::registerHandler (MessageClientMap& map)
    {
        map.addHandler<messages::DeviceMeterDataMessage> ([this] (const auto& message) { deliver (message); });
    }

    void MeterClient::nodeAdded (INode* node)
    {
        if (node != nullptr)
            registerHandler (node->getMessageClientMap());
    }

    void MeterClient::addListener (Listener* listener)
    {
        if (listener != nullptr)
        {
            listeners.add (listener);
            repeatFilter->deliverNextFrames();
        }
    }

    void MeterClient::removeListener (Listener* listener)
    {
        listeners.remove (listener);
    }

    void MeterClient::deliver (const messages::DeviceMeterDataMessage& message)
    {
        listeners.call ([&message] (Listener& l)
        {
            if (l.nodeUid != message.nodeUid || l.deviceKey != message.deviceKey)
                return;

            if (! juce::isPositiveAndBelow (l.groupIndex, (int) message.meterValues.size()))
                return; // the owner asked for a group this device does not send

            l.meterValuesChanged (message.meterValues[(size_t) l.groupIndex].getArray());
        });
    }
}
