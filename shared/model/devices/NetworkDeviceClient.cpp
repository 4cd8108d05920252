/*
 * Keeps two trees in step with the controller's nodes: allNodes, whose entries are filled from
 * each node's tree messages, and connectedNodes, which holds the mirrors' own trees while their
 * servers are connected. The node callbacks drive both: adding a node creates its mirror, entry
 * and message handlers, connecting publishes the mirror's tree, and disconnecting or removing
 * takes it out again. The tree handlers find their entry by node id at each message. SoundID
 * notices bypass the trees and go to the handler set at that moment.
 */
#include "shared/model/devices/NetworkDeviceClient.h"

#include "shared/model/tree/TreeIds.h"
#include "shared/network/sync/BoundedValueTreeReader.h"
#include "shared/network/messages/MaronelNetworkException.h"
#include "shared/network/controller/NetworkController.h"
#include "shared/network/messages/SoundIdConnectedDevicesMessage.h"
#include "shared/network/messages/SoundIdExportAbortedMessage.h"
#include "shared/network/messages/SoundIdImportProfileMessage.h"
#include "shared/network/messages/SoundIdImportStatusMessage.h"
#include "shared/network/messages/SoundIdMeasureMessage.h"
#include "shared/network/sync/ValueTreeChangeApplier.h"
#include "shared/network/messages/ValueTreeMessage.h"

namespace shared
{
    using namespace maronel::network;

    namespace
    {

        using TreeMessage102 = messages::ValueTreeMessage<MessageIds::valueTree102>;
        using TreeMessage103 = messages::ValueTreeMessage<MessageIds::valueTree103>;
    }

    NetworkDeviceClient::NetworkDeviceClient (NetworkController& c, CommandManager* cm, SoundIdUiMessageHandler* handler)
        : DeviceManager (c, cm), soundIdHandler (handler)
    {
        controller.getNodeStateManager().addListener (this);
    }

    NetworkDeviceClient::~NetworkDeviceClient()
    {
        auto& nodes = controller.getNodeStateManager();
        // Listening ends first, so no callback can register handlers again while they are being
        // taken off. The handlers capture this and are held by the nodes' maps, so they must go
        // before the client does.
        nodes.removeListener (this);
        nodes.forEachNode ([] (INode& node) { removeHandlers (node); });
        mirrors.clear();
    }

    // The client keeps ownership: the pointer is good until nodeRemoved erases the mirror or the
    // client is destroyed.
    ServerNodeWithDevices* NetworkDeviceClient::getMirror (juce::int64 nodeId) const
    {
        const auto it = mirrors.find (nodeId);
        return it != mirrors.end() ? it->second.get() : nullptr;
    }

    void NetworkDeviceClient::sendPendingChanges (juce::int64 nodeId) const
    {
        // A node without a mirror has nothing waiting, so an unknown id does nothing.
        if (auto* mirror = getMirror (nodeId))
            mirror->getSynchroniser().getSynchroniser().flush();
    }

    juce::ValueTree NetworkDeviceClient::findAllNodesEntry (juce::int64 nodeId) const
    {
        for (const auto& entry : allNodes)
            if ((juce::int64) entry[treeIds::uid] == nodeId)
                return entry;

        // Looking up a child on an invalid tree gives another invalid tree, so callers may chain
        // getChildWithName and check only the end result.
        return {};
    }

    void NetworkDeviceClient::logAllNodes() const
    {
        // A count, not the table: a server's tree may be megabytes, and it changes many times a second.
        int numDevices = 0;

        // An entry that has no Devices child yet counts as 0: three nodes with 2 devices, 1 device
        // and no such child log as 3 nodes, 3 devices.
        for (const auto& entry : allNodes)
            numDevices += entry.getChildWithName (treeIds::Devices).getNumChildren();

        juce::Logger::writeToLog ("NDM Nodes: " + juce::String (allNodes.getNumChildren()) + " nodes, "
                                  + juce::String (numDevices) + " devices");
    }

    void NetworkDeviceClient::nodeAdded (INode* node)
    {
        if (node == nullptr)
            return;

        const auto id = node->getId();

        if (mirrors.find (id) == mirrors.end())
            mirrors.emplace (id, std::make_unique<ServerNodeWithDevices> (*node, controller));

        // The uid is set before the entry joins the tree, so a listener told of the new child can
        // already read which node it stands for.
        allNodes.appendChild (juce::ValueTree ("Node").setProperty (treeIds::uid, id, nullptr), nullptr);
        registerHandlers (*node);
    }

    void NetworkDeviceClient::nodeRemoved (INode* node)
    {
        if (node == nullptr)
            return;

        const auto id = node->getId();

        if (auto entry = findAllNodesEntry (id); entry.isValid())
            allNodes.removeChild (entry, nullptr);

        if (auto* mirror = getMirror (id))
            connectedNodes.removeChild (mirror->getNodeTree(), nullptr); // a mirror never loaded has no "uid"

        removeHandlers (*node);
        // Erased only after its tree has left connectedNodes, because the mirror is the way to
        // find that tree.
        mirrors.erase (id);
        logAllNodes();
    }

    void NetworkDeviceClient::nodeConnected (INode* node)
    {
        if (node == nullptr)
            return;

        // A ValueTree is a handle to shared data, so this publishes the mirror's own tree and its
        // later changes reach whoever watches connectedNodes. Appending a tree that is already
        // there does nothing.
        if (auto* mirror = getMirror (node->getId()))
            connectedNodes.appendChild (mirror->getNodeTree(), nullptr);
    }

    void NetworkDeviceClient::nodeDisconnected (INode* node)
    {
        if (node == nullptr)
            return;

        const auto id = node->getId();

        // The entry and its emptied Devices child stay, since the node is still known to the
        // controller; nodeRemoved takes the entry itself away.
        if (auto devices = findAllNodesEntry (id).getChildWithName (treeIds::Devices); devices.isValid())
            devices.removeAllChildren (nullptr);

        if (auto entry = connectedNodes.getChildWithProperty (treeIds::uid, id); entry.isValid())
            connectedNodes.removeChild (entry, nullptr);

        // Removing by identity also catches a mirror whose tree has no uid for the search above to
        // match. If that search already took the tree out, this does nothing.
        if (auto* mirror = getMirror (id))
            connectedNodes.removeChild (mirror->getNodeTree(), nullptr);
    }

    template <typename MessageType, typename Call>
    void NetworkDeviceClient::addSoundIdHandler (INode& node, Call call)
    {
        // The lambda holds this and a raw node pointer, so it must not outlast either;
        // removeHandlers takes it off when the node is removed and when the client is destroyed.
        node.getMessageClientMap().addHandler<MessageType> ([this, nodePointer = &node, call] (const MessageType& m)
        {
            if (soundIdHandler != nullptr)
                call (*soundIdHandler, *nodePointer, m);
        });
    }

    // Every message type added here needs its line in removeHandlers, or its lambda stays in the
    // node's map with a dangling this.
    void NetworkDeviceClient::registerHandlers (INode& node)
    {
        auto& map = node.getMessageClientMap();
        auto* nodePointer = &node;

        map.addHandler<TreeMessage102> ([this, nodePointer] (const TreeMessage102& m)
        {
            // Looked up at each message instead of being captured, so a message for an entry that
            // has gone is ignored.
            auto entry = findAllNodesEntry (nodePointer->getId());

            if (! entry.isValid())
                return;

            try
            {
                BoundedValueTreeReader reader (m.payload.getData(), m.payload.getSize());
                // The whole tree is read before the old children are cleared: a throw here skips
                // the removal and the entry keeps what it had.
                auto tree = reader.readTree();
                entry.removeAllChildren (nullptr);

                if (tree.isValid())
                    entry.appendChild (tree, nullptr);

                logAllNodes();
            }
            catch (const MaronelNetworkException&)
            {
                // an unreadable tree changes nothing
            }
        });

        map.addHandler<TreeMessage103> ([this, nodePointer] (const TreeMessage103& m)
        {
            // Changes apply to the Devices tree that an earlier whole-tree message brought; until
            // one has arrived they are dropped.
            auto devices = findAllNodesEntry (nodePointer->getId()).getChildWithName (treeIds::Devices);

            if (! devices.isValid())
                return;

            applyValueTreeChanges (devices, m.payload.getData(), m.payload.getSize());
            logAllNodes();
        });

        // Each lambda only unpacks its message into one handler call; the null check is in
        // addSoundIdHandler.
        addSoundIdHandler<messages::SoundIdMeasureMessage> (node, [] (auto& handler, auto& from, const auto& m)
                                                            { handler.onMeasurementRequest (from, m.questionToken); });
        addSoundIdHandler<messages::SoundIdImportProfileMessage> (node, [] (auto& handler, auto& from, const auto& m)
                                                                  { handler.onImportProfileRequest (from, m.profileName, m.questionToken); });
        addSoundIdHandler<messages::SoundIdImportStatusMessage> (node, [] (auto& handler, auto& from, const auto& m)
                                                                 { handler.onImportStatus (from, m.statusText); });
        addSoundIdHandler<messages::SoundIdConnectedDevicesMessage> (node, [] (auto& handler, auto& from, const auto&)
                                                                     { handler.onConnectedDevices (from); });
        addSoundIdHandler<messages::SoundIdExportAbortedMessage> (node, [] (auto& handler, auto& from, const auto& m)
                                                                  { handler.onExportAborted (from, m.reason); });
    }

    // Handlers are removed by message type alone, so no client state is needed and the destructor
    // can call this from a lambda without captures.
    void NetworkDeviceClient::removeHandlers (INode& node)
    {
        auto& map = node.getMessageClientMap();
        map.removeHandler<TreeMessage102>();
        map.removeHandler<TreeMessage103>();
        map.removeHandler<messages::SoundIdMeasureMessage>();
        map.removeHandler<messages::SoundIdImportProfileMessage>();
        map.removeHandler<messages::SoundIdImportStatusMessage>();
        map.removeHandler<messages::SoundIdConnectedDevicesMessage>();
        map.removeHandler<messages::SoundIdExportAbortedMessage>();
    }
}
