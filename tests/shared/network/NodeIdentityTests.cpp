/*
 * Checks how a node id is derived from a list of hardware addresses and a program name, and how
 * the result is described. The expected id is the chosen address read as a number plus the sum of
 * the name's code points. The lists are passed in, so the results don't depend on the machine's
 * own hardware.
 */
#include "shared/network/nodes/NodeIdentity.h"

#include <gtest/gtest.h>

using maronel::network::NodeIdentity;

namespace
{
    const juce::MACAddress shared ("ac:de:48:00:11:22");
    const juce::MACAddress first ("01:02:03:04:05:06");
    const juce::MACAddress second ("a0:b1:c2:d3:e4:f5");

    // The six bytes read first byte least significant.
    constexpr juce::int64 firstAsNumber = 0x060504030201LL;
    constexpr juce::int64 secondAsNumber = 0xf5e4d3c2b1a0LL;

    // Iterating a juce::String yields code points, so "AB" gives 65 + 66 = 131 and an empty name
    // gives 0.
    juce::int64 codePointSum (const juce::String& name)
    {
        juce::int64 sum = 0;

        for (auto c : name)
            sum += (juce::int64) c;

        return sum;
    }
}

TEST (NodeIdentity, AddsTheProgramNameToTheFirstHardwareAddressReadLeastSignificantByteFirst)
{
    const auto identity = NodeIdentity::derive ({ first, second }, "TAVRA Control");

    EXPECT_EQ (identity.id, firstAsNumber + codePointSum ("TAVRA Control"));
    EXPECT_EQ (identity.address, first);
}

TEST (NodeIdentity, SkipsTheSharedVirtualAddressInFavourOfTheNextOne)
{
    const auto identity = NodeIdentity::derive ({ shared, second }, "MaronelDeviceManager");

    EXPECT_EQ (identity.address, second);
    EXPECT_EQ (identity.id, secondAsNumber + codePointSum ("MaronelDeviceManager"));
}

TEST (NodeIdentity, GivesProgramsWithDifferentNamesOnOneMachineDifferentIds)
{
    // The names sum to 2009 and 1151, so the ids differ by 858 with or without an address. Names
    // with equal sums, such as "AB" and "BA", would not be told apart.
    for (const auto& addresses : { juce::Array<juce::MACAddress> { first }, juce::Array<juce::MACAddress> {} })
    {
        const auto server = NodeIdentity::derive (addresses, "MaronelDeviceManager");
        const auto control = NodeIdentity::derive (addresses, "TAVRA Control");
        EXPECT_NE (server.id, control.id);
    }
}

TEST (NodeIdentity, UsesTheNameAloneWhenTheMachineHasNoHardwareAddress)
{
    // A list holding just the shared address has to act like an empty one: the id is the name's
    // sum, 1151.
    for (const auto& addresses : { juce::Array<juce::MACAddress> {}, juce::Array<juce::MACAddress> { shared } })
    {
        const auto identity = NodeIdentity::derive (addresses, "TAVRA Control");

        EXPECT_EQ (identity.id, codePointSum ("TAVRA Control"));
        EXPECT_TRUE (identity.address.isNull());
    }
}

TEST (NodeIdentity, CountsCodePointsNotBytesOfTheName)
{
    // Adding the two UTF-8 bytes would give 195 + 169 = 364 instead of 233.
    const auto identity = NodeIdentity::derive ({}, juce::String (juce::CharPointer_UTF8 ("\xc3\xa9"))); // é, U+00E9
    EXPECT_EQ (identity.id, 0xE9);
}

TEST (NodeIdentity, DescribesTheIdAndTheAddressItCameFrom)
{
    // The empty name adds 0, so the printed id is the bare address value.
    EXPECT_EQ (NodeIdentity::derive ({ second }, "").describe(),
               "Using local node ID: " + juce::String (secondAsNumber) + " from MAC address:a0-b1-c2-d3-e4-f5");

    EXPECT_EQ (NodeIdentity::derive ({}, "AB").describe(),
               "Using local node ID: 131 from the program name (no MAC address)");
}
