#pragma once

#include "shared/network/dispatch/MessageThreadTimer.h"
#include "shared/network/tcp/ApprovingConnectionServer.h"
#include "shared/network/tcp/PeerLineLog.h"
#include "shared/network/tcp/PeerLocation.h"

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <deque>
#include <functional>
#include <map>
#include <memory>

/** Decides which TCP clients may use the device server: this user's clients on this machine always;
    clients on other machines, and those of other users of this machine, when the user has accepted
    them (remembered in the state file, see RemoteClientList), never when the user has blocked them,
    and otherwise after asking the user.

    A peer is known by its PeerLocation key: a client of another machine by its address, a client of
    another user of this machine by that user ("local user 65534"), whatever local address it comes
    from; so accepting one user's loopback client never lets in another user's. The key is what the
    asker, the resolver and the state file are given.

    Asking goes through an injected function (the server's alert window) that answers later through
    the callback it is given: 1 accept, 0 block, 2 deny. Accept and block are remembered; deny is not,
    so the peer is asked about again next time. Until the answer the socket waits, pending in the
    connection server; the answer decides it through the injected resolver
    (NetworkController::resolvePendingConnection, which takes the key).

    One question is open at a time: peers that arrive meanwhile wait in turn, and further sockets
    of a peer already waiting are decided with it. A question left unanswered for the question
    time-out counts as deny and is taken away from the user (an answer after that changes nothing), so
    no socket is left pending for ever and no address holds the queue. A question exists only while a
    socket of its peer waits: when the connection servers drop the last one (peerStoppedWaiting), the
    question is withdrawn, from the screen too, and an answer to it stores nothing; so a new peer's
    question is behind at most one question for each peer that still waits.

    A line about each peer of another user is written once a minute at most, its repeats counted
    (PeerLineLog), so that nobody fills the log by connecting again and again.

    Message thread only.
*/
class RemoteClientApproval : private maronel::network::MessageThreadTimer
{
public:
    enum Answer : int
    {
        block = 0,
        accept = 1,
        deny = 2
    };

    /** How an asker answers one question: called once with an Answer; later calls, and calls after the
        question stopped counting, change nothing. An asker that shows the question tells it with
        whenWithdrawn how to take it away again: that runs when the question stops counting unanswered
        (its time-out), so that nobody is left looking at a question whose answer would be ignored.
    */
    class AnswerCallback
    {
    public:
        AnswerCallback() = default;
        explicit AnswerCallback (std::function<void (int answer)> onAnswer);

        void operator() (int answer) const;
        explicit operator bool() const noexcept     { return question != nullptr; }

        /** Runs takeAway, once, if the question stops counting without an answer; at once if it already has. */
        void whenWithdrawn (std::function<void()> takeAway) const;

    private:
        friend class RemoteClientApproval;

        /** Ends the question unanswered and takes it away; false when it was answered or ended already. */
        bool withdraw() const;

        struct Question
        {
            std::function<void (int)> onAnswer;
            std::function<void()> withdraw;
            bool settled = false, withdrawn = false;
        };

        std::shared_ptr<Question> question;
    };

    /** Asks the user about the peer (its key); calls the callback once, later, with an Answer. */
    using Asker = std::function<void (const juce::String& peer, AnswerCallback answer)>;

    /** Accepts or refuses the last pending socket of the peer (its key). */
    using Resolver = std::function<void (const juce::String& peer, bool accept)>;

    /** Where the socket's peer connects from: this user's peers are let in without asking. */
    using PeerLookUp = std::function<maronel::network::PeerLocation (juce::StreamingSocket& socket)>;

    /** peerLookUp defaults to PeerLocation::of. */
    RemoteClientApproval (Resolver resolver, Asker asker, PeerLookUp peerLookUp = {});
    ~RemoteClientApproval();

    /** The network controller's approval callback. */
    maronel::network::CONNECTION_REQUEST_OUTCOME handleConnectionRequest (juce::StreamingSocket* socket);

    /** The connection servers' accepted-peer check (ApprovingConnectionServer::AcceptedPeerCheck): whether
        the state file holds the peer as accepted, so that a peer accepted in an earlier run is admitted
        before any budget of anonymous peers from its first socket. Any thread.
    */
    static bool wasAcceptedBefore (const maronel::network::PeerLocation& peer);

    /** The decision for a peer (its key), asking when it is unknown. */
    maronel::network::CONNECTION_REQUEST_OUTCOME decide (const juce::String& peer, bool peerIsThisUsers);

    /** No socket of the peer (its key) waits any more: its question, asked or still to come, is
        withdrawn without a decision, and the next one is asked.
    */
    void peerStoppedWaiting (const juce::String& peer);

    /** The user's answer about a peer: remembers accept and block, then decides its sockets. */
    void handleConnectionRequestResult (int answer, const juce::String& peer);

    /** A question unanswered this long is denied. */
    static constexpr int defaultQuestionTimeoutMs = 60000;
    void setQuestionTimeout (int milliseconds) noexcept     { questionTimeoutMs = milliseconds; }

    /** Called with the peer when its question has timed out, so that the asker can take it away. */
    std::function<void (const juce::String& peer)> onQuestionTimedOut;

    /** The peer being asked about, or empty. */
    juce::String getAddressBeingAsked() const      { return asking; }
    int getNumWaitingAddresses() const noexcept    { return (int) waiting.size(); }

    /** What the asker shows: this title, the client's name on a line apart from the question (see
        RemoteClientApprovalDialog::getNameLine), the question text and the buttons in this order,
        whose results are accept, deny and block.
    */
    static constexpr const char* questionTitle = "ACCEPT CONNECTION REQUEST";
    static constexpr const char* acceptButton = "ACCEPT";
    static constexpr const char* denyButton = "DENY";
    static constexpr const char* blockButton = "BLOCK";
    static juce::String getQuestionText (const juce::String& peer);

private:
    void askNext();
    void endQuestion();
    void timerCallback() override;
    void resolveSockets (const juce::String& peer, bool isAccepted, int numSockets);

    Resolver resolver;
    Asker asker;
    PeerLookUp peerLookUp;

    int questionTimeoutMs = defaultQuestionTimeoutMs;
    juce::String asking;
    std::deque<juce::String> waiting;
    std::map<juce::String, int> pendingSockets; // by peer, the sockets left pending
    std::shared_ptr<bool> alive = std::make_shared<bool> (true);
    AnswerCallback question; // the one being asked; its first answer or the time-out wins
    maronel::network::PeerLineLog peerLines; // another user's attempts, counted

    JUCE_DECLARE_NON_COPYABLE (RemoteClientApproval)
};
