/*
 * Queues packets into a dispatcher that stands in front of a message handler map and compares the
 * type ids the handlers record with those that should have got through. Each packet is built from
 * a message's payload bytes, marked with a transport and a connection id, and enqueued; pumping
 * the message loop then runs the handlers, which append to one list. The set of accepted
 * connections is shared state: the Announce handler fills it and the dispatcher's predicate reads
 * it, so what happens to one packet can depend on those before it.
 */
#include "shared/network/dispatch/AdmittingDispatcher.h"
#include "shared/network/messages/AnnounceMessage.h"
#include "shared/network/messages/GoodByeMessage.h"

#include "tests/support/network/ControllerTestSupport.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

#include <set>

using namespace maronel::network;
using namespace tavra::test::controller;

namespace
{
    // The default connection id of -1 serves the UDP packets, which belong to no connection. TCP
    // packets need a real id, because acceptance is looked up by it.
    Packet packetOf (const BaseMessage& message, juce::int32 transport, int connectionId = -1)
    {
        const auto bytes = payloadOf (message);
        Packet packet ((int) bytes.size(), transport);
        std::copy (bytes.begin(), bytes.end(), packet.data.begin());
        packet.size = (juce::int32) bytes.size();
        packet.address = "198.51.100.7";
        packet.connectionId = connectionId;
        return packet;
    }

    /** A controller's handler map behind the dispatcher, with handlers that record what reaches them. */
    struct AdmittingDispatcherTest : public ::testing::Test
    {
        AdmittingDispatcherTest()
        {
            map.addHandler<AnnounceMessage> ([this] (const AnnounceMessage& m)
            {
                received.push_back (m.type);

                // An Announce by UDP must not accept anything: it would put the -1 of a packet
                // without a connection into the set.
                if (m.transport == Packet::tcpTransport)
                    accepted.insert (m.connectionId); // as the node table does through the controller
            });

            map.addHandler<GoodByeMessage> ([this] (const GoodByeMessage& m)      { received.push_back (m.type); });
            map.addHandler<TreeChangeMessage> ([this] (const TreeChangeMessage& m) { received.push_back (m.type); });
            map.addHandler<Command> ([this] (const Command& m)                     { received.push_back (m.type); });
            map.addHandler<MeterMessage> ([this] (const MeterMessage& m)           { received.push_back (m.type); });
        }

        std::vector<int> deliver()
        {
            // Handlers run from posted messages, so the list is complete only after pumping. The
            // exchange also empties it, so a further call would return only what came since.
            EXPECT_TRUE (tavra::test::pumpPostedMessages());
            return std::exchange (received, {});
        }

        MessageClientMap map;
        std::set<int> accepted;
        // The predicate reads the set when a packet is judged, not a copy taken at construction.
        // Being declared after the map and the set, the dispatcher is destroyed before both.
        AdmittingDispatcher dispatcher { map, 1000, [this] (int id) { return accepted.count (id) > 0; } };
        std::vector<int> received;
    };
}

TEST_F (AdmittingDispatcherTest, LetsUdpCarryOnlyAnnounceGoodByeAndMeterData)
{
    for (int id = 100; id <= 112; ++id)
        EXPECT_EQ (AdmittingDispatcher::mayArriveByUdp ((juce::uint8) id), id == 100 || id == 101 || id == 107) << id;

    dispatcher.enqueue (packetOf (TreeChangeMessage(), Packet::udpTransport));
    dispatcher.enqueue (packetOf (Command(), Packet::udpTransport));
    dispatcher.enqueue (packetOf (MeterMessage(), Packet::udpTransport));
    dispatcher.enqueue (packetOf (GoodByeMessage(), Packet::udpTransport));
    dispatcher.enqueue (packetOf (AnnounceMessage(), Packet::udpTransport));

    // The tree change and the command are dropped; the other three keep the order in which they
    // were queued.
    EXPECT_EQ (deliver(), (std::vector<int> { 107, 101, 100 }));
}

TEST_F (AdmittingDispatcherTest, ActsOnStateMessagesOnlyFromAConnectionWhosePeerHasAnnouncedItself)
{
    // Before the Announce only Announce and GoodBye pass; the rest is judged in arrival order, so a
    // command queued right behind its connection's Announce is acted on.
    dispatcher.enqueue (packetOf (Command(), Packet::tcpTransport, 42));
    dispatcher.enqueue (packetOf (TreeChangeMessage(), Packet::tcpTransport, 42));
    dispatcher.enqueue (packetOf (GoodByeMessage(), Packet::tcpTransport, 42));
    dispatcher.enqueue (packetOf (AnnounceMessage(), Packet::tcpTransport, 42));
    dispatcher.enqueue (packetOf (Command(), Packet::tcpTransport, 42));
    dispatcher.enqueue (packetOf (TreeChangeMessage(), Packet::tcpTransport, 43));

    // The first command and tree change find 42 not yet accepted and are dropped. GoodBye (101)
    // passes, Announce (100) accepts 42, and the second command (106) then passes. The last tree
    // change is dropped because accepting 42 says nothing about 43.
    EXPECT_EQ (deliver(), (std::vector<int> { 101, 100, 106 }));
}

TEST_F (AdmittingDispatcherTest, AdmitsEveryIdFromAnAcceptedConnection)
{
    accepted.insert (42);

    // The range starts at 102 because 100 and 101, Announce and GoodBye, have to pass before a
    // connection is accepted.
    for (int id = 102; id <= 112; ++id)
        EXPECT_TRUE (AdmittingDispatcher::needsAcceptedConnection ((juce::uint8) id)) << id;

    dispatcher.enqueue (packetOf (TreeChangeMessage(), Packet::tcpTransport, 42));
    dispatcher.enqueue (packetOf (MeterMessage(), Packet::tcpTransport, 42));
    dispatcher.enqueue (packetOf (Command(), Packet::tcpTransport, 42));

    EXPECT_EQ (deliver(), (std::vector<int> { 105, 107, 106 }));
}
