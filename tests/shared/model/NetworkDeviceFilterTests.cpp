/*
 * Checks how the device filter chooses a device, using hand-built trees and no network. The filter
 * watches a "Nodes" tree and passes each report to a callback, which the fixture collects in
 * `reported`: a valid tree is the matching device, an invalid one means the device was lost. Tests
 * either build the filter first and then add devices, or add devices first and clear the reports
 * made on construction.
 */
#include "shared/model/devices/NetworkDeviceFilter.h"

#include <gtest/gtest.h>

namespace
{
    juce::ValueTree device (int pid)
    {
        return juce::ValueTree ("Device").setProperty ("pid", pid, nullptr);
    }

    /** "Nodes" { "Node" { "Devices" } } as the device client's connected tree holds a mirror. */
    struct FilterFixture : public ::testing::Test
    {
        juce::ValueTree nodes { "Nodes" };
        juce::ValueTree mirror { "Node" };
        juce::ValueTree devices { "Devices" };
        juce::Array<juce::ValueTree> reported;

        FilterFixture()
        {
            // ValueTree objects are handles to shared nodes, so devices appended to `devices`
            // later on show up under `nodes`, which is the tree the filter is given.
            mirror.appendChild (devices, nullptr);
            nodes.appendChild (mirror, nullptr);
        }

        std::unique_ptr<shared::NetworkDeviceFilter> makeFilter (std::vector<juce::uint32> ids = { 0x1234000eu })
        {
            return std::make_unique<shared::NetworkDeviceFilter> (nodes, std::move (ids), [this] (juce::ValueTree& d) { reported.add (d); });
        }
    };
}

TEST_F (FilterFixture, ReportsAMatchingDeviceAndAgainWheneverAChildIsAdded)
{
    auto filter = makeFilter();
    auto tavra = device (14);
    devices.appendChild (tavra, nullptr);
    ASSERT_EQ (reported.size(), 1);
    EXPECT_EQ (reported[0], tavra);

    // A child added inside the device makes the filter report the same device a second time, so
    // callbacks have to cope with repeats.
    tavra.appendChild (juce::ValueTree ("State"), nullptr);
    ASSERT_EQ (reported.size(), 2);
    EXPECT_EQ (reported[1], tavra);
}

TEST_F (FilterFixture, ComparesOnlyTheProductHalfOfAnId)
{
    devices.appendChild (device (14), nullptr);
    // The low half 0x000e equals 14 although the high half differs from the other tests' 0x1234.
    // The second id, 0x0013 = 19, has no device here, so one report is expected.
    auto filter = makeFilter ({ 0xffff000eu, 0x00000013u });
    EXPECT_EQ (reported.size(), 1);
    EXPECT_EQ (filter->getCurrentDevice()["pid"], juce::var (14));
}

TEST_F (FilterFixture, IgnoresDevicesWithoutAProductIdAndDevicesInsideADevice)
{
    // The outer device has no pid, and the one with pid 14 sits one level too deep. Neither may be
    // reported.
    auto outer = juce::ValueTree ("Device");
    outer.appendChild (device (14), nullptr);
    devices.appendChild (outer, nullptr);
    auto filter = makeFilter();
    EXPECT_TRUE (reported.isEmpty());
}

TEST_F (FilterFixture, ReportsAnInvalidTreeWhenTheReportedDeviceIsRemovedButNotForAnother)
{
    auto tavra = device (14), mini = device (19);
    devices.appendChild (tavra, nullptr);
    devices.appendChild (mini, nullptr);
    auto filter = makeFilter();
    // Drops the report made on construction, so that what follows comes from the removals.
    reported.clear();

    devices.removeChild (mini, nullptr);
    EXPECT_TRUE (reported.isEmpty());

    devices.removeChild (tavra, nullptr);
    ASSERT_EQ (reported.size(), 1);
    EXPECT_FALSE (reported[0].isValid());
}

TEST_F (FilterFixture, ReportsTheLossOfADeviceWhoseServerSubtreeIsRemoved)
{
    devices.appendChild (device (14), nullptr);
    auto filter = makeFilter();
    reported.clear();

    // Removes the whole mirror rather than the device, so the filter has to notice that its device
    // went with an ancestor.
    nodes.removeChild (mirror, nullptr);
    ASSERT_EQ (reported.size(), 1);
    EXPECT_FALSE (reported[0].isValid());
    EXPECT_FALSE (filter->getCurrentDevice().isValid());
}

TEST_F (FilterFixture, AfterLosingItsDeviceReportsAnotherMatchingOneStillThere)
{
    auto first = device (14), second = device (14);
    devices.appendChild (first, nullptr);
    devices.appendChild (second, nullptr);
    auto filter = makeFilter();
    reported.clear();

    devices.removeChild (second, nullptr);  // the last one reported
    // Two reports in a fixed order: first the loss as an invalid tree, then the remaining device
    // with the same pid.
    ASSERT_EQ (reported.size(), 2);
    EXPECT_FALSE (reported[0].isValid());
    EXPECT_EQ (reported[1], first);
}
