/*
 * Decides whether a connecting peer is let in, asking the user when the stored list has no answer.
 * Sockets are counted per peer, so a peer gets one question however many sockets it opens, and
 * questions are put one after another. An answer, a time-out or the peer leaving ends the current
 * question and brings up the next. Answers and time-outs meet in handleConnectionRequestResult,
 * which stores the decision and resolves the counted sockets.
 */
#include "device_server/app/RemoteClientApproval.h"

#include "device_server/app/RemoteClientList.h"
#include "platform/SocketPeerOwner.h"

#include <juce_events/juce_events.h>

#include <algorithm>

using namespace maronel::network;

// Copies of the callback share one Question, so an answer through one copy settles it for the
// others.
RemoteClientApproval::AnswerCallback::AnswerCallback (std::function<void (int answer)> onAnswer)
    : question (std::make_shared<Question>())
{
    question->onAnswer = std::move (onAnswer);
}

void RemoteClientApproval::AnswerCallback::operator() (int answer) const
{
    // The exchange marks the question settled in the same step, so the first answer counts and a
    // repeated or late one is ignored.
    if (question == nullptr || std::exchange (question->settled, true))
        return;

    if (question->onAnswer != nullptr)
        question->onAnswer (answer);
}

void RemoteClientApproval::AnswerCallback::whenWithdrawn (std::function<void()> takeAway) const
{
    if (question == nullptr || takeAway == nullptr)
        return;

    // A question may be withdrawn before its asker registers this function; it then runs at once.
    // Otherwise it is kept and replaces one registered earlier.
    if (question->withdrawn)
        takeAway();
    else
        question->withdraw = std::move (takeAway);
}

// False means the question was settled before, perhaps by an answer whose posted call has yet to
// run. The caller must then leave the outcome to that call.
bool RemoteClientApproval::AnswerCallback::withdraw() const
{
    if (question == nullptr || std::exchange (question->settled, true))
        return false;

    question->withdrawn = true;

    if (auto takeAway = std::exchange (question->withdraw, nullptr))
        takeAway();

    return true;
}

RemoteClientApproval::RemoteClientApproval (Resolver r, Asker a, PeerLookUp lookUp)
    : resolver (std::move (r)),
      asker (std::move (a)),
      peerLookUp (lookUp ? std::move (lookUp) : PeerLookUp ([] (juce::StreamingSocket& s) { return PeerLocation::of (s); }))
{
}

RemoteClientApproval::~RemoteClientApproval()
{
    *alive = false;
}

CONNECTION_REQUEST_OUTCOME RemoteClientApproval::handleConnectionRequest (juce::StreamingSocket* socket)
{
    if (socket == nullptr)
        return CONNECTION_REJECTED;

    const auto peer = peerLookUp (*socket);

    if (peer.kind == PeerLocation::Kind::otherUser)
        peerLines.write (peer, "of another user", "Connection from " + peer.describe() + " on this machine is not this user's: asking as for another machine");

    return decide (peer.getKey(), peer.isThisUsers());
}

bool RemoteClientApproval::wasAcceptedBefore (const PeerLocation& peer)
{
    return ! peer.isThisUsers() && RemoteClientList::isAcceptedInStateFile (peer.getKey());
}

CONNECTION_REQUEST_OUTCOME RemoteClientApproval::decide (const juce::String& peer, bool peerIsThisUsers)
{
    // This user's own programs are let in without a question and without a look at the list.
    if (peerIsThisUsers)
        return CONNECTION_ACCEPTED;

    switch (RemoteClientList::lookUpRemoteClient (peer))
    {
        case RemoteClientList::accepted:    return CONNECTION_ACCEPTED;
        case RemoteClientList::blocked:     return CONNECTION_REJECTED;
        case RemoteClientList::unknown:     break;
    }

    // With no key to remember the peer by, or nobody to ask, the socket is refused instead of left
    // pending.
    if (peer.isEmpty() || ! asker)
        return CONNECTION_REJECTED;

    // Another socket from a peer already in question is decided with it.
    if (++pendingSockets[peer] == 1)
    {
        // Only the first socket queues the peer. Three sockets from one peer make a count of 3 and
        // a single question.
        waiting.push_back (peer);
        askNext();
    }

    return CONNECTION_PENDING;
}

void RemoteClientApproval::askNext()
{
    // A non-empty asking marks an open question; endQuestion clears it and calls here again.
    if (asking.isNotEmpty() || waiting.empty())
        return;

    asking = waiting.front();
    waiting.pop_front();

    // The answer is acted on from the message loop: an asker that answers at once would otherwise
    // decide the socket before the connection server holds it as pending.
    question = AnswerCallback ([this, peer = asking, flag = alive] (int answer)
    {
        juce::MessageManager::callAsync ([this, peer, flag, answer]
        {
            // The posted call can run after this object has ended. The shared flag outlives it and
            // is tested before a member is used.
            if (*flag)
                handleConnectionRequestResult (answer, peer);
        });
    });

    startTimer (questionTimeoutMs);
    asker (asking, question);
}

void RemoteClientApproval::timerCallback()
{
    // Owned rather than a free-standing delayed call, so an unanswered question ends with the approval.
    stopTimer();

    // An answer does not stop the timer, so it can fire after one. withdraw then gives false, and
    // the peer is not decided a second time.
    if (! question.withdraw())
        return;

    // Copied because handling the result clears asking and may put the next peer in it.
    const auto peer = asking;
    juce::Logger::writeToLog ("No answer about remote client " + peer + ": denied");
    handleConnectionRequestResult (deny, peer);

    if (onQuestionTimedOut != nullptr)
        onQuestionTimedOut (peer);
}

void RemoteClientApproval::peerStoppedWaiting (const juce::String& peer)
{
    pendingSockets.erase (peer);
    waiting.erase (std::remove (waiting.begin(), waiting.end(), peer), waiting.end());

    // Another peer's question is left alone, and so is one already answered, whose posted call
    // ends it.
    if (asking != peer || ! question.withdraw())
        return;

    juce::Logger::writeToLog ("Question about remote client " + peer + " withdrawn: it no longer waits");
    stopTimer();
    endQuestion();
}

void RemoteClientApproval::endQuestion()
{
    // Must come before askNext, which does nothing while asking is set.
    asking.clear();
    askNext();
}

void RemoteClientApproval::handleConnectionRequestResult (int answer, const juce::String& peer)
{
    // A plain denial is not stored, so the peer is asked about again next time. Other answers are
    // remembered, as accepted or not.
    if (answer != deny)
        RemoteClientList::storeRemoteClient (peer, answer == accept);

    // The count is taken and removed before resolving, so a socket that arrives later starts a new
    // one. A peer without a count still gets one resolution.
    const auto found = pendingSockets.find (peer);
    const auto numSockets = found != pendingSockets.end() ? found->second : 1;

    if (found != pendingSockets.end())
        pendingSockets.erase (found);

    waiting.erase (std::remove (waiting.begin(), waiting.end(), peer), waiting.end());

    resolveSockets (peer, answer == accept, numSockets);

    if (asking == peer)
        endQuestion();
}

void RemoteClientApproval::resolveSockets (const juce::String& peer, bool isAccepted, int numSockets)
{
    // Ends the chain of posted calls. For three sockets the first is resolved now and the other
    // two by one posted call each.
    if (numSockets <= 0)
        return;

    resolver (peer, isAccepted);

    // A resolution takes the last pending socket of the peer, which stays pending until the
    // connection server's next decision pass: resolving again before it would decide that socket
    // twice and leave the others waiting. The pass was posted first, so it runs before this.
    if (numSockets > 1)
        juce::MessageManager::callAsync ([this, flag = alive, peer, isAccepted, numSockets]
        {
            if (*flag)
                resolveSockets (peer, isAccepted, numSockets - 1);
        });
}

juce::String RemoteClientApproval::getQuestionText (const juce::String& peer)
{
    if (PeerLocation::isLocalUserKey (peer))
    {
        const auto userId = PeerLocation::getUserIdOfKey (peer);
        // A key that yields a negative user id is shown as "unknown" instead of being looked up.
        const auto user = userId >= 0 ? tavra::platform::getUserName ((unsigned int) userId) + " (" + juce::String (userId) + ")"
                                      : juce::String ("unknown");
        return "User: " + user + " on this computer\nA program of another user of this computer is trying to connect to your TAVRA. "
               "How would you like to proceed?";
    }

    return "IP Address: " + peer + "\nThis device is trying to connect to your TAVRA. How would you like to proceed?";
}
