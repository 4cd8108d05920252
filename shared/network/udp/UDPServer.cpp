#include "shared/network/udp/UDPServer.h"

namespace maronel::network
{
    namespace
    {
        constexpr int pollIntervalMs = 250;
        constexpr int stopTimeoutMs = 10000;
    }

    // One byte more than the largest accepted datagram, so that a larger one shows up as too large
    // instead of arriving cut short.
    UDPServer::UDPServer (int receiveBufferSize)
        : juce::Thread ("UDPServer Thread"),
          packet (receiveBufferSize + 1, Packet::udpTransport)
    {
    }

    UDPServer::~UDPServer()
    {
        stop();
        stopThread (stopTimeoutMs);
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
        running = true;
        const auto largestDatagram = (int) packet.data.size() - 1;

        while (! threadShouldExit())
        {
            if (socket->waitUntilReady (true, pollIntervalMs) != 1)
                continue;

            juce::String senderAddress;
            int senderPort = 0;
            const auto bytesRead = socket->read (packet.data.data(), (int) packet.data.size(), false,
                                                 senderAddress, senderPort);

            if (bytesRead <= 0 || bytesRead > largestDatagram)
                continue;

            packet.size = bytesRead;
            packet.address = senderAddress;

            if (auto* target = dispatcher.load())
                target->enqueue (packet);

            packet.size = 0;
        }
    }
}
