/*
 * Keeps a local tree in step with a remote node through handlers on that node's map: a full tree
 * replaces the content, and change blocks edit it. Local edits reach the outgoing synchroniser,
 * which is enabled only after a full tree has loaded and disabled again when the node disconnects
 * or is deleted.
 */
#include "shared/network/sync/ServerNodeWithDevices.h"

#include "shared/network/sync/BoundedValueTreeReader.h"
#include "shared/network/messages/MaronelNetworkException.h"
#include "shared/network/messages/SoundIdMeasureMessage.h"
#include "shared/network/sync/ValueTreeChangeApplier.h"

namespace shared
{
    using namespace maronel::network;

    ServerNodeWithDevices::ServerNodeWithDevices (INode& n, NetworkController& controller)
        : node (&n), nodeSynchroniser (nodeTree, controller)
    {
        auto& map = node->getMessageClientMap();
        map.addHandler<messages::FullValueTreeMessage> ([this] (const auto& m) { loadFullTree (m.payload); });
        map.addHandler<messages::ValueTreeChangesMessage> ([this] (const auto& m) { applyChanges (m.payload); });
        // Captures the shared log instead of this, because removeHandlers leaves this handler on
        // the map.
        map.addHandler<messages::SoundIdMeasureMessage> ([lines = messageLines] (const auto&) { lines->write ("SoundIdMeasureMessage received", "SoundIdMeasureMessage received"); });

        node->addListener (this); // calls nodeChanged at once
    }

    ServerNodeWithDevices::~ServerNodeWithDevices()
    {
        juce::Logger::writeToLog ("~ServerNodeWithDevices");

        if (node != nullptr)
        {
            node->removeListener (this);
            removeHandlers();
        }
    }

    void ServerNodeWithDevices::removeHandlers()
    {
        auto& map = node->getMessageClientMap();
        map.removeHandler<messages::FullValueTreeMessage>();
        map.removeHandler<messages::ValueTreeChangesMessage>();
    }

    bool ServerNodeWithDevices::loadFullTree (const juce::MemoryBlock& payload)
    {
        juce::ValueTree loaded;

        try
        {
            // Decoded into a separate tree first: a payload that throws halfway has not touched
            // the mirror yet.
            BoundedValueTreeReader reader (payload.getData(), payload.getSize());
            loaded = reader.readTree();
        }
        catch (const MaronelNetworkException&)
        {
            const auto line = "Node " + juce::String (node != nullptr ? node->getId() : 0) + ": unreadable tree refused";
            messageLines->write (line, line);
            return false;
        }

        nodeSynchroniser.setEnabled (false);

        // The content is replaced inside the same tree object, because the synchroniser listens to
        // that one.
        nodeTree.removeAllChildren (nullptr);
        nodeTree.removeAllProperties (nullptr);

        for (int i = 0; i < loaded.getNumProperties(); ++i)
        {
            const auto name = loaded.getPropertyName (i);
            nodeTree.setProperty (name, loaded[name], nullptr);
        }

        // Moved rather than copied: the loaded tree is ours alone.
        while (loaded.getNumChildren() > 0)
        {
            // A tree can have only one parent, so the child leaves the loaded tree before it joins
            // the mirror. Index 0 is right each time, as the rest move down.
            auto child = loaded.getChild (0);
            loaded.removeChild (0, nullptr);
            nodeTree.appendChild (child, nullptr);
        }

        // What was loaded came from the server: nothing of it goes back.
        nodeSynchroniser.getSynchroniser().discardPending();
        // Enabled only once the queue is empty; the other way round, the flush thread could send
        // loaded values back in between.
        nodeSynchroniser.setEnabled (true);
        return true;
    }

    bool ServerNodeWithDevices::applyChanges (const juce::MemoryBlock& payload)
    {
        return applyValueTreeChanges (nodeTree, payload.getData(), payload.getSize(), &nodeSynchroniser.getSynchroniser());
    }

    void ServerNodeWithDevices::nodeChanged (const NodeInfo& info)
    {
        if (info.connected)
        {
            nodeSynchroniser.setConnectionId (node != nullptr ? node->getConnectionId() : -1);
            return;
        }

        nodeSynchroniser.setEnabled (false);
        nodeSynchroniser.setConnectionId (-1);
        // Removing the children also makes the synchroniser drop the changes still queued for
        // them.
        nodeTree.removeAllChildren (nullptr);
        juce::Logger::writeToLog ("Node " + juce::String (info.id) + ": disconnected, its devices removed");
    }

    void ServerNodeWithDevices::nodeDeleted()
    {
        nodeSynchroniser.setEnabled (false);
        nodeSynchroniser.setConnectionId (-1);
        // Tells the destructor that there is no node left to unregister from.
        node = nullptr;
    }
}
