#pragma once

#include "shared/network/discovery/LocalServerRecord.h"
#include "shared/network/dispatch/MessageThreadTimer.h"
#include "shared/network/nodes/NodeStateManager.h"

#include <juce_events/juce_events.h>

#include <memory>
#include <optional>

namespace maronel::network
{
    /** Finds this user's device server on this machine through its LocalServerRecord, beside DNS-SD
        and without it: the recorded server is put in the node table at 127.0.0.1 and its port (or moved
        there), where the client's node-table listener connects it as it does a discovered server.

            controller.start();
            LocalServerFinder localServers (controller.getNodeStateManager());
            localServers.start();

        Only a record that LocalServerRecord::findServer trusts is offered (the server that wrote it
        still listens there); a stale one is removed. A record is offered once: a server that cannot be
        reached is not tried again until the record changes or the server's node loses its connection.
        The record is looked at every checkIntervalMs while the recorded server is not connected, and
        not at all while it is.

        The record is read, and the socket and process behind it asked about, on a thread of its own
        ("Local server record") that sleeps until a look is due: nothing at the record's path, nor the
        system's tables, can hold the message thread. The node table is changed on the message thread.

        Message thread only; start after the controller, whose node table must outlive this.
    */
    class LocalServerFinder : private MessageThreadTimer,
                              private INodeStateManager::Listener
    {
    public:
        static constexpr int checkIntervalMs = 500;

        explicit LocalServerFinder (NodeStateManager& nodeTable, LocalServerRecord record = LocalServerRecord());
        ~LocalServerFinder() override;

        /** Looks at once, then keeps looking as above. */
        void start();
        void stop();

        /** Has the record looked at; its server is offered to the node table, once read, when it is new
            or has moved. Only the answer to the latest look is acted on: an earlier one may name a
            server that has gone since.
        */
        void check();

        /** How many looks the reader has made so far (any thread): tests wait on it. */
        int getLooksMade() const noexcept;

        bool isLooking() const      { return isTimerRunning(); }

    private:
        class RecordReader;

        void timerCallback() override;

        /** What the reader found in the look with this number, on the message thread. */
        void offer (const std::optional<LocalServerRecord::Entry>& entry, int look);

        void nodeConnected (INode* node) override;
        void nodeDisconnected (INode* node) override    { offeredServerLost (node); }
        void nodeRemoved (INode* node) override         { offeredServerLost (node); }
        void offeredServerLost (INode* node);

        bool isOffered (const INode* node) const;

        NodeStateManager& nodeTable;
        std::unique_ptr<RecordReader> reader;
        std::optional<LocalServerRecord::Entry> offered;
        bool started = false;
        int lastLookAsked = 0, lastLookAnswered = 0;

        JUCE_DECLARE_NON_COPYABLE (LocalServerFinder)
    };
}
