#pragma once

#include "shared/logging/RepeatedLineLog.h"
#include "shared/network/nodes/INode.h"
#include "shared/network/sync/NodeValueTreeSynchroniser.h"

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

namespace maronel::network
{
    class NetworkController;
}

namespace shared
{
    /** A client's mirror of one device server's "Node" tree.

        The server sends the whole tree (104) when the client connects and then blocks of change
        records (105); both arrive on the server node's handler map and are applied here. Property
        changes that the client makes in the mirror go back to the server (NodeValueTreeSynchroniser);
        received changes are applied without being sent back.

        When the node's connection is lost the mirror loses its children (its "version" and "uid"
        stay) and sends nothing until the next full tree.

        Created by the device client when the server node is added and destroyed when the node is
        removed, so it never outlives its node. Message thread only.
    */
    class ServerNodeWithDevices : public maronel::network::INode::Listener
    {
    public:
        /** Registers the 104 and 105 handlers (and a 108 handler that only logs, which the device
            client replaces) on the node's map, and listens to the node.
        */
        ServerNodeWithDevices (maronel::network::INode& node, maronel::network::NetworkController& controller);

        /** Removes its handlers from the node's map and stops listening to the node. */
        ~ServerNodeWithDevices() override;

        void nodeChanged (const maronel::network::NodeInfo& info) override;
        void nodeDeleted() override;

        /** The mirror, a tree of type "Node"; empty until the first full tree arrives. */
        juce::ValueTree& getNodeTree() noexcept                     { return nodeTree; }

        maronel::network::INode* getNode() const noexcept           { return node; }
        NodeValueTreeSynchroniser& getSynchroniser() noexcept       { return nodeSynchroniser; }

        /** Replaces the mirror with a whole tree in JUCE's ValueTree stream encoding. A tree that
            cannot be read leaves the mirror as it was. Returns true when it was loaded.
        */
        bool loadFullTree (const juce::MemoryBlock& payload);

        /** Applies a block of change records without sending them back. */
        bool applyChanges (const juce::MemoryBlock& payload);

    private:
        void removeHandlers();

        juce::ValueTree nodeTree { "Node" };

        // What a server sends again and again is written once a minute, the rest counted.
        std::shared_ptr<shared::RepeatedLineLog> messageLines = std::make_shared<shared::RepeatedLineLog> (
            8, "other messages", [] (const juce::String& kind, int repeats) { return "... " + juce::String (repeats) + " more of: " + kind + " in the last minute"; });
        maronel::network::INode* node;
        NodeValueTreeSynchroniser nodeSynchroniser;

        JUCE_DECLARE_NON_COPYABLE (ServerNodeWithDevices)
    };
}
