#include "shared/network/tcp/ApprovingConnectionServer.h"

#include <algorithm>
#include <utility>

namespace maronel::network
{
    ApprovingConnectionServer::ApprovingConnectionServer (ApprovalCallback callback)
        : juce::Thread ("JUCE IPC server"),
          approvalCallback (std::move (callback))
    {
    }

    ApprovingConnectionServer::~ApprovingConnectionServer()
    {
        stop();
        cancelPendingUpdate();

        const juce::ScopedLock sl (lock);
        newSockets.clear();
        acceptedSockets.clear();
        rejectedSockets.clear();
        pendingSockets.clear(); // closes every socket still waiting
    }

    bool ApprovingConnectionServer::beginWaitingForSocket (int portNumber, const juce::String& bindAddress)
    {
        stop();

        listener = std::make_unique<juce::StreamingSocket>();

        if (listener->createListener (portNumber, bindAddress))
        {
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

    //==============================================================================
    void ApprovingConnectionServer::run()
    {
        while (! threadShouldExit() && listener != nullptr)
        {
            // Waiting with a time-out lets stop() end the thread without relying on accept() waking up.
            const auto ready = listener->waitUntilReady (true, 100);

            if (threadShouldExit())
                break;

            if (ready <= 0)
            {
                if (ready < 0)
                    wait (100);

                continue;
            }

            std::unique_ptr<juce::StreamingSocket> socket (listener->waitForNextConnection());

            if (threadShouldExit())
                break; // the new socket, if any, is closed on the way out

            if (socket == nullptr)
                continue;

            {
                const juce::ScopedLock sl (lock);

                if ((int) pendingSockets.size() >= maximumPendingSockets)
                {
                    juce::Logger::writeToLog ("Refusing connection from " + socket->getHostName()
                                              + ": too many connections waiting");
                    continue;
                }

                const auto handle = socket->getRawSocketHandle();
                const auto sameHandle = [handle] (const auto& s) { return s->getRawSocketHandle() == handle; };

                if (std::any_of (pendingSockets.begin(), pendingSockets.end(), sameHandle))
                    continue;

                auto* newSocket = pendingSockets.emplace_back (std::move (socket)).get();

                // Without a callback there is nobody to ask: the socket is accepted as it arrives.
                if (approvalCallback)
                    newSockets.push_back (newSocket);
                else
                    acceptedSockets.push_back (newSocket);
            }

            triggerAsyncUpdate();
        }
    }

    void ApprovingConnectionServer::handleAsyncUpdate()
    {
        const juce::ScopedLock sl (lock);

        if (approvalCallback)
        {
            // Taken out first: the callback may reach back into this object.
            const auto toOffer = std::exchange (newSockets, {});

            for (auto* socket : toOffer)
            {
                const auto outcome = approvalCallback (socket);

                if (outcome == CONNECTION_ACCEPTED)
                    acceptedSockets.push_back (socket);
                else if (outcome == CONNECTION_REJECTED)
                    rejectedSockets.push_back (socket);
            }
        }

        std::vector<size_t> decided;

        for (size_t i = 0; i < pendingSockets.size(); ++i)
        {
            auto* socket = pendingSockets[i].get();

            if (contains (acceptedSockets, socket))
            {
                if (auto* connection = createConnectionObject())
                {
                    forgetDecisions (socket);
                    connection->initialiseWithSocket (std::move (pendingSockets[i]));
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
    }

    void ApprovingConnectionServer::resolvePendingConnection (const juce::String& hostName, bool accept)
    {
        const juce::ScopedLock sl (lock);

        juce::StreamingSocket* match = nullptr;

        for (auto& socket : pendingSockets)
            if (socket->getHostName() == hostName)
                match = socket.get();

        if (match == nullptr)
            return;

        const auto isAccepted = accept
                             && match->waitUntilReady (false, 100) == 1
                             && match->waitUntilReady (true, 100) == 1;

        (isAccepted ? acceptedSockets : rejectedSockets).push_back (match);
        triggerAsyncUpdate();
    }

    //==============================================================================
    bool ApprovingConnectionServer::contains (const SocketList& list, const juce::StreamingSocket* socket)
    {
        return std::find (list.begin(), list.end(), socket) != list.end();
    }

    void ApprovingConnectionServer::erase (SocketList& list, const juce::StreamingSocket* socket)
    {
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
