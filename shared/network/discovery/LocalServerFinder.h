#pragma once

#include "shared/network/discovery/LocalServerRecord.h"
#include "shared/network/nodes/NodeStateManager.h"

#include <juce_events/juce_events.h>

#include <optional>

namespace maronel::network
{
    /** Finds this user's device server on this machine through its LocalServerRecord, beside DNS-SD
        and without it: the recorded server is put in the node table at 127.0.0.1 and its port (or moved
        there), where the client's node-table listener connects it as it does a discovered server.

            controller.start();
            LocalServerFinder localServers (controller.getNodeStateManager());
            localServers.start();

        A record is offered once: a server that cannot be reached is not tried again until the record
        changes or the server's node loses its connection. The record is looked at every
        checkIntervalMs while the recorded server is not connected, and not at all while it is.

        Message thread only; start after the controller, whose node table must outlive this.
    */
    class LocalServerFinder : private juce::Timer,
                              private INodeStateManager::Listener
    {
    public:
        static constexpr int checkIntervalMs = 500;

        explicit LocalServerFinder (NodeStateManager& nodeTable, LocalServerRecord record = LocalServerRecord());
        ~LocalServerFinder() override;

        /** Looks at once, then keeps looking as above. */
        void start();
        void stop();

        /** Reads the record and offers its server to the node table when it is new or has moved. */
        void check();

        bool isLooking() const      { return isTimerRunning(); }

    private:
        void timerCallback() override   { check(); }

        void nodeConnected (INode* node) override;
        void nodeDisconnected (INode* node) override    { offeredServerLost (node); }
        void nodeRemoved (INode* node) override         { offeredServerLost (node); }
        void offeredServerLost (INode* node);

        bool isOffered (const INode* node) const;

        NodeStateManager& nodeTable;
        LocalServerRecord record;
        std::optional<LocalServerRecord::Entry> offered;
        bool started = false;

        JUCE_DECLARE_NON_COPYABLE (LocalServerFinder)
    };
}
