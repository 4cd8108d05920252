#include "device_server/app/RemoteClientApproval.h"

#include "device_server/app/RemoteClientList.h"
#include "shared/network/tcp/PeerLocation.h"

#include <juce_events/juce_events.h>

#include <algorithm>

using namespace maronel::network;

RemoteClientApproval::AnswerCallback::AnswerCallback (std::function<void (int answer)> onAnswer)
    : question (std::make_shared<Question>())
{
    question->onAnswer = std::move (onAnswer);
}

void RemoteClientApproval::AnswerCallback::operator() (int answer) const
{
    if (question == nullptr || std::exchange (question->settled, true))
        return;

    if (question->onAnswer != nullptr)
        question->onAnswer (answer);
}

void RemoteClientApproval::AnswerCallback::whenWithdrawn (std::function<void()> takeAway) const
{
    if (question == nullptr || takeAway == nullptr)
        return;

    if (question->withdrawn)
        takeAway();
    else
        question->withdraw = std::move (takeAway);
}

bool RemoteClientApproval::AnswerCallback::withdraw() const
{
    if (question == nullptr || std::exchange (question->settled, true))
        return false;

    question->withdrawn = true;

    if (auto takeAway = std::exchange (question->withdraw, nullptr))
        takeAway();

    return true;
}

RemoteClientApproval::RemoteClientApproval (Resolver r, Asker a, LocalPeerCheck check)
    : resolver (std::move (r)),
      asker (std::move (a)),
      localPeerCheck (check ? std::move (check) : LocalPeerCheck (&RemoteClientApproval::isPeerOnThisMachine))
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

    return decide (socket->getHostName(), localPeerCheck (*socket));
}

CONNECTION_REQUEST_OUTCOME RemoteClientApproval::decide (const juce::String& address, bool peerIsOnThisMachine)
{
    if (peerIsOnThisMachine)
        return CONNECTION_ACCEPTED;

    switch (RemoteClientList::lookUpRemoteClient (address))
    {
        case RemoteClientList::accepted:    return CONNECTION_ACCEPTED;
        case RemoteClientList::blocked:     return CONNECTION_REJECTED;
        case RemoteClientList::unknown:     break;
    }

    if (address.isEmpty() || ! asker)
        return CONNECTION_REJECTED;

    // Another socket from an address already in question is decided with it.
    if (++pendingSockets[address] == 1)
    {
        waiting.push_back (address);
        askNext();
    }

    return CONNECTION_PENDING;
}

void RemoteClientApproval::askNext()
{
    if (asking.isNotEmpty() || waiting.empty())
        return;

    asking = waiting.front();
    waiting.pop_front();

    // The answer is acted on from the message loop: an asker that answers at once would otherwise
    // decide the socket before the connection server holds it as pending.
    question = AnswerCallback ([this, address = asking, flag = alive] (int answer)
    {
        juce::MessageManager::callAsync ([this, address, flag, answer]
        {
            if (*flag)
                handleConnectionRequestResult (answer, address);
        });
    });

    startTimer (questionTimeoutMs);
    asker (asking, question);
}

void RemoteClientApproval::timerCallback()
{
    // Owned rather than a free-standing delayed call, so an unanswered question ends with the approval.
    stopTimer();

    if (! question.withdraw())
        return;

    const auto address = asking;
    juce::Logger::writeToLog ("No answer about remote client " + address + ": denied");
    handleConnectionRequestResult (deny, address);

    if (onQuestionTimedOut != nullptr)
        onQuestionTimedOut (address);
}

void RemoteClientApproval::handleConnectionRequestResult (int answer, const juce::String& address)
{
    if (answer != deny)
        RemoteClientList::storeRemoteClient (address, answer == accept);

    const auto found = pendingSockets.find (address);
    const auto numSockets = found != pendingSockets.end() ? found->second : 1;

    if (found != pendingSockets.end())
        pendingSockets.erase (found);

    waiting.erase (std::remove (waiting.begin(), waiting.end(), address), waiting.end());

    resolveSockets (address, answer == accept, numSockets);

    if (asking == address)
    {
        asking.clear();
        askNext();
    }
}

void RemoteClientApproval::resolveSockets (const juce::String& address, bool isAccepted, int numSockets)
{
    if (numSockets <= 0)
        return;

    resolver (address, isAccepted);

    // A resolution takes the last pending socket of the address, which stays pending until the
    // connection server's next decision pass: resolving again before it would decide that socket
    // twice and leave the others waiting. The pass was posted first, so it runs before this.
    if (numSockets > 1)
        juce::MessageManager::callAsync ([this, flag = alive, address, isAccepted, numSockets]
        {
            if (*flag)
                resolveSockets (address, isAccepted, numSockets - 1);
        });
}

juce::String RemoteClientApproval::getQuestionText (const juce::String& address)
{
    return "IP Address: " + address + "\nThis device is trying to connect to your TAVRA. How would you like to proceed?";
}

bool RemoteClientApproval::isPeerOnThisMachine (juce::StreamingSocket& socket)
{
    if (! maronel::network::isPeerOnThisMachine (socket))
        return false;

    if (maronel::network::isPeerOfThisUser (socket))
        return true;

    juce::Logger::writeToLog ("Connection from " + socket.getHostName() + " on this machine is not this user's: asking as for another machine");
    return false;
}
