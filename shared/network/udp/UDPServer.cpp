#include "shared/network/udp/UDPServer.h"

namespace maronel::network
{
    namespace
    {
        constexpr int stopTimeoutMs = 10000;
    }

    // One byte more than the largest accepted datagram, so that a larger one shows up as too large
    // instead of arriving cut short.
    UDPServer::UDPServer (int receiveBufferSize)
        : juce::Thread ("UDPServer Thread"),
          packet (receiveBufferSize + 1, Packet::udpTransport)
    {
        // Any request to stop, by stop() or the thread interface, wakes the receiving thread.
        addListener (this);
    }

    UDPServer::~UDPServer()
    {
        stop();
        stopThread (stopTimeoutMs);
        removeListener (this);
    }

    void UDPServer::exitSignalSent()
    {
        wake.signal();
    }

    bool UDPServer::start (int port, const juce::String& bindAddress, IMessageDispatcher* newDispatcher)
    {
        if (isThreadRunning())
            stop();

        socket = std::make_unique<juce::DatagramSocket> (true);

        if (! socket->bindToPort (port, bindAddress))
            return false;

        dispatcher = newDispatcher;
        startThread();
        return true;
    }

    void UDPServer::setFilter (std::shared_ptr<DatagramFilter> newFilter)
    {
        const std::scoped_lock sl (filterLock);
        filter = std::move (newFilter);
    }

    void UDPServer::stop()
    {
        if (! running && ! isThreadRunning())
            return;

        running = false;
        signalThreadShouldExit();
        stopThread (stopTimeoutMs);
        socket.reset();
        dispatcher = nullptr;
    }

    int UDPServer::getBoundPort() const
    {
        return socket != nullptr ? socket->getBoundPort() : -1;
    }

    void UDPServer::run()
    {
        // The system refuses a name over 15 characters, and its tools then show the program's instead.
        setCurrentThreadName (getThreadName().substring (0, 15));
        running = true;
        const auto largestDatagram = (int) packet.data.size() - 1;

        while (! threadShouldExit())
        {
            // Sleeps until a datagram comes or the thread is asked to stop.
            tavra::platform::NotificationEvent::Watched datagram { socket->getRawSocketHandle() };

            if (wake.waitFor ({ &datagram, 1 }) != tavra::platform::NotificationEvent::WaitResult::descriptorReady)
                continue;

            juce::String senderAddress;
            int senderPort = 0;
            const auto bytesRead = socket->read (packet.data.data(), (int) packet.data.size(), false,
                                                 senderAddress, senderPort);

            if (bytesRead <= 0 || bytesRead > largestDatagram)
                continue;

            packet.size = bytesRead;
            packet.address = senderAddress;

            std::shared_ptr<DatagramFilter> currentFilter;

            {
                const std::scoped_lock sl (filterLock);
                currentFilter = filter;
            }

            auto* target = dispatcher.load();

            if (target != nullptr && (currentFilter == nullptr || ! currentFilter->shouldDrop (packet)))
                target->enqueue (packet);

            packet.size = 0;
        }
    }
}
