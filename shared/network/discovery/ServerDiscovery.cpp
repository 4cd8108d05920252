/*
 * Browses for DNS-SD servers on its own thread and passes what it finds to the callbacks.
 * instanceAdded() and instanceRemoved() update the server list and queue ids under one lock;
 * handleAsyncUpdate() later empties the queues on the message thread and calls back while holding
 * that lock. startResolvingAgain() and stopResolvingAgain() change a schedule behind a second
 * lock, and the thread turns its due ids into instance names for the browser. The wake event ends
 * the thread's sleep when a server is scheduled or the thread is asked to stop.
 */
#include "shared/network/discovery/ServerDiscovery.h"
#include "shared/network/discovery/DnsSdSupport.h"
#include "shared/network/messages/ReceivedText.h"

#include <algorithm>
#include <charconv>

namespace maronel::network::NetworkDiscovery
{
    namespace
    {
        void eraseId (std::vector<juce::int64>& ids, juce::int64 id)
        {
            ids.erase (std::remove (ids.begin(), ids.end(), id), ids.end());
        }

        // Several reports of one server before a delivery lead to one callback from that queue.
        void appendOnce (std::vector<juce::int64>& ids, juce::int64 id)
        {
            if (std::find (ids.begin(), ids.end(), id) == ids.end())
                ids.push_back (id);
        }
    }

    ServerDiscovery::ServerDiscovery (const juce::String& type, int retryInterval)
        : juce::Thread ("Server Discovery"),
          serviceType (type),
          retryIntervalMs (retryInterval)
    {
        juce::Thread::addListener (this);
    }

    ServerDiscovery::~ServerDiscovery()
    {
        // The thread is stopped first, as it could otherwise trigger another update after the
        // cancel. The listener goes last because stop() relies on exitSignalSent() to end the
        // thread's sleep.
        stop();
        cancelPendingUpdate();
        juce::Thread::removeListener (this);
    }

    // stopThread() ends a wait() by itself, but a thread asleep in browse() only notices the
    // event.
    void ServerDiscovery::exitSignalSent()
    {
        wake.signal();
    }

    void ServerDiscovery::start()
    {
        startThread();
    }

    void ServerDiscovery::stop (int timeoutMs)
    {
        stopThread (timeoutMs);
    }

    // Returns a copy made under the lock, so the caller can go through it while the thread changes
    // the list.
    std::vector<ServerDiscovery::ServerEntry> ServerDiscovery::getServers() const
    {
        const juce::ScopedLock sl (lock);
        return servers;
    }

    //==============================================================================
    NodeType ServerDiscovery::parseNodeType (const juce::String& text)
    {
        if (text == "Server")           return NodeType::Server;
        if (text == "ControlClient")    return NodeType::ControlClient;
        return NodeType::UnknownNode;
    }

    // The whole text must be one decimal number: "12a" stops before the end, an empty text has no
    // digits, and a value beyond 64 bits reports an error. Each gives nothing rather than a
    // partial id.
    std::optional<juce::int64> ServerDiscovery::parseNodeId (const juce::String& text)
    {
        const auto utf8 = text.toStdString();
        long long value = 0;
        const auto* end = utf8.data() + utf8.size();
        const auto [ptr, error] = std::from_chars (utf8.data(), end, value, 10);

        if (utf8.empty() || error != std::errc() || ptr != end)
            return std::nullopt;

        return (juce::int64) value;
    }

    // A missing date becomes 0, so for servers without one only a new host or port reveals a new
    // registration.
    juce::int64 ServerDiscovery::parseCreationDate (const juce::String& text)
    {
        return text.isEmpty() ? 0 : juce::Time::fromISO8601 (text).toMilliseconds();
    }

    // The pointer leads into the servers vector: use it only while holding the lock and before
    // anything is added or erased.
    ServerDiscovery::ServerEntry* ServerDiscovery::findByName (const juce::String& instanceName)
    {
        for (auto& entry : servers)
            if (entry.instanceName == instanceName)
                return &entry;

        return nullptr;
    }

    ServerDiscovery::ServerEntry* ServerDiscovery::findById (juce::int64 id)
    {
        for (auto& entry : servers)
            if (entry.id == id)
                return &entry;

        return nullptr;
    }

    //==============================================================================
    void ServerDiscovery::instanceAdded (const DnsSdInstance& instance)
    {
        const auto crDate = parseCreationDate (instance.getTxt ("crDate"));
        const auto id = parseNodeId (instance.getTxt ("id"));

        auto host = instance.host;

        // DNS names may end in the root dot: "studio.local." is kept as "studio.local".
        if (host.endsWithChar ('.'))
            host = host.dropLastCharacters (1);

        // Looked up here, outside the lock and off the message thread: a resolver may take seconds.
        const auto addresses = dnssd::resolveIPv4 (host, instance.port);

        const juce::ScopedLock sl (lock);
        auto* entry = findByName (instance.name);

        if (entry == nullptr)
        {
            // The queues and callbacks work by id, so an instance without a readable one cannot be
            // listed.
            if (! id.has_value())
                return;

            servers.push_back ({ host, (juce::uint16) instance.port, *id, parseNodeType (instance.getTxt ("type")),
                                 instance.name, crDate, addresses });
            // Only the id is queued. deliver() looks the entry up later, so a callback gets the
            // values that hold by then.
            appendOnce (addedIds, *id);
            triggerAsyncUpdate();
            return;
        }

        // Reported again before its removal was delivered: it is back, so it is not removed.
        eraseId (removedIds, entry->id);

        // The same date, host and port mean the same registration, which needs no callback. A
        // known entry also stays as it is when the new report has no readable id.
        if (! id.has_value() || (entry->crDate == crDate && entry->host == host && entry->port == instance.port))
            return;

        // A new registration under the same name, as after the server restarted.
        entry->host = host;
        entry->port = (juce::uint16) instance.port;
        entry->crDate = crDate;
        entry->addresses = addresses;
        entry->type = parseNodeType (instance.getTxt ("type"));

        if (*id == entry->id)
        {
            appendOnce (changedIds, *id);
        }
        else
        {
            // Another node under the old name: the old one goes and the new one comes.
            appendOnce (removedIds, entry->id);
            // The old id is queued before it is overwritten. Going from 7 to 9 queues 7 as removed
            // and 9 as added; when 7 is delivered, the erase leaves this entry alone because it
            // now carries 9.
            entry->id = *id;
            appendOnce (addedIds, *id);
        }

        triggerAsyncUpdate();
    }

    void ServerDiscovery::instanceRemoved (const juce::String& instanceName)
    {
        const juce::ScopedLock sl (lock);

        if (auto* entry = findByName (instanceName))
        {
            // The entry stays in the list until the removal is delivered, which lets
            // instanceAdded() take the removal back if the server is reported again first.
            appendOnce (removedIds, entry->id);
            triggerAsyncUpdate();
        }
    }

    void ServerDiscovery::deliver (const std::vector<juce::int64>& ids, const ServerCallback& callback)
    {
        for (auto id : ids)
        {
            // Entries whose host does not resolve stay known without a callback.
            if (auto* entry = findById (id); entry != nullptr && ! entry->addresses.isEmpty() && callback != nullptr)
                callback ({ juce::IPAddress (entry->addresses[0]), entry->port }, entry->id, entry->type, cleanPeerName (entry->instanceName));
        }
    }

    void ServerDiscovery::handleAsyncUpdate()
    {
        // Held throughout the callbacks, so they should be brief: the discovery thread waits here
        // to record anything new. The lock is re-entrant, so a callback may call getServers().
        const juce::ScopedLock sl (lock);

        // The queues are emptied before any callback runs, so each id queued so far is handled in
        // this pass only.
        const auto changed = std::exchange (changedIds, {});
        const auto added = std::exchange (addedIds, {});
        const auto removed = std::exchange (removedIds, {});

        deliver (changed, serverChanged);
        deliver (added, serverAdded);

        // Removals come last, and each entry is erased after its callback, which can therefore
        // still find the server in getServers().
        for (auto id : removed)
        {
            if (serverRemoved != nullptr)
                serverRemoved (id);

            servers.erase (std::remove_if (servers.begin(), servers.end(), [id] (auto& e) { return e.id == id; }),
                           servers.end());
        }
    }

    void ServerDiscovery::startResolvingAgain (juce::int64 id)
    {
        {
            // Scheduled before the signal, so that the woken thread finds the entry when it works
            // out what is due.
            const juce::ScopedLock sl (resolveAgainLock);
            resolveAgainSchedule.start (id, juce::Time::getMillisecondCounter());
        }

        wake.signal();
    }

    // A negative value means nothing is due. With the browser at 400 and the schedule at 250 the
    // result is 250; with the browser at -1 and the schedule at 0 it is 0.
    int ServerDiscovery::msUntilSomethingDue (const DnsSdBrowser& browser)
    {
        const auto now = juce::Time::getMillisecondCounter();
        auto soonest = browser.msUntilResolveDue (now);

        {
            const juce::ScopedLock sl (resolveAgainLock);

            if (const auto server = resolveAgainSchedule.msUntilNextDue (now); server >= 0)
                soonest = soonest < 0 ? server : juce::jmin (soonest, server);
        }

        // Without a wake-up event the thread looks now and then whether it is asked to stop.
        if (! wake.isValid())
            soonest = soonest < 0 ? tavra::platform::NotificationEvent::fallbackWaitMs
                                  : juce::jmin (soonest, tavra::platform::NotificationEvent::fallbackWaitMs);

        return soonest;
    }

    // No signal is needed: at worst the thread wakes at the old time and finds nothing due.
    void ServerDiscovery::stopResolvingAgain (juce::int64 id)
    {
        const juce::ScopedLock sl (resolveAgainLock);
        resolveAgainSchedule.stop (id);
    }

    // The two locks are taken in turn, never one inside the other. Callbacks run with the server
    // lock held and may call startResolvingAgain(), which takes the schedule's lock, so nesting
    // them the other way round here could deadlock.
    void ServerDiscovery::resolveDueServers (DnsSdBrowser& browser)
    {
        std::vector<juce::int64> due;

        {
            const juce::ScopedLock sl (resolveAgainLock);
            due = resolveAgainSchedule.takeDue (juce::Time::getMillisecondCounter());
        }

        if (due.empty())
            return;

        juce::StringArray names;
        // Ids no longer in the server list are taken off the schedule, or they would keep coming
        // due with nothing to resolve.
        std::vector<juce::int64> unknown;

        {
            const juce::ScopedLock sl (lock);

            for (auto id : due)
            {
                if (auto* entry = findById (id))
                    names.add (entry->instanceName);
                else
                    unknown.push_back (id);
            }
        }

        {
            const juce::ScopedLock sl (resolveAgainLock);

            for (auto id : unknown)
                resolveAgainSchedule.stop (id);
        }

        // The names were copied out, so the browser is called with neither lock held.
        for (auto& name : names)
            browser.resolveAgain (name);
    }

    //==============================================================================
    void ServerDiscovery::run()
    {
        // The system refuses a name over 15 characters, and its tools then show the program's instead.
        setCurrentThreadName (getThreadName().substring (0, 15));
        DnsSdBrowser browser (serviceType, *this);
        auto reportedUnavailable = false;

        const auto reportUnavailable = [&] (int error)
        {
            // One line per outage, however often browsing is tried again.
            if (! reportedUnavailable)
                juce::Logger::writeToLog ("DNS-SD unavailable (" + DnsSdError::describe (error) + "): no \"" + serviceType
                                          + "\" servers are discovered; trying again every "
                                          + juce::String (retryIntervalMs) + " ms");

            reportedUnavailable = true;
        };

        while (! threadShouldExit())
        {
            if (! browser.isBrowsing())
            {
                if (const auto error = browser.beginBrowsing(); error != DnsSdError::noError)
                {
                    reportUnavailable (error);
                    // A pause between attempts that stopThread() cuts short, so a long retry
                    // interval does not delay stopping.
                    wait (retryIntervalMs);
                    continue;
                }

                if (reportedUnavailable)
                    juce::Logger::writeToLog ("DNS-SD available again: discovering \"" + serviceType + "\" servers");

                reportedUnavailable = false;
                browsing = true;
            }

            // Sleeps until the daemon replies, a resolve or a server is due, or the thread is woken:
            // a server is seen as soon as the daemon reports it, and nothing is looked at in between.
            if (browser.browse (msUntilSomethingDue (browser), wake.isValid() ? wake.getNativeHandle() : -1))
            {
                // Uses up the signal before looking at the schedule. A request is scheduled before
                // it is signalled, so one whose signal is taken here is found by the next call,
                // and a later signal ends the next sleep.
                wake.wait (0);
                resolveDueServers (browser);
            }
            else
            {
                browsing = false;
                // The error is read before browsing is ended. The next round then begins browsing
                // afresh, and should that fail too, the outage is not logged again.
                reportUnavailable (browser.getLastError());
                browser.endBrowsing();
                wait (retryIntervalMs);
            }
        }

        browser.endBrowsing();
        browsing = false;
    }
}
