/*
 * Sends datagrams to one address or to a list of broadcast addresses worked out when the object is
 * made. open has to succeed before anything goes out. send picks the targets and passes them one
 * by one to sendTo, whose result decides whether a broadcast address stays in the list. sendLock
 * guards the list and keeps open from replacing the socket during a write.
 */
#include "shared/network/udp/UDPClient.h"

namespace maronel::network
{
    namespace
    {
        constexpr int writableTimeoutMs = 250;

        bool isIPv4Text (const juce::String& text)
        {
            return juce::StringArray::fromTokens (text, ".", {}).size() == 4;
        }
    }

    UDPClient::UDPClient()
        : UDPClient (getLocalIPv4Addresses())
    {
    }

    UDPClient::UDPClient (const juce::Array<juce::IPAddress>& localAddresses)
    {
        for (const auto& address : localAddresses)
            broadcastAddresses.add (getBroadcastAddressFor (address));
    }

    UDPClient::~UDPClient() = default;

    juce::Array<juce::IPAddress> UDPClient::getLocalIPv4Addresses()
    {
        const juce::IPAddress loopback (127, 0, 0, 1);
        // Loopback goes in first and is skipped in the loop, so it is listed once.
        juce::Array<juce::IPAddress> addresses { loopback };

        for (const auto& address : juce::IPAddress::getAllAddresses (false))
            if (! address.isIPv6 && address != loopback)
                addresses.add (address);

        return addresses;
    }

    juce::IPAddress UDPClient::getBroadcastAddressFor (const juce::IPAddress& address)
    {
        if (address.isIPv6)
            return address;

        const auto a = address.address[0], b = address.address[1], c = address.address[2];

        if (a == 10)
            return { 10, b, 255, 255 };

        if (a == 172 && b > 15 && b < 32)
            return { 172, b, 255, 255 };

        if (a == 192 && b == 168)
            return { 192, 168, c, 255 };

        return address;
    }

    bool UDPClient::open (int port, const juce::String& bindAddress)
    {
        const juce::ScopedLock sl (sendLock);
        // The assignment closes any earlier socket before the bind, so the same port can be opened
        // again.
        socket = std::make_unique<juce::DatagramSocket> (true);

        if (socket->bindToPort (port, bindAddress))
            return true;

        socket.reset();
        return false;
    }

    int UDPClient::getBoundPort() const
    {
        return socket != nullptr ? socket->getBoundPort() : -1;
    }

    juce::Array<juce::IPAddress> UDPClient::getBroadcastAddresses() const
    {
        const juce::ScopedLock sl (sendLock);
        return broadcastAddresses;
    }

    void UDPClient::send (const Packet& packet, int port, bool broadcast)
    {
        juce::Array<juce::IPAddress> targets;

        if (broadcast)
        {
            targets = getBroadcastAddresses();
        }
        else
        {
            // An empty or non-IPv4 text never becomes a target.
            if (! isIPv4Text (packet.address))
                return;

            targets.add (juce::IPAddress (packet.address));
        }

        const auto size = juce::jlimit (0, (int) packet.data.size(), (int) packet.size);

        for (const auto& target : targets)
        {
            if (target.isNull() || target.isIPv6 || ! isIPv4Text (target.toString()))
                continue;

            // Only a failed broadcast target is removed. The loop runs over a copy of the list, so
            // removing from the original does not disturb it.
            if (! sendTo (target, port, packet.data.data(), size) && broadcast)
            {
                const juce::ScopedLock sl (sendLock);
                broadcastAddresses.removeFirstMatchingValue (target);
            }
        }
    }

    // False means that the write itself failed, which costs a broadcast address its place in the
    // list. A missing socket or one that is not writable therefore returns true.
    bool UDPClient::sendTo (const juce::IPAddress& target, int port, const juce::uint8* data, int size)
    {
        const juce::ScopedLock sl (sendLock);

        if (socket == nullptr)
            return true;

        const auto targetText = target.toString();
        int written = 0;

        // The body runs at least once, so a packet of size 0 still goes out as an empty datagram.
        do
        {
            // Not writable in time: skip this target for this datagram only.
            if (socket->waitUntilReady (false, writableTimeoutMs) != 1)
                return true;

            const auto result = socket->write (targetText, port, data + written, size - written);

            if (result < 0)
                return false;

            written += result;
        }
        while (written < size);

        return true;
    }
}
