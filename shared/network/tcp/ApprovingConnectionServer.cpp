/*
 * Accepts TCP sockets on a listener thread and holds them in pendingSockets until the message
 * thread turns them into connections or closes them. run watches the listening socket and the
 * waiting ones; takeNewSocket applies the limits, queues the socket and triggers an async update.
 * handleAsyncUpdate then asks the approval callback, acts on the accepted and rejected lists and
 * reports keys that stopped waiting; resolvePendingConnection feeds the same lists later. Both
 * threads share this state under lock. The lists hold bare pointers to sockets that pendingSockets
 * owns, so a pointer must leave them before its socket goes.
 */
#include "shared/network/tcp/ApprovingConnectionServer.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

namespace maronel::network
{
    ApprovingConnectionServer::ApprovingConnectionServer (ApprovalCallback callback)
        : juce::Thread ("JUCE IPC server"),
          approvalCallback (std::move (callback))
    {
        // Makes signalThreadShouldExit call exitSignalSent, without which run could sleep on
        // through a stop request.
        addListener (this);
    }

    ApprovingConnectionServer::~ApprovingConnectionServer()
    {
        // The thread has to end before the update is cancelled, because takeNewSocket and
        // erasePending could otherwise trigger a new one afterwards.
        stop();
        removeListener (this);
        cancelPendingUpdate();

        const juce::ScopedLock sl (lock);
        newSockets.clear();
        acceptedSockets.clear();
        rejectedSockets.clear();
        pendingSockets.clear(); // closes every socket still waiting
    }

    void ApprovingConnectionServer::setLimits (const Limits& newLimits)
    {
        // The listener thread reads the limits under the same lock, so it sees either the old set
        // or the new one, not a mixture.
        const juce::ScopedLock sl (lock);
        limits = newLimits;
    }

    ApprovingConnectionServer::Limits ApprovingConnectionServer::getLimits() const
    {
        const juce::ScopedLock sl (lock);
        return limits;
    }

    void ApprovingConnectionServer::setAcceptedPeerCheck (AcceptedPeerCheck check)
    {
        const juce::ScopedLock sl (lock);
        acceptedPeerCheck = std::move (check);
    }

    void ApprovingConnectionServer::setWaitingPeerGoneCallback (WaitingPeerGoneCallback callback)
    {
        // Takes no lock: handleAsyncUpdate reads the callback on the message thread without one.
        waitingPeerGone = std::move (callback);
    }

    bool ApprovingConnectionServer::isWaiting (const juce::String& peerKey) const
    {
        const juce::ScopedLock sl (lock);
        return holdsPendingSocketOf (peerKey);
    }

    bool ApprovingConnectionServer::holdsPendingSocketOf (const juce::String& key) const
    {
        return std::any_of (pendingSockets.begin(), pendingSockets.end(), [&key] (const PendingSocket& p)
        {
            // The socket is null between its hand-over to a connection and the erase at the end of
            // decidePendingSockets; such an entry no longer waits.
            return p.socket != nullptr && ! p.peer.isThisUsers() && p.peer.getKey() == key;
        });
    }

    // The way out for a socket that goes without a decision. It invalidates iterators from pending
    // onwards, so loops find their place again by index. Decided sockets are erased in
    // decidePendingSockets instead and so never reach goneKeys.
    void ApprovingConnectionServer::erasePending (std::vector<PendingSocket>::iterator pending)
    {
        // Under the lock. Only another machine's or user's sockets are ever asked about.
        const auto peer = pending->peer;
        forgetDecisions (pending->socket.get());
        pendingSockets.erase (pending);

        if (! peer.isThisUsers() && ! holdsPendingSocketOf (peer.getKey()))
        {
            goneKeys.insert (peer.getKey());
            triggerAsyncUpdate();
        }
    }

    bool ApprovingConnectionServer::beginWaitingForSocket (int portNumber, const juce::String& bindAddress)
    {
        // Ends an earlier listener and its thread, so the call can be repeated to change the port
        // or address.
        stop();

        listener = std::make_unique<juce::StreamingSocket>();

        if (listener->createListener (portNumber, bindAddress))
        {
            // The listener has to be in place by now, since run returns at once when it finds
            // none.
            startThread();
            return true;
        }

        listener.reset();
        return false;
    }

    void ApprovingConnectionServer::stop()
    {
        signalThreadShouldExit();

        if (listener != nullptr)
            listener->close();

        stopThread (4000);
        // Released only after the wait for the thread, because run and listWatchedSockets read
        // through this pointer without the lock.
        listener.reset();
    }

    int ApprovingConnectionServer::getBoundPort() const noexcept
    {
        return listener == nullptr ? -1 : listener->getBoundPort();
    }

    int ApprovingConnectionServer::getNumPendingSockets() const
    {
        const juce::ScopedLock sl (lock);
        return (int) pendingSockets.size();
    }

    ApprovingConnectionServer::ConnectionCounts ApprovingConnectionServer::countConnections (const PeerLocation&) const
    {
        // With zero counts only the waiting sockets weigh against the limits; a subclass that
        // keeps connections has to override this.
        return {};
    }

    bool ApprovingConnectionServer::makeRoomForLocalConnection()
    {
        return false;
    }

    //==============================================================================
    void ApprovingConnectionServer::run()
    {
        using WaitResult = tavra::platform::NotificationEvent::WaitResult;

        while (! threadShouldExit() && listener != nullptr)
        {
            // Done before the list is built, so that sockets dropped for silence are not watched.
            // The result is the time until the next silent socket is due, or -1 when none is.
            const auto timeoutMs = dropSilentSockets();
            auto watched = listWatchedSockets();
            const auto result = wake.waitFor (watched, timeoutMs);

            if (threadShouldExit())
                break;

            if (result == WaitResult::failed)
            {
                // Keeps a wait that fails repeatedly from turning this loop into a busy one.
                wait (100);
                continue;
            }

            // Asks each waiting socket afresh instead of reading the flags in watched, because the
            // message thread may have decided some of those sockets during the wait.
            dropHungUpSockets();

            if (result == WaitResult::timedOut)
                continue;

            // The listener comes first in the list.
            if (! watched.front().ready)
                continue;

            // Reached only when the listener was reported ready, since this call would otherwise
            // block and leave hang-ups and silent sockets unattended.
            std::unique_ptr<juce::StreamingSocket> socket (listener->waitForNextConnection());

            if (threadShouldExit())
                break; // the new socket, if any, is closed on the way out

            if (socket != nullptr)
                takeNewSocket (std::move (socket));
        }
    }

    void ApprovingConnectionServer::exitSignalSent()
    {
        wake.signal();
    }

    std::vector<tavra::platform::NotificationEvent::Watched> ApprovingConnectionServer::listWatchedSockets() const
    {
        std::vector<tavra::platform::NotificationEvent::Watched> watched { { listener->getRawSocketHandle() } };

        // Only their hang-up: what a waiting peer sent stays unread until its socket is decided.
        const juce::ScopedLock sl (lock);

        for (const auto& pending : pendingSockets)
            if (pending.socket != nullptr)
                watched.push_back ({ pending.socket->getRawSocketHandle(), true });

        return watched;
    }

    void ApprovingConnectionServer::takeNewSocket (std::unique_ptr<juce::StreamingSocket> socket)
    {
        // Asked before the lock is taken: the message thread decides sockets under it meanwhile.
        const auto peer = PeerLocation::of (*socket);
        const auto remembered = [&]
        {
            if (peer.isThisUsers())
                return false;

            // Copied under the lock and called after its release, so the message thread can
            // replace the check meanwhile and is not held up while it runs.
            AcceptedPeerCheck check;

            {
                const juce::ScopedLock sl (lock);
                check = acceptedPeerCheck;
            }

            return check != nullptr && check (peer);
        }();

        {
            const juce::ScopedLock sl (lock);
            // Two sources count as accepted: the check above, and the keys that rememberDecision
            // has kept since this object was made.
            const auto accepted = ! peer.isThisUsers() && (remembered || acceptedPeers.count (peer.getKey()) > 0);

            if (const auto reason = findReasonToRefuse (peer, accepted); reason.isNotEmpty())
            {
                // Returning destroys the only owner of the socket, which closes it.
                peerLines.write (peer, "refused: " + reason, "Refusing connection from " + peer.describe() + ": " + reason);
                return;
            }

            const auto handle = socket->getRawSocketHandle();
            const auto sameHandle = [handle] (const PendingSocket& p) { return p.socket->getRawSocketHandle() == handle; };

            if (std::any_of (pendingSockets.begin(), pendingSockets.end(), sameHandle))
                return;

            // Settled once, on arrival: a later decision about the key applies to its next sockets
            // and leaves this flag as it is.
            const auto anonymous = ! peer.isThisUsers() && ! accepted;
            // The vector may move its elements as it grows, but the socket itself stays where it
            // is on the heap, so the pointer put in the lists below remains good.
            auto* newSocket = pendingSockets.emplace_back (PendingSocket { std::move (socket), peer, anonymous,
                                                                           juce::Time::getMillisecondCounterHiRes() }).socket.get();

            // Without a callback there is nobody to ask: the socket is accepted as it arrives.
            if (approvalCallback)
                newSockets.push_back (newSocket);
            else
                acceptedSockets.push_back (newSocket);
        }

        triggerAsyncUpdate();
    }

    // Returns an empty string to admit the socket. Call it under the lock, and only for a socket
    // that will then be queued: it can close a local connection or drop a waiting socket to make
    // room.
    juce::String ApprovingConnectionServer::findReasonToRefuse (const PeerLocation& peer, bool accepted)
    {
        const auto local = peer.isThisUsers();
        const auto key = peer.getKey();
        int numPending = 0, numPendingOfKey = 0, numAnonymous = 0;

        for (const auto& pending : pendingSockets)
        {
            // Groups are counted apart, so sockets of another kind have no influence on this
            // peer's numbers.
            if (pending.peer.kind != peer.kind)
                continue;

            ++numPending;
            numAnonymous += pending.anonymous ? 1 : 0;

            if (pending.peer.getKey() == key)
                ++numPendingOfKey;
        }

        const juce::String waiting ("too many connections waiting"), open ("too many connections");

        // Waiting and open sockets share the local connection limit: with the default of 128, 100
        // open and 28 waiting are full, and one closed connection lets the new socket in. The open
        // ones are counted anew on each pass, which is how the loop sees that room was made.
        if (local)
        {
            if (numPending >= limits.maximumPendingLocal)
                return waiting;

            // A process that opens sockets and says nothing must not keep a client out: the oldest
            // silent one goes instead. Each pass closes one, so the passes are bounded by the limit.
            for (int pass = 0; countConnections (peer).ofKind + numPending >= limits.maximumLocalConnections; ++pass)
                if (pass >= limits.maximumLocalConnections || ! makeRoomForLocalConnection())
                    return open;

            return {};
        }

        if (numPendingOfKey >= limits.maximumPendingPerAddress)
            return waiting;

        // An accepted peer's places are its own: what anonymous peers hold does not count for it.
        const auto counts = countConnections (peer);

        // By default, 50 open and 14 anonymous waiting make 64, which refuses another anonymous
        // peer, while an accepted one is measured by the 50 alone. The key's own limit binds both:
        // 6 open and 2 waiting reach its 8.
        if (counts.ofKind + (accepted ? 0 : numAnonymous) >= limits.maximumRemoteConnections
             || counts.ofKey + numPendingOfKey >= limits.maximumConnectionsPerAddress)
            return open;

        // Comes last because it drops another peer's socket: a newcomer that one of the earlier
        // limits refuses must not cost anyone a place.
        if (! accepted && numAnonymous >= limits.maximumPendingRemote && ! makeRoomForAnonymousPeer (peer))
            return waiting;

        return {};
    }

    bool ApprovingConnectionServer::makeRoomForAnonymousPeer (const PeerLocation& peer)
    {
        // Each key's anonymous waiting sockets; the key with the most gives up its oldest, if the new
        // socket's key would still hold fewer than it.
        std::map<juce::String, int> perKey;

        for (const auto& pending : pendingSockets)
            if (pending.anonymous && pending.peer.kind == peer.kind)
                ++perKey[pending.peer.getKey()];

        // Looking the key up adds it with 0 when it holds nothing, so the map has at least this
        // one entry for the search below.
        const auto held = perKey[peer.getKey()];
        const auto most = std::max_element (perKey.begin(), perKey.end(),
                                            [] (const auto& a, const auto& b) { return a.second < b.second; });

        if (most == perKey.end())
            return false;

        // The 1 is the new socket itself. Against a key with 4, a peer holding 2 takes a place and
        // both end at 3; against a key with 3 it does not, as the two would merely swap counts and
        // could take the place back and forth.
        const auto takesFromTheMost = most->second > held + 1;

        // Where every key holds as many as the new one would, a key without a place still gets one: the
        // oldest waiting socket gives way, so that keys with one place each cannot hold them for good.
        if (! takesFromTheMost && held > 0)
            return false;

        // New sockets are appended and erasing keeps the order, so the first match is the one that
        // has waited longest.
        const auto oldest = std::find_if (pendingSockets.begin(), pendingSockets.end(), [&] (const PendingSocket& p)
        {
            return p.anonymous && p.peer.kind == peer.kind && (! takesFromTheMost || p.peer.getKey() == most->first);
        });

        if (oldest == pendingSockets.end())
            return false;

        if (takesFromTheMost)
            peerLines.write (oldest->peer, "pushed out of a waiting place", "Dropping waiting connection from " + oldest->peer.describe()
                                               + ": its address holds the most waiting places, making room for " + peer.describe());
        else
            peerLines.write (oldest->peer, "gave way to a newer one", "Dropping waiting connection from " + oldest->peer.describe()
                                               + ": it waited longest, making room for " + peer.describe());

        // Last, because the log lines above still read the entry that this destroys.
        erasePending (oldest);
        return true;
    }

    // Closes anonymous sockets that are past their time with nothing sent, and returns the
    // milliseconds until the next one is due, or -1 when no socket is being timed. run uses the
    // result as its timeout, so a deadline is met even if nothing else happens.
    int ApprovingConnectionServer::dropSilentSockets()
    {
        const juce::ScopedLock sl (lock);
        const auto now = juce::Time::getMillisecondCounterHiRes();
        auto nextCheckMs = -1.0;

        for (auto it = pendingSockets.begin(); it != pendingSockets.end();)
        {
            // Accepted peers and this user's own may stay silent as long as they like, and a
            // socket once seen to have sent is not timed again.
            if (! it->anonymous || it->hasSent || it->socket == nullptr)
            {
                ++it;
                continue;
            }

            // A socket that arrived at 10000 with a limit of 3000 has 500 ms left at 12500.
            const auto leftMs = it->arrivalMs + limits.silentPendingMs - now;

            if (leftMs > 0)
            {
                // Keeps the shortest time left; a negative value means that none has been found
                // yet.
                nextCheckMs = nextCheckMs < 0 ? leftMs : juce::jmin (nextCheckMs, leftMs);
                ++it;
            }
            else if (it->socket->waitUntilReady (true, 0) == 1)
            {
                it->hasSent = true; // what it sent stays unread until it is decided
                ++it;
            }
            else
            {
                peerLines.write (it->peer, "silent while waiting", "Dropping waiting connection from " + it->peer.describe() + ": nothing sent within "
                                               + juce::String (limits.silentPendingMs) + " ms");
                // erasePending invalidates the iterator, so the position is kept as a number; the
                // next socket has moved into it.
                const auto index = it - pendingSockets.begin();
                erasePending (it);
                it = pendingSockets.begin() + index;
            }
        }

        // Rounded up: 0.4 ms cut to 0 would make run loop without sleeping until the deadline had
        // passed.
        return nextCheckMs < 0 ? -1 : (int) std::ceil (nextCheckMs);
    }

    // Keeps the latest decision about a peer's key, for the sockets it opens later. The socket
    // must still be in pendingSockets, because its key is found there by pointer.
    void ApprovingConnectionServer::rememberDecision (const juce::StreamingSocket* socket, bool accepted)
    {
        const auto found = std::find_if (pendingSockets.begin(), pendingSockets.end(),
                                         [socket] (const PendingSocket& p) { return p.socket.get() == socket; });

        // This user's own peers have limits of their own and are never counted as anonymous, so
        // there is nothing to remember about them.
        if (found == pendingSockets.end() || found->peer.isThisUsers())
            return;

        // Anything but an acceptance removes the key, including an outcome that leaves the socket
        // pending. When the set is full, a further accepted key is not kept, though its present
        // socket is still accepted.
        if (! accepted)
            acceptedPeers.erase (found->peer.getKey());
        else if (acceptedPeers.size() < maximumAcceptedPeers)
            acceptedPeers.insert (found->peer.getKey());
    }

    void ApprovingConnectionServer::dropHungUpSockets()
    {
        const juce::ScopedLock sl (lock);

        for (auto it = pendingSockets.begin(); it != pendingSockets.end();)
        {
            // Applies to accepted peers and this user's own sockets as well, unlike the check for
            // silence.
            if (it->socket != nullptr && hasPeerHungUp (*it->socket))
            {
                peerLines.write (it->peer, "closed by the peer while waiting",
                                 "Dropping waiting connection from " + it->peer.describe() + ": the peer has closed it");
                const auto index = it - pendingSockets.begin();
                erasePending (it);
                it = pendingSockets.begin() + index;
            }
            else
            {
                ++it;
            }
        }
    }

    void ApprovingConnectionServer::handleAsyncUpdate()
    {
        // Runs first, so that approvals and rejections are settled before it is worked out which
        // keys have stopped waiting.
        decidePendingSockets();

        // Keys that got a socket again meanwhile still wait.
        std::vector<juce::String> gone;

        {
            const juce::ScopedLock sl (lock);

            // The set is emptied as it is read, so several sockets of one key dropped since the
            // last update lead to a single report.
            for (const auto& key : std::exchange (goneKeys, {}))
                if (! holdsPendingSocketOf (key))
                    gone.push_back (key);
        }

        // Outside the lock: the callback may withdraw a question and show the next one.
        if (waitingPeerGone != nullptr)
            for (const auto& key : gone)
                waitingPeerGone (key);
    }

    // One decision pass: offers new sockets to the callback, then acts on both lists. The lock is
    // held throughout; it is re-entrant, so callbacks on this thread can call methods that take it
    // again.
    void ApprovingConnectionServer::decidePendingSockets()
    {
        const juce::ScopedLock sl (lock);

        if (approvalCallback)
        {
            // Taken out first: the callback may reach back into this object.
            const auto toOffer = std::exchange (newSockets, {});

            for (auto* socket : toOffer)
            {
                // A socket left pending goes on neither list and simply stays in pendingSockets
                // until a later decision, a hang-up or its silence ends the wait.
                const auto outcome = approvalCallback (socket);
                rememberDecision (socket, outcome == CONNECTION_ACCEPTED);

                if (outcome == CONNECTION_ACCEPTED)
                    acceptedSockets.push_back (socket);
                else if (outcome == CONNECTION_REJECTED)
                    rejectedSockets.push_back (socket);
            }
        }

        // Positions are collected and erased after the loop, since erasing inside it would shift
        // the entries still to be visited.
        std::vector<size_t> decided;

        for (size_t i = 0; i < pendingSockets.size(); ++i)
        {
            auto* socket = pendingSockets[i].socket.get();

            // Acceptance is looked at first, so a socket that ended up on both lists becomes a
            // connection.
            if (contains (acceptedSockets, socket))
            {
                // On null the socket stays in acceptedSockets, which is what brings it up again in
                // the next pass. Nothing here triggers that pass; it comes with the next async
                // update.
                if (auto* connection = createConnectionObject (pendingSockets[i].peer))
                {
                    // Forgotten before the hand-over, because from then on the connection owns the
                    // socket and the lists could be left pointing at a destroyed one.
                    forgetDecisions (socket);
                    connection->initialiseWithSocket (std::move (pendingSockets[i].socket));
                    decided.push_back (i);
                }
            }
            else if (contains (rejectedSockets, socket))
            {
                forgetDecisions (socket);
                decided.push_back (i);
            }
        }

        // Highest position first, so the positions still to remove stay valid. A rejected socket is
        // closed as it is destroyed here.
        for (auto it = decided.rbegin(); it != decided.rend(); ++it)
            pendingSockets.erase (pendingSockets.begin() + (std::ptrdiff_t) *it);

        // The listener thread stops watching the sockets that are gone.
        if (! decided.empty())
            wake.signal();
    }

    void ApprovingConnectionServer::resolvePendingConnection (const juce::String& peerKey, bool accept)
    {
        const juce::ScopedLock sl (lock);

        // The loop runs to the end without stopping at a match, so of several sockets with this
        // key the newest is decided and the older ones go on waiting.
        juce::StreamingSocket* match = nullptr;

        for (auto& pending : pendingSockets)
            if (pending.peer.getKey() == peerKey)
                match = pending.socket.get();

        if (match == nullptr)
            return;

        // Remembered before readiness is tested: the decision is about the peer, so its next
        // socket counts as accepted even if this one turns out not to be ready and is rejected.
        rememberDecision (match, accept);

        // A refusal skips both waits. An acceptance can take up to 200 ms with the default
        // readyWaitMs, 100 for each direction.
        const auto isAccepted = accept
                             && match->waitUntilReady (false, limits.readyWaitMs) == 1
                             && match->waitUntilReady (true, limits.readyWaitMs) == 1;

        (isAccepted ? acceptedSockets : rejectedSockets).push_back (match);
        // The lists are only filled here; decidePendingSockets creates the connection or closes
        // the socket.
        triggerAsyncUpdate();
    }

    //==============================================================================
    bool ApprovingConnectionServer::contains (const SocketList& list, const juce::StreamingSocket* socket)
    {
        // Compares addresses and never reads the socket, as do erase and forgetDecisions.
        return std::find (list.begin(), list.end(), socket) != list.end();
    }

    void ApprovingConnectionServer::erase (SocketList& list, const juce::StreamingSocket* socket)
    {
        // Removes every occurrence, as a socket resolved twice before a pass is in the list twice.
        list.erase (std::remove (list.begin(), list.end(), socket), list.end());
    }

    void ApprovingConnectionServer::forgetDecisions (const juce::StreamingSocket* socket)
    {
        // A socket may have been decided twice (the callback and resolvePendingConnection, or two
        // calls of the latter); once acted on, no list may keep a pointer to it.
        erase (newSockets, socket);
        erase (acceptedSockets, socket);
        erase (rejectedSockets, socket);
    }
}
