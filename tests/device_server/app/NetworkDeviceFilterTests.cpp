/*
 * Checks which devices a NetworkDeviceFilter reports while the tree it watches changes. The tests
 * make a filter over a "Devices" tree, add or remove children, and read the names its two
 * callbacks have gathered, in order and with repeats. The reports come within the tree calls
 * themselves, so no message loop is run. Additions are filtered by id and by the presence of a
 * State, removals by the presence of a pid alone.
 */
#include "device_server/app/NetworkDeviceFilter.h"

#include <gtest/gtest.h>

namespace
{
    // The vendor fills the upper 16 bits of an id and the product the lower 16: mainProduct is
    // 0x2a3b000e, while the matching device carries just pid 0x0e.
    constexpr int vendor = 0x2a3b0000;
    constexpr int mainProduct = vendor | 0x000e;
    constexpr int secondProduct = vendor | 0x0013;

    juce::ValueTree makeDevice (int pid, bool withState, const juce::String& name)
    {
        juce::ValueTree device ("Device", { { "pid", pid }, { "name", name } });

        if (withState)
            device.appendChild (juce::ValueTree ("State"), nullptr);

        return device;
    }

    juce::String joined (const juce::StringArray& names)
    {
        return names.joinIntoString (", ");
    }

    struct FilterTest : public ::testing::Test
    {
        juce::ValueTree devices { "Devices" };
        juce::StringArray added, removed;

        std::unique_ptr<NetworkDeviceFilter> watch (std::vector<int> ids)
        {
            return std::make_unique<NetworkDeviceFilter> (devices, std::move (ids),
                                                          [this] (const juce::ValueTree& d) { added.add (d["name"].toString()); },
                                                          [this] (const juce::ValueTree& d) { removed.add (d["name"].toString()); });
        }
    };
}

TEST_F (FilterTest, ReportsWantedDevicesWithStateOnEveryAdditionBelowTheTree)
{
    auto filter = watch ({ mainProduct });

    // An addition reports the wanted devices of the whole tree again, not just the new child. So
    // "main" comes three times, though the second and third children are themselves left out, one
    // by its product and one for lack of a State.
    devices.appendChild (makeDevice (0x0e, true, "main"), nullptr);
    devices.appendChild (makeDevice (0x13, true, "second"), nullptr);
    devices.appendChild (makeDevice (0x0e, false, "too old"), nullptr);
    EXPECT_EQ (joined (added), "main, main, main");

    added.clear();
    devices.getChild (0).getChildWithName ("State").appendChild (juce::ValueTree ("param"), nullptr);
    EXPECT_EQ (joined (added), "main");
}

TEST_F (FilterTest, ReportsNothingForDevicesPresentBeforeItWasMade)
{
    devices.appendChild (makeDevice (0x0e, true, "main"), nullptr);
    auto filter = watch ({ mainProduct });
    // A property change is no addition, so it does not bring up the device that was already there.
    devices.setProperty ("version", "1.3.5", nullptr);
    EXPECT_TRUE (added.isEmpty());
}

TEST_F (FilterTest, OnlyTheProductHalfOfAnIdIsCompared)
{
    auto filter = watch ({ 0x7fff0013, static_cast<int> (0xffff8001u) });
    // The lower half is compared as a signed 16-bit number: 0xffff8001 gives -32767, which matches
    // the second device but not the third, whose pid 0x8001 is 32769. The three additions thus
    // report one, two and two names.
    devices.appendChild (makeDevice (0x13, true, "second"), nullptr);
    devices.appendChild (makeDevice (-32767, true, "negative pid"), nullptr);
    devices.appendChild (makeDevice (0x8001, true, "unsigned pid"), nullptr);
    EXPECT_EQ (joined (added), "second, second, negative pid, second, negative pid");
}

TEST_F (FilterTest, ReportsEveryRemovedDeviceWithAPidAlsoInsideARemovedSubtree)
{
    auto filter = watch ({ mainProduct, secondProduct });
    devices.appendChild (makeDevice (0x0e, true, "main"), nullptr);
    devices.appendChild (makeDevice (0x22, true, "other product"), nullptr);
    devices.appendChild (juce::ValueTree ("Device", { { "name", "no pid" } }), nullptr);

    // Removal does not look at the wanted ids: 0x22 is reported though nobody asked for it. The
    // child without a pid and the bare State are passed over.
    devices.removeChild (1, nullptr);
    devices.removeChild (1, nullptr);
    devices.getChild (0).removeChild (0, nullptr);
    EXPECT_EQ (joined (removed), "other product");

    juce::ValueTree nodes ("Nodes");
    juce::ValueTree server ("Node");
    nodes.appendChild (server, nullptr);
    // "main" lost its State above, so attaching the tree gives no addition to report, and this
    // filter needs no callback for one. Removing the node two levels above the device still
    // reports it.
    auto nodeFilter = std::make_unique<NetworkDeviceFilter> (nodes, std::vector<int> { mainProduct }, nullptr,
                                                             [this] (const juce::ValueTree& d) { removed.add (d["name"].toString()); });
    server.appendChild (devices, nullptr);
    nodes.removeChild (server, nullptr);
    EXPECT_EQ (joined (removed), "other product, main");
}

TEST_F (FilterTest, StopsListeningWhenDestroyed)
{
    auto filter = watch ({ mainProduct });
    filter.reset();
    devices.appendChild (makeDevice (0x0e, true, "main"), nullptr);
    devices.removeAllChildren (nullptr);
    EXPECT_TRUE (added.isEmpty());
    EXPECT_TRUE (removed.isEmpty());
}
