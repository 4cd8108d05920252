#pragma once

#include "shared/network/tcp/Connection.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <list>
#include <memory>
#include <vector>

namespace maronel::network
{
    /** Owns and numbers the live connections of a node.

        Ids are 42, 43, ... and wrap to 0 after 0x7FFFFFFE, so 0x7FFFFFFF is never given. The list is
        read and changed only under the connection lock, which is recursive: the network controller
        holds it while it sends to every connection, and removing a connection may happen on a thread
        that already holds it.
    */
    class ConnectionManager
    {
    public:
        static constexpr int firstConnectionId = 42;
        static constexpr int lastConnectionId = 0x7FFFFFFE;

        ConnectionManager();

        /** Destroys every connection that is left. */
        virtual ~ConnectionManager();

        /** Called for every connection as it is added, before it is put in the list. Does nothing here. */
        virtual void configureConnection (Connection& connection);

        /** Numbers the connection, configures it and appends it to the list; returns it. */
        Connection* addConnection (std::unique_ptr<Connection> connection);

        /** The connection with that id, or null. */
        Connection* getConnection (int connectionId) const;

        /** Takes the connection out of the list and closes it; the object itself is destroyed on the
            message thread once the current callback has returned, so a connection may be removed from
            inside one of its own callbacks. Does nothing for an unknown id.
        */
        void removeConnection (int connectionId);

        /** Destroys every connection at once and empties the list; no loss is reported for them. */
        void closeAllConnections();

        int getNumConnections() const;

        /** The connections now, in the order they were added, kept alive for as long as the caller
            holds them: a sender to many connections writes without holding the lock.
        */
        std::vector<std::shared_ptr<Connection>> getConnections() const;

        /** The connection with that id, kept alive for as long as the caller holds it, or null. */
        std::shared_ptr<Connection> findConnection (int connectionId) const;

        /** Calls the function for every connection in the order they were added, holding the lock. */
        void forEachConnection (const std::function<void (Connection&)>& function) const;

        /** The lock over the connection list. */
        const juce::CriticalSection& getConnectionLock() const noexcept     { return connectionLock; }

    protected:
        /** For tests of the numbering. */
        void setNextConnectionId (int nextId) noexcept                      { nextConnectionId = nextId; }

    private:
        juce::CriticalSection connectionLock;
        std::list<std::shared_ptr<Connection>> connections;
        int nextConnectionId = firstConnectionId;

        JUCE_DECLARE_NON_COPYABLE (ConnectionManager)
    };
}
