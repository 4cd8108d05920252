#pragma once

#include "shared/network/tcp/FramedSocketConnection.h"
#include "shared/network/tcp/PeerLineLog.h"
#include "shared/network/tcp/PeerLocation.h"
#include "platform/NotificationEvent.h"

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>
#include <set>
#include <vector>

namespace maronel::network
{
    /** What an approval callback decides about a new peer. Any value other than 0 and 1 leaves the
        socket pending until resolvePendingConnection() decides it.
    */
    enum CONNECTION_REQUEST_OUTCOME : int
    {
        CONNECTION_REJECTED = 0,
        CONNECTION_ACCEPTED = 1,
        CONNECTION_PENDING  = 2
    };

    /** Listens for TCP connections and creates a connection object for each accepted socket: the
        interface of juce::InterprocessConnectionServer (beginWaitingForSocket, stop, getBoundPort,
        createConnectionObject), plus an approval step.

        Without an approval callback every incoming socket becomes a connection. With one, each new
        socket is held open, unread, until the callback (or a later resolvePendingConnection) accepts
        or rejects it; a rejected socket is closed.

        No peer can lock the others out: peers fall in three groups by their PeerLocation, this user's
        own programs on this machine, other users of this machine, and other machines, and no group's
        sockets count against another's limits (see Limits). Within the last two each key has limits of
        its own: another machine by its address, another user of this machine by that user, as if it
        were a machine of its own. A socket beyond a limit is closed at once with a log line, except that
        at the limit of this user's connections the oldest one whose peer has not announced itself gives
        way to the new socket (makeRoomForLocalConnection). A waiting socket whose peer hangs up is
        dropped as soon as the hang-up arrives.

        A peer the approval callback (or resolvePendingConnection) has accepted in this run, or that the
        accepted-peer check names (the decisions remembered from earlier runs), is admitted before any
        budget of anonymous peers is looked at: only its own key's limits and the open connections of
        its group count for it, until the callback decides it otherwise. Every other waiting socket of
        another machine or user is anonymous. Their waiting places are shared per key: when they are all
        taken, a key with fewer of them than another takes the oldest place of the key with the most,
        so that a key at its share cannot push out one below it; and a key that holds none takes the
        oldest anonymous place of all, so that many keys with one place each give their places up in
        turn and none holds one for good. An anonymous socket that has sent nothing within
        Limits::silentPendingMs gives its place up. When a key's last waiting socket goes without a
        decision, the waiting-peer-gone callback is told, so that nobody is asked about a peer that no
        longer waits. Lines about a peer's attempts are counted per peer and outcome (PeerLineLog).

        Each socket's location is asked of the system once, as it arrives, by one exact look-up, so
        that the cost of a socket does not grow with the number of sockets open.

        Threads: the listener thread ("JUCE IPC server") only accepts sockets, queues them and drops
        those whose peers hung up or stayed silent; it sleeps until one of these happens (or a silent
        socket's time is up) or it is asked to stop. The
        approval callback, createConnectionObject and the decision pass run on the message thread,
        under this object's lock, which is separate from the locks of the connection list and the
        node table.
    */
    class ApprovingConnectionServer : private juce::Thread,
                                      private juce::Thread::Listener,
                                      private juce::AsyncUpdater
    {
    public:
        using ApprovalCallback = std::function<CONNECTION_REQUEST_OUTCOME (juce::StreamingSocket*)>;

        /** Whether a peer of another machine or user was accepted before this run (the remembered
            decisions): asked on the listener thread as each such socket arrives, outside this object's
            lock, so it must be safe there and cheap.
        */
        using AcceptedPeerCheck = std::function<bool (const PeerLocation& peer)>;

        /** Told the key of another machine or user whose last waiting socket went without a decision
            (dropped for room, for silence, or hung up by its peer), so that a question about it can be
            withdrawn. Message thread, outside this object's lock.
        */
        using WaitingPeerGoneCallback = std::function<void (const juce::String& peerKey)>;

        /** How many sockets may wait and how many connections may be open. "Local" are this user's
            own peers on this machine. The "remote" limits hold for other machines together and, apart
            from them, for other users of this machine together; "per address" for one other machine or
            one other user.
        */
        struct Limits
        {
            int maximumPendingLocal = 128;          // this user's, not decided yet
            int maximumPendingRemote = 16;          // of other machines (or of other users), anonymous, waiting
            int maximumPendingPerAddress = 4;       // of one other machine or one other user
            int maximumLocalConnections = 128;
            int maximumRemoteConnections = 64;
            int maximumConnectionsPerAddress = 8;   // of one other machine or one other user
            int readyWaitMs = 100;                  // see resolvePendingConnection
            int silentPendingMs = 3000;             // an anonymous waiting socket that sends nothing, then closed
        };

        /** How many incoming connections are open: of a peer's group (PeerLocation::Kind), and of its key. */
        struct ConnectionCounts
        {
            int ofKind = 0, ofKey = 0;
        };

        /** The callback may be empty: then every incoming socket is accepted. */
        explicit ApprovingConnectionServer (ApprovalCallback approvalCallback = {});

        /** Stops listening and closes every socket still waiting for a decision. */
        ~ApprovingConnectionServer() override;

        /** Takes effect for sockets that arrive afterwards. */
        void setLimits (const Limits& newLimits);
        Limits getLimits() const;

        /** Takes effect for sockets that arrive afterwards; empty: only this run's decisions count. */
        void setAcceptedPeerCheck (AcceptedPeerCheck check);

        /** Set before the listener starts; empty: nobody is told. */
        void setWaitingPeerGoneCallback (WaitingPeerGoneCallback callback);

        /** Whether a socket of the key (another machine or user) waits for a decision. Message thread. */
        bool isWaiting (const juce::String& peerKey) const;

        /** Listens on the port (0: an ephemeral one) and address (empty: every interface). */
        bool beginWaitingForSocket (int portNumber, const juce::String& bindAddress = {});

        /** Closes the listening socket and ends the listener thread; connections already made and
            sockets still pending are not affected.
        */
        void stop();

        /** The port being listened on, or -1. */
        int getBoundPort() const noexcept;

        /** Decides a socket that the approval callback left pending: the last pending socket whose
            peer's PeerLocation key is peerKey (the address of another machine, "local user 65534" for
            another user of this machine). It is accepted only when accept is true and the socket is ready
            for writing and for reading (its peer has sent something) within Limits::readyWaitMs each;
            otherwise it is rejected. The decision takes
            effect at the next decision pass. A key that matches no pending socket changes nothing.
            Call on the message thread.
        */
        void resolvePendingConnection (const juce::String& peerKey, bool accept);

        /** The number of sockets held open awaiting a decision or a connection object. */
        int getNumPendingSockets() const;

    protected:
        /** Called on the message thread for each accepted socket, with where its peer connects from.
            Return a connection that is owned elsewhere; the socket is then handed to it. Returning null
            leaves the socket accepted but pending, to be retried at the next decision pass.
        */
        virtual FramedSocketConnection* createConnectionObject (const PeerLocation& peer) = 0;

        /** The open connections of the peer's group and of its key, counted for the limits. Called on
            the listener thread. None here.
        */
        virtual ConnectionCounts countConnections (const PeerLocation& peer) const;

        /** At the limit of this user's connections: closes the oldest of them whose peer has not
            announced itself, so that it no longer counts; false when there is none. Called on the
            listener thread. None here.
        */
        virtual bool makeRoomForLocalConnection();

    private:
        void run() override;
        void exitSignalSent() override;
        void handleAsyncUpdate() override;
        void decidePendingSockets();

        struct PendingSocket
        {
            std::unique_ptr<juce::StreamingSocket> socket;
            PeerLocation peer;
            bool anonymous = false;     // of another machine or user, not accepted before
            double arrivalMs = 0.0;
            bool hasSent = false;       // known once its silence was checked
        };

        using SocketList = std::vector<juce::StreamingSocket*>;
        static bool contains (const SocketList&, const juce::StreamingSocket*);
        static void erase (SocketList&, const juce::StreamingSocket*);
        void forgetDecisions (const juce::StreamingSocket*);

        void takeNewSocket (std::unique_ptr<juce::StreamingSocket> socket);
        juce::String findReasonToRefuse (const PeerLocation& peer, bool accepted);
        bool makeRoomForAnonymousPeer (const PeerLocation& peer);
        void rememberDecision (const juce::StreamingSocket* socket, bool accepted);
        void dropHungUpSockets();
        void erasePending (std::vector<PendingSocket>::iterator pending);
        bool holdsPendingSocketOf (const juce::String& key) const;
        int dropSilentSockets();
        std::vector<tavra::platform::NotificationEvent::Watched> listWatchedSockets() const;

        ApprovalCallback approvalCallback;
        AcceptedPeerCheck acceptedPeerCheck; // under the lock
        std::unique_ptr<juce::StreamingSocket> listener;
        tavra::platform::NotificationEvent wake; // a stop request, or a change of the waiting sockets

        juce::CriticalSection lock;
        Limits limits;
        std::vector<PendingSocket> pendingSockets; // owned, arrival order
        SocketList newSockets;      // pending, not yet offered to the approval callback
        SocketList acceptedSockets; // decided, not yet acted on
        SocketList rejectedSockets;
        static constexpr size_t maximumAcceptedPeers = 1024;
        std::set<juce::String> acceptedPeers;  // keys the approval accepted, by the last decision about each
        PeerLineLog peerLines;
        WaitingPeerGoneCallback waitingPeerGone;   // message thread
        std::set<juce::String> goneKeys;           // under the lock: keys whose last waiting socket was dropped

        JUCE_DECLARE_NON_COPYABLE (ApprovingConnectionServer)
    };
}
