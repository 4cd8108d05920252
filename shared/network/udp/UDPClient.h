#pragma once

#include "shared/network/messages/Packet.h"

#include <juce_core/juce_core.h>

#include <memory>

namespace maronel::network
{
    /** The UDP sender of a node: unicasts a payload to one address or broadcasts it on every local subnet.

        The broadcast list is made once, from the machine's IPv4 addresses (127.0.0.1 first), each
        replaced by the broadcast address that getBroadcastAddressFor gives it. An address whose send
        fails is dropped from the list for good.
    */
    class UDPClient
    {
    public:
        /** Broadcasts to the machine's own addresses, as found now. */
        UDPClient();

        /** Broadcasts to the broadcast addresses of the given local addresses. */
        explicit UDPClient (const juce::Array<juce::IPAddress>& localAddresses);

        virtual ~UDPClient();

        /** Binds a broadcast-enabled socket; without one every send does nothing. Returns the bind result. */
        bool open (int port, const juce::String& bindAddress);

        /** Sends the packet's valid bytes as one datagram to every broadcast address (broadcast true)
            or to the packet's address (broadcast false), at the given port. A target that is not an
            IPv4 address, or is 0.0.0.0, is skipped; so is one that is not writable within 250 ms.
            Callable from any thread.
        */
        void send (const Packet& packet, int port, bool broadcast);

        juce::Array<juce::IPAddress> getBroadcastAddresses() const;

        /** 10.b.x.x -> 10.b.255.255, 172.16-31.x.x -> 172.b.255.255, 192.168.c.x -> 192.168.c.255,
            anything else (loopback, link-local, public) stays as it is.
        */
        static juce::IPAddress getBroadcastAddressFor (const juce::IPAddress& address);

        /** The machine's IPv4 addresses, 127.0.0.1 first. */
        static juce::Array<juce::IPAddress> getLocalIPv4Addresses();

        int getBoundPort() const;

    private:
        bool sendTo (const juce::IPAddress& target, int port, const juce::uint8* data, int size);

        juce::Array<juce::IPAddress> broadcastAddresses;
        juce::CriticalSection sendLock;
        std::unique_ptr<juce::DatagramSocket> socket;

        JUCE_DECLARE_NON_COPYABLE (UDPClient)
    };
}
