#pragma once

#include "shared/network/controller/NetworkController.h"
#include "shared/network/messages/ValueTreeMessage.h"
#include "shared/network/sync/ValueTreeChangeApplier.h"

#include <juce_data_structures/juce_data_structures.h>

/** The device server's side of a benchmark, without devices: a tree that each client gets whole when it
    connects, and that clients' change records (105) are applied to as the server applies them, values only.
*/
struct BenchTreeServer
{
    BenchTreeServer (const maronel::network::NetworkControllerConfig& config, juce::ValueTree nodeTree, juce::int64 nodeId = 4242)
        : controller (config, { nodeId, maronel::network::NodeType::Server, "MDM (bench)" }), tree (std::move (nodeTree))
    {
        controller.getMessageClientMap().addHandler<shared::messages::ValueTreeChangesMessage> ([this] (const auto& m)
        {
            shared::applyValueTreeChanges (tree, m.payload.getData(), m.payload.getSize(), nullptr,
                                           shared::ApplyMode::propertyChangesOnly);
        });

        controller.setConnectionAcceptedCallback ([this] (int connectionId)
        {
            shared::messages::FullValueTreeMessage message;
            {
                juce::MemoryOutputStream out (message.payload, false);
                tree.writeToStream (out);
            }
            controller.sendMessage (message, maronel::network::TransportMode::TcpToConnection, connectionId);
        });

        controller.start();
    }

    maronel::network::NetworkController controller;
    juce::ValueTree tree;
};
