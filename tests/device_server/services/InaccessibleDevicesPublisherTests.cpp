/*
 * Makes simulated USB ports refuse to open and reads back the list that
 * InaccessibleDevicesPublisher keeps in the devices tree. The first refusal must be there once the
 * publisher is built; later ones arrive through the message loop, so the test pumps messages until
 * the list matches.
 */
#include "device_server/services/InaccessibleDevicesPublisher.h"

#include "shared/model/tree/TreeIds.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/usb/SimulatedUsbAudioDriver.h"

#include <gtest/gtest.h>

namespace ids = shared::treeIds;

namespace
{
    /** The published entries as "port reason", in order; "none" when the child is absent. */
    juce::StringArray entriesOf (const juce::ValueTree& devicesTree)
    {
        const auto list = devicesTree.getChildWithName (ids::InaccessibleDevices);

        if (! list.isValid())
            return { "none" };

        juce::StringArray entries;

        for (const auto& entry : list)
            entries.add (entry[ids::port].toString() + " " + entry[ids::reason].toString());

        return entries;
    }
}

TEST (InaccessibleDevicesPublisher, PublishesEachRefusedPortWithWhyAndTakesTheEntryOffWhenItIsUsableOrGone)
{
    tavra::test::SimulatedUsbAudioDriver machine;
    // Refused before UsbDevices exists, so that its first scan already meets the refusal.
    machine.execute ("refuse 1-2");
    UacLib::UsbDevices devices (machine.settings());
    juce::ValueTree devicesTree (ids::Devices);

    InaccessibleDevicesPublisher publisher (devices, devicesTree);
    EXPECT_EQ (entriesOf (devicesTree), juce::StringArray ({ "1-2 accessDenied" })) << "refused at the first scan";

    machine.execute ("refuse 1-3 gone");
    ASSERT_TRUE (tavra::test::pumpMessagesUntil ([&] { return entriesOf (devicesTree).size() == 2; }));
    // Any refusal but a denied access is expected to carry the driver's own text for the status
    // code.
    EXPECT_EQ (entriesOf (devicesTree)[1], "1-3 " + devices.getDriver().getStatusCodeString (TSTATUS_DEVICE_DISCONNECTED));

    machine.execute ("allow 1-2");
    machine.execute ("allow 1-3");
    // The whole child must go with its last entry: a child left empty would give an empty array,
    // not "none".
    ASSERT_TRUE (tavra::test::pumpMessagesUntil ([&] { return entriesOf (devicesTree) == juce::StringArray ({ "none" }); }));
}
