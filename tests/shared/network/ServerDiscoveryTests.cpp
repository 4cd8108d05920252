/*
 * Feeds hand-made service instances to ServerDiscovery and checks the events it delivers.
 * instanceAdded() and instanceRemoved() leave the callbacks uncalled; deliverPendingEvents() then
 * reports the difference from what was last reported, so a removal and a return between two
 * deliveries can cancel out. The fixture turns the three callbacks into one list of events, which
 * deliver() hands over and empties.
 */
#include "shared/network/discovery/ServerDiscovery.h"

#include <gtest/gtest.h>

using namespace maronel::network;
using NetworkDiscovery::ServerDiscovery;

namespace
{
    // One record for all three callbacks. A removal brings just the id, so its other fields keep
    // their defaults, and expected removals are written the same way.
    struct Event
    {
        juce::String kind;
        juce::String address;
        int port = 0;
        juce::int64 id = 0;
        NodeType type = NodeType::UnknownNode;
        juce::String name;

        bool operator== (const Event&) const = default;
    };

    // GoogleTest prints events with this when a comparison fails; it finds the operator because it
    // stands in the same namespace as Event.
    std::ostream& operator<< (std::ostream& os, const Event& e)
    {
        return os << e.kind << " " << e.address << ":" << e.port << " id " << e.id << " type " << (int) e.type << " " << e.name;
    }

    /** Feeds the discovery the way the browser does and records what it delivers. No socket is
        opened: the hosts are address literals, which the resolver answers without asking anyone.
    */
    struct ServerDiscoveryTest : public ::testing::Test
    {
        ServerDiscoveryTest()
        {
            discovery.serverAdded = [this] (const SocketAddress& a, juce::int64 id, NodeType t, const juce::String& n)
            {
                events.push_back ({ "added", a.ip.toString(), a.port, id, t, n });
            };

            discovery.serverChanged = [this] (const SocketAddress& a, juce::int64 id, NodeType t, const juce::String& n)
            {
                events.push_back ({ "changed", a.ip.toString(), a.port, id, t, n });
            };

            discovery.serverRemoved = [this] (juce::int64 id) { events.push_back ({ "removed", {}, 0, id }); };
        }

        // The default creation date stands for one registration of a server. A test that plays a
        // restart passes a later date, usually with a new port.
        static DnsSdInstance instance (const juce::String& name, const juce::String& host, int port, const juce::String& id,
                                       const juce::String& type = "Server",
                                       const juce::String& crDate = "2025-11-24T09:15:02.125+01:00")
        {
            return { name, host, port, { { "type", type }, { "id", id }, { "crDate", crDate } } };
        }

        // Empties the list as it returns it, so each call shows what came since the previous one,
        // and a bare deliver() clears the events of a test's preparation.
        std::vector<Event> deliver()
        {
            discovery.deliverPendingEvents();
            return std::exchange (events, {});
        }

        ServerDiscovery discovery { "_tavra_mdm._tcp", 1000 };
        std::vector<Event> events;
    };
}

// DNS ends a fully qualified name with a dot, which is not part of an address literal. Both the
// resolved address and the stored host must come without it. The negative id shows that the sign
// is kept.
TEST_F (ServerDiscoveryTest, ReportsAServerWithTheHostNameWithoutItsTrailingDot)
{
    discovery.instanceAdded (instance ("MDM (studio)", "127.0.0.1.", 4000, "-42"));

    EXPECT_EQ (deliver(), (std::vector<Event> { { "added", "127.0.0.1", 4000, -42, NodeType::Server, "MDM (studio)" } }));
    ASSERT_EQ (discovery.getServers().size(), 1u);
    EXPECT_EQ (discovery.getServers()[0].host, "127.0.0.1");
}

// The match is exact, case included: "server" is not "Server".
TEST_F (ServerDiscoveryTest, MapsTheTypeTextAndTakesAnythingElseAsAnUnknownNode)
{
    struct Case { const char* text; NodeType type; };

    for (auto& c : { Case { "Server", NodeType::Server }, Case { "ControlClient", NodeType::ControlClient },
                     Case { "UnknownNode", NodeType::UnknownNode }, Case { "server", NodeType::UnknownNode },
                     Case { "", NodeType::UnknownNode } })
        EXPECT_EQ (ServerDiscovery::parseNodeType (c.text), c.type) << c.text;

    // A missing type entry does not hide the instance as a bad id would: it is reported with the
    // unknown type. The creation date is missing here too.
    DnsSdInstance withoutType { "MDM (x)", "127.0.0.1", 4000, { { "id", "7" } } };
    discovery.instanceAdded (withoutType);

    const auto delivered = deliver();
    ASSERT_EQ (delivered.size(), 1u);
    EXPECT_EQ (delivered[0].type, NodeType::UnknownNode);
}

// The whole text must be the number: trailing letters, a hex prefix and a leading space are
// refused. 9223372036854775808 is one more than the largest int64. Such an instance is neither
// reported nor listed.
TEST_F (ServerDiscoveryTest, HidesAnInstanceWhoseIdIsNotADecimalInt64)
{
    for (auto* id : { "abc", "", "12x", "0x10", "9223372036854775808", " 1" })
        discovery.instanceAdded (instance (juce::String ("MDM ") + id, "127.0.0.1", 4000, id));

    EXPECT_TRUE (deliver().empty());
    EXPECT_TRUE (discovery.getServers().empty());

    // The smallest int64 is written as a subtraction because its digits without the minus sign do
    // not fit a long long literal.
    EXPECT_EQ (ServerDiscovery::parseNodeId ("-9223372036854775808"), std::optional<juce::int64> (-9223372036854775807LL - 1));
}

// Two identical sightings before one delivery make one event. After that, the same name and id
// with a later date and port 4100 make a change, with no removal before it.
TEST_F (ServerDiscoveryTest, ReportsTheSameRegistrationOnceAndARestartAsAChangeWithItsNewPort)
{
    discovery.instanceAdded (instance ("MDM (a)", "127.0.0.1", 4000, "5"));
    discovery.instanceAdded (instance ("MDM (a)", "127.0.0.1", 4000, "5"));
    EXPECT_EQ (deliver().size(), 1u);

    discovery.instanceAdded (instance ("MDM (a)", "127.0.0.1", 4100, "5", "Server", "2025-11-24T09:20:00.000+01:00"));
    EXPECT_EQ (deliver(), (std::vector<Event> { { "changed", "127.0.0.1", 4100, 5, NodeType::Server, "MDM (a)" } }));
}

// The creation date stays the same here, so the new port, 4200 instead of 4000, is enough by
// itself to make a change.
TEST_F (ServerDiscoveryTest, ReportsAServerResolvedAgainAtAnotherAddressAsAChangeWhateverItsCreationDate)
{
    discovery.instanceAdded (instance ("MDM (a)", "127.0.0.1", 4000, "5"));
    deliver();

    // Resolving again while the daemon still holds the old record finds nothing new.
    discovery.instanceAdded (instance ("MDM (a)", "127.0.0.1", 4000, "5"));
    EXPECT_TRUE (deliver().empty());

    discovery.instanceAdded (instance ("MDM (a)", "127.0.0.1", 4200, "5"));
    EXPECT_EQ (deliver(), (std::vector<Event> { { "changed", "127.0.0.1", 4200, 5, NodeType::Server, "MDM (a)" } }));
}

// A removal names the instance, while the event carries the id that was reported for that name. A
// name that was never added produces no event.
TEST_F (ServerDiscoveryTest, ReportsARemovalAndForgetsTheServer)
{
    discovery.instanceAdded (instance ("MDM (a)", "127.0.0.1", 4000, "5"));
    deliver();

    discovery.instanceRemoved ("MDM (a)");
    discovery.instanceRemoved ("MDM (unknown)");

    EXPECT_EQ (deliver(), (std::vector<Event> { { "removed", {}, 0, 5 } }));
    EXPECT_TRUE (discovery.getServers().empty());
}

// The removal waits for the next delivery, so an instance that returns first is compared with what
// was last reported: no difference gives no event, and a new port and date give one change.
TEST_F (ServerDiscoveryTest, KeepsAServerThatCameBackBeforeItsRemovalWasDelivered)
{
    discovery.instanceAdded (instance ("MDM (a)", "127.0.0.1", 4000, "5"));
    deliver();

    // Same registration seen again: nothing to report.
    discovery.instanceRemoved ("MDM (a)");
    discovery.instanceAdded (instance ("MDM (a)", "127.0.0.1", 4000, "5"));
    EXPECT_TRUE (deliver().empty());

    // Restarted meanwhile: a change, not a removal.
    discovery.instanceRemoved ("MDM (a)");
    discovery.instanceAdded (instance ("MDM (a)", "127.0.0.1", 4100, "5", "Server", "2025-11-24T09:20:00.000+01:00"));
    EXPECT_EQ (deliver(), (std::vector<Event> { { "changed", "127.0.0.1", 4100, 5, NodeType::Server, "MDM (a)" } }));
    EXPECT_EQ (discovery.getServers().size(), 1u);
}

// The id identifies a node to the listener, so another id under the same name cannot be a change.
// Id 6 is added first and id 5 removed after it, an order the comparison checks; one server stays
// listed.
TEST_F (ServerDiscoveryTest, ReplacesTheNodeWhenANewRegistrationUnderTheNameCarriesAnotherId)
{
    discovery.instanceAdded (instance ("MDM (a)", "127.0.0.1", 4000, "5"));
    deliver();

    discovery.instanceAdded (instance ("MDM (a)", "127.0.0.1", 4100, "6", "Server", "2025-11-24T09:20:00.000+01:00"));

    EXPECT_EQ (deliver(), (std::vector<Event> { { "added", "127.0.0.1", 4100, 6, NodeType::Server, "MDM (a)" },
                                                 { "removed", {}, 0, 5 } }));
    ASSERT_EQ (discovery.getServers().size(), 1u);
    EXPECT_EQ (discovery.getServers()[0].id, 6);
}

// getServers() may hold a server that was never reported: the instance is kept while it has no
// address, and serverAdded is not called for it.
TEST_F (ServerDiscoveryTest, KeepsAServerWhoseHostDoesNotResolveWithoutReportingIt)
{
    discovery.instanceAdded (instance ("MDM (a)", "", 4000, "5"));

    EXPECT_TRUE (deliver().empty());
    EXPECT_EQ (discovery.getServers().size(), 1u);
}

// Instance names and TXT records come from any machine on the network: broken UTF-8 in them becomes
// U+FFFD, never a String that JUCE reads past its end.
TEST (DnsSdRecordText, BrokenUtf8InANameOrATxtRecordBecomesReplacementCharacters)
{
    // Goes through CharPointer_UTF8 because a juce::String made straight from a char pointer
    // expects plain ASCII.
    const juce::String replacement (juce::CharPointer_UTF8 ("\xef\xbf\xbd"));

    EXPECT_EQ (maronel::network::DnsSdInstance::decodeText ("MDM (studio)"), "MDM (studio)");
    // None of the first three bytes is followed by a UTF-8 continuation byte, so each is replaced
    // on its own and the valid J after them survives.
    EXPECT_EQ (maronel::network::DnsSdInstance::decodeText ("\xc5\xc0\xd8J"), replacement + replacement + replacement + "J");
    EXPECT_EQ (maronel::network::DnsSdInstance::decodeText (nullptr), "");

    // Each entry starts with a byte that counts its text: 7 for "type=" and two bytes, 5 for
    // "id=42", 4 for the last. The size passed on leaves out the literal's closing zero, which is
    // not part of the record.
    const char record[] = "\x07type=\xe4\xff" "\x05id=42" "\x04\xc0=\x80x";
    const auto entries = maronel::network::DnsSdInstance::decodeTxtRecord (record, (juce::uint16) (sizeof (record) - 1));

    ASSERT_EQ (entries.size(), 3u);
    EXPECT_EQ (entries[0].first, "type");
    EXPECT_EQ (entries[0].second, replacement + replacement);
    EXPECT_EQ (entries[1].second, "42");
    // Keys are decoded like values, so a broken byte before the equals sign is replaced as well.
    EXPECT_EQ (entries[2].first, replacement);
    EXPECT_EQ (entries[2].second, replacement + "x");
}
