#pragma once

#include "shared/network/discovery/DnsSdBrowser.h"
#include "shared/network/discovery/ResolveAgainSchedule.h"
#include "shared/network/nodes/NodeType.h"
#include "shared/network/tcp/SocketAddress.h"
#include "platform/NotificationEvent.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <optional>
#include <vector>

namespace maronel::network::NetworkDiscovery
{
    /** Finds the servers that advertise a DNS-SD service type and reports them, on the message
        thread, through three callbacks (the network controller binds them to its node table).

        The "Server Discovery" thread browses and resolves; each instance found is read from its TXT
        record ("type", "id", "crDate") and its host is looked up (IPv4) right there, so the message
        thread never waits for a resolver. Events are queued under the discovery lock and delivered
        by an asynchronous update, with the lock held while the callbacks run (lock order: discovery,
        then the node table).

        A server that restarts under the same name within moments may be neither removed nor added
        by the daemon, which only refreshes the record it holds: whoever cannot reach a server asks
        for it to be resolved again (startResolvingAgain), and its new address comes as serverChanged.

        When no DNS-SD daemon can be reached, one line is logged and browsing is tried again every
        retry interval, also after the daemon went away; servers found before stay known meanwhile.
    */
    class ServerDiscovery : public DnsSdBrowser::Listener,
                            private juce::Thread,
                            private juce::Thread::Listener,
                            private juce::AsyncUpdater
    {
    public:
        struct ServerEntry
        {
            juce::String host;              // as resolved, without a trailing "."
            juce::uint16 port = 0;
            juce::int64 id = 0;
            NodeType type = NodeType::UnknownNode;
            juce::String instanceName;
            juce::int64 crDate = 0;         // milliseconds since 1970; 0 when "crDate" does not parse
            juce::StringArray addresses;    // the host's IPv4 addresses; empty when it does not resolve
        };

        /** (first IPv4 address and port, id, type, instance name) */
        using ServerCallback = std::function<void (const SocketAddress&, juce::int64, NodeType, const juce::String&)>;
        using ServerRemovedCallback = std::function<void (juce::int64)>;

        ServerDiscovery (const juce::String& serviceType, int retryIntervalMs);
        ~ServerDiscovery() override;

        /** Set these before start(); they are called on the message thread. */
        ServerCallback serverAdded;
        ServerCallback serverChanged;
        ServerRemovedCallback serverRemoved;

        /** Starts the "Server Discovery" thread, which begins browsing. */
        void start();

        /** Stops the thread, waiting up to the time-out, and ends browsing. */
        void stop (int timeoutMs = 2000);

        /** Resolves the server's instance again on the discovery thread, at once and then with a
            back-off (see ResolveAgainSchedule), until stopResolvingAgain(); an id that discovery does
            not know is dropped. Any thread: takes only a lock of its own, so it may be called while
            the node table's lock is held.
        */
        void startResolvingAgain (juce::int64 id);
        void stopResolvingAgain (juce::int64 id);

        /** True while a browse is running with the daemon. */
        bool isBrowsing() const noexcept                { return browsing; }

        /** A copy of the known servers, in the order found. */
        std::vector<ServerEntry> getServers() const;

        /** Delivers the queued events at once (call on the message thread). */
        void deliverPendingEvents()                      { handleUpdateNowIfNeeded(); }

        const juce::CriticalSection& getLock() const noexcept   { return lock; }

        // DnsSdBrowser::Listener, called on the "Server Discovery" thread (and by tests)
        void instanceAdded (const DnsSdInstance& instance) override;
        void instanceRemoved (const juce::String& instanceName) override;

        /** The node type whose text is given ("Server"...), UnknownNode for any other text. */
        static NodeType parseNodeType (const juce::String& text);

        /** A decimal int64 ("-42"), or nothing for any other text, including out-of-range numbers. */
        static std::optional<juce::int64> parseNodeId (const juce::String& text);

        /** The milliseconds of an ISO-8601 time, or 0. */
        static juce::int64 parseCreationDate (const juce::String& text);

    private:
        void run() override;
        void exitSignalSent() override;
        void handleAsyncUpdate() override;

        /** How long the thread may sleep: until a resolve or a server is due, or without limit. */
        int msUntilSomethingDue (const DnsSdBrowser& browser);
        ServerEntry* findByName (const juce::String& instanceName);
        ServerEntry* findById (juce::int64 id);
        void deliver (const std::vector<juce::int64>& ids, const ServerCallback& callback);
        void resolveDueServers (DnsSdBrowser& browser);

        juce::String serviceType;
        const int retryIntervalMs;
        std::atomic<bool> browsing { false };

        juce::CriticalSection lock;
        std::vector<ServerEntry> servers;
        std::vector<juce::int64> addedIds, changedIds, removedIds;

        juce::CriticalSection resolveAgainLock; // taken alone, never with another lock
        ResolveAgainSchedule resolveAgainSchedule;

        // Ends the thread's wait for the daemon: to stop, or to resolve a server sooner.
        tavra::platform::NotificationEvent wake;

        JUCE_DECLARE_NON_COPYABLE (ServerDiscovery)
    };
}
