/*
 * Keeps a list of shared connections, giving each an id on the way in and disconnecting it on the
 * way out. The list is touched only under one recursive lock, and ids come from a counter that
 * wraps. Lookups return either a bare pointer or a shared one; the shared form lets a caller go on
 * using a connection that another thread removes meanwhile. Removal takes the entry out first,
 * disconnects it next and lets go of it last.
 */
#include "shared/network/tcp/ConnectionManager.h"

#include <juce_events/juce_events.h>

namespace maronel::network
{
    ConnectionManager::ConnectionManager() = default;

    ConnectionManager::~ConnectionManager()
    {
        closeAllConnections();
    }

    void ConnectionManager::configureConnection (Connection&)
    {
    }

    Connection* ConnectionManager::addConnection (std::unique_ptr<Connection> connection)
    {
        if (connection == nullptr)
            return nullptr;

        const juce::ScopedLock sl (connectionLock);

        // The id is set before configureConnection runs, so an override can already use it. Ids
        // run 42, 43 and so on; after 0x7FFFFFFE is given, the next one is 0.
        connection->setConnectionId (nextConnectionId);
        nextConnectionId = nextConnectionId >= lastConnectionId ? 0 : nextConnectionId + 1;

        configureConnection (*connection);
        connections.push_back (std::shared_ptr<Connection> (std::move (connection)));
        return connections.back().get();
    }

    // The bare pointer is good only while the connection stays in the list or someone else shares
    // it; use findConnection when another thread may remove it.
    Connection* ConnectionManager::getConnection (int connectionId) const
    {
        const juce::ScopedLock sl (connectionLock);

        for (auto& connection : connections)
            if (connection->getConnectionId() == connectionId)
                return connection.get();

        return nullptr;
    }

    std::shared_ptr<Connection> ConnectionManager::findConnection (int connectionId) const
    {
        const juce::ScopedLock sl (connectionLock);

        for (auto& connection : connections)
            if (connection->getConnectionId() == connectionId)
                return connection;

        return nullptr;
    }

    std::vector<std::shared_ptr<Connection>> ConnectionManager::getConnections() const
    {
        const juce::ScopedLock sl (connectionLock);
        return { connections.begin(), connections.end() };
    }

    void ConnectionManager::removeConnection (int connectionId)
    {
        // Declared outside the locked block so that the connection outlives its list entry, and
        // disconnect() runs after this method has let go of the lock.
        std::shared_ptr<Connection> removed;

        {
            const juce::ScopedLock sl (connectionLock);

            for (auto it = connections.begin(); it != connections.end(); ++it)
            {
                if ((*it)->getConnectionId() == connectionId)
                {
                    removed = std::move (*it);
                    connections.erase (it);
                    break;
                }
            }
        }

        if (removed == nullptr)
            return;

        removed->disconnect();

        // The connection may be the one whose callback is running now: destroy it afterwards.
        if (! juce::MessageManager::callAsync ([removed] {}))
            removed.reset();
    }

    void ConnectionManager::closeAllConnections()
    {
        const juce::ScopedLock sl (connectionLock);

        // A sender may still hold one of them: closed here, it delivers nothing more whenever it goes.
        for (auto& connection : connections)
            connection->disconnect();

        connections.clear();
    }

    int ConnectionManager::getNumConnections() const
    {
        const juce::ScopedLock sl (connectionLock);
        return (int) connections.size();
    }

    void ConnectionManager::forEachConnection (const std::function<void (Connection&)>& function) const
    {
        const juce::ScopedLock sl (connectionLock);

        // The function must not add or remove connections: the recursive lock would let it in on
        // this thread, and erasing the current entry would break the loop.
        for (auto& connection : connections)
            function (*connection);
    }
}
