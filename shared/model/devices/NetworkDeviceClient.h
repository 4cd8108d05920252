#pragma once

#include "shared/model/devices/DeviceManager.h"
#include "shared/model/devices/SoundIdUiMessageHandler.h"
#include "shared/network/nodes/INodeStateManager.h"
#include "shared/network/sync/ServerNodeWithDevices.h"

#include <map>
#include <memory>

namespace shared
{
    /** A client program's view of the device servers: one mirror (ServerNodeWithDevices) per server
        node of the controller's node table, and a "Nodes" tree holding the mirrors ("Node" trees) of
        the servers that are connected. Watch that tree with a NetworkDeviceFilter to find a device;
        write a parameter's "value" in it to change the device.

        It also hands the SoundID notices (108-112) of every server to the program's
        SoundIdUiMessageHandler, when one is set.

        Message thread only.
    */
    class NetworkDeviceClient : public DeviceManager,
                                public maronel::network::INodeStateManager::Listener
    {
    public:
        /** Listens to the controller's node table. Clients pass no command manager. */
        NetworkDeviceClient (maronel::network::NetworkController& controller,
                             CommandManager* commandManager = nullptr,
                             SoundIdUiMessageHandler* soundIdHandler = nullptr);

        /** Stops listening, removes its handlers from the nodes and destroys the mirrors. */
        ~NetworkDeviceClient() override;

        /** The handler of SoundID notices; null ignores them. */
        void setSoundIdUiMessageHandler (SoundIdUiMessageHandler* handler) noexcept   { soundIdHandler = handler; }

        /** "Nodes": the mirror of every connected server node (the mirrors themselves, not copies). */
        juce::ValueTree getConnectedNodesTree() const       { return connectedNodes; }

        /** "Nodes": one "Node" {"uid"} per server node the controller knows. */
        juce::ValueTree getAllNodesTree() const             { return allNodes; }

        /** The mirror of a server node, or null. */
        ServerNodeWithDevices* getMirror (juce::int64 nodeId) const;

        /** Sends now the changes made in that server's mirror that still wait for their window: a command
            sent to the server next comes after them, as the user made them (a save right after a drag
            saves the last step).
        */
        void sendPendingChanges (juce::int64 nodeId) const;

        void nodeAdded (maronel::network::INode* node) override;
        void nodeRemoved (maronel::network::INode* node) override;
        void nodeConnected (maronel::network::INode* node) override;
        void nodeDisconnected (maronel::network::INode* node) override;

    private:
        void registerHandlers (maronel::network::INode& node);
        static void removeHandlers (maronel::network::INode& node);

        /** Hands a node's MessageType to the SoundID handler set at the time, if any, as
            call (handler, node, message). */
        template <typename MessageType, typename Call>
        void addSoundIdHandler (maronel::network::INode& node, Call call);

        juce::ValueTree findAllNodesEntry (juce::int64 nodeId) const;
        void logAllNodes() const;

        juce::ValueTree allNodes { "Nodes" };
        juce::ValueTree connectedNodes { "Nodes" };
        std::map<juce::int64, std::unique_ptr<ServerNodeWithDevices>> mirrors;
        SoundIdUiMessageHandler* soundIdHandler;
    };
}
