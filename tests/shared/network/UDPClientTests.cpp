/*
 * Builds a client from fixed local addresses and compares the broadcast address it derives from
 * each, without opening a socket.
 */
#include "shared/network/udp/UDPClient.h"

#include <gtest/gtest.h>

using maronel::network::UDPClient;

TEST (UDPClient, BroadcastsToTheSubnetOfEachLocalAddressByItsClass)
{
    const UDPClient client ({ juce::IPAddress ("127.0.0.1"), juce::IPAddress ("10.1.2.3"), juce::IPAddress ("172.20.5.6"),
                              juce::IPAddress ("172.40.1.1"), juce::IPAddress ("192.168.7.9"), juce::IPAddress ("169.254.3.4") });

    juce::StringArray texts;

    for (const auto& address : client.getBroadcastAddresses())
        texts.add (address.toString());

    // 172.20 lies within the private range 172.16 to 172.31 and is widened; 172.40 lies outside
    // and stays.
    EXPECT_EQ (texts.joinIntoString (" "),
               "127.0.0.1 10.1.255.255 172.20.255.255 172.40.1.1 192.168.7.255 169.254.3.4");
}

