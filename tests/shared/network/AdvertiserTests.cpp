/*
 * Checks the TXT record a node is advertised with: the exact bytes, the local or UTC form of the
 * creation date, the text of types and ids, and the replacement of a key set twice. Most checks
 * build the entries from a node and one fixed registration time, then compare them as key and
 * value pairs or encoded. The date depends on the process-wide time zone, so tests that compare it
 * hold a scoped zone for their whole length.
 */
#include "shared/network/discovery/Advertiser.h"
#include "shared/network/discovery/ServerDiscovery.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

using namespace maronel::network;
using NetworkDiscovery::Advertiser;

namespace
{
    /** Runs with the given time zone and puts the old one back. */
    struct ScopedTimeZone
    {
        explicit ScopedTimeZone (const char* zone)
        {
            // The old value is copied before setenv, which may invalidate the pointer that getenv
            // returned. The tzset call then makes the C library take up the new zone.
            if (const auto* old = std::getenv ("TZ"))
                previous = old;

            ::setenv ("TZ", zone, 1);
            ::tzset();
        }

        ~ScopedTimeZone()
        {
            // A variable that was absent is removed again, not set to an empty text, which would
            // be a different setting.
            if (previous.has_value())
                ::setenv ("TZ", previous->c_str(), 1);
            else
                ::unsetenv ("TZ");

            ::tzset();
        }

        std::optional<std::string> previous;
    };

    std::vector<juce::uint8> bytesOf (const juce::MemoryBlock& block)
    {
        const auto* data = static_cast<const juce::uint8*> (block.getData());
        return { data, data + block.getSize() };
    }

    // A TXT string is one length byte followed by the characters without a closing 0, so the text
    // may have at most 255 bytes. For "type=Server" that is 11 and then 11 characters.
    std::vector<juce::uint8> entry (const std::string& text)
    {
        std::vector<juce::uint8> bytes { (juce::uint8) text.size() };
        bytes.insert (bytes.end(), text.begin(), text.end());
        return bytes;
    }

    // 2025-11-24 08:15:02.125 UTC
    const juce::Time registrationTime (1763972102125LL);
}

TEST (Advertiser, WritesTheTxtRecordOfAServerByteForByte)
{
    // POSIX zone texts count westwards, so the -1 means UTC+1 and turns 08:15 into 09:15; the part
    // in angle brackets is only the zone's name.
    const ScopedTimeZone zone ("<+01>-1"); // one hour east of UTC, no daylight saving

    const NodeInfo server { -42, NodeType::Server, "MDM (studio-pc)" };
    const auto bytes = bytesOf (DnsSdService::encodeTxtRecord (Advertiser::makeTxtRecord (server, registrationTime)));

    std::vector<juce::uint8> expected;

    // The order is part of the expectation, since the entries are joined without separators. The
    // node's name appears in none of them.
    for (auto* text : { "type=Server", "id=-42", "crDate=2025-11-24T09:15:02.125+01:00" })
    {
        const auto e = entry (text);
        expected.insert (expected.end(), e.begin(), e.end());
    }

    EXPECT_EQ (bytes, expected);
}

TEST (Advertiser, WritesTheCreationDateOfAServerInUtcWithATrailingZ)
{
    const ScopedTimeZone zone ("UTC");
    const auto txt = Advertiser::makeTxtRecord ({ 1, NodeType::Server, "x" }, registrationTime);

    ASSERT_EQ (txt.size(), 3u);
    EXPECT_EQ (txt[2], std::make_pair (juce::String ("crDate"), juce::String ("2025-11-24T08:15:02.125Z")));
    EXPECT_EQ (NetworkDiscovery::ServerDiscovery::parseCreationDate (txt[2].second), registrationTime.toMilliseconds());
}

TEST (Advertiser, NamesEachNodeTypeAndWritesTheIdInSignedDecimal)
{
    struct Case { NodeType type; juce::int64 id; const char* typeText; const char* idText; };

    // The ids include both ends of the 64-bit range. The lowest is written as a subtraction
    // because its digits alone do not fit a signed literal.
    for (auto& c : { Case { NodeType::UnknownNode, 0, "UnknownNode", "0" },
                     Case { NodeType::Server, 9223372036854775807LL, "Server", "9223372036854775807" },
                     Case { NodeType::ControlClient, -9223372036854775807LL - 1, "ControlClient", "-9223372036854775808" } })
    {
        const auto txt = Advertiser::makeTxtRecord ({ c.id, c.type, "x" }, registrationTime);

        EXPECT_EQ (txt[0], std::make_pair (juce::String ("type"), juce::String (c.typeText)));
        EXPECT_EQ (txt[1], std::make_pair (juce::String ("id"), juce::String (c.idText)));
    }
}

TEST (DnsSdService, ReplacesTheValueOfAKeySetTwiceAndKeepsItsPlace)
{
    DnsSdService service ("_tavra_mdm._tcp");
    service.setTxt ("type", "Server");
    service.setTxt ("id", "1");
    service.setTxt ("type", "ControlClient");

    // The second "type" takes over the first one's place instead of moving behind "id".
    const DnsSdTxtEntries expected { { "type", "ControlClient" }, { "id", "1" } };
    EXPECT_EQ (service.getTxt(), expected);
}
