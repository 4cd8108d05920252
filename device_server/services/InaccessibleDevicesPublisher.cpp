/*
 * Mirrors the refused devices into a child of the device tree. Construction, a change reported by
 * the device list and a new list of other devices all lead to publish, which rebuilds the entries
 * from both sources. Nothing is carried over from one publish to the next, so entries cannot go
 * stale singly.
 */
#include "device_server/services/InaccessibleDevicesPublisher.h"

#include "platform/usbaudio_linux/TUsbAudioLinuxApi.h"
#include "shared/model/devices/ShownProducts.h"
#include "shared/model/tree/TreeIds.h"

#include <algorithm>

namespace ids = shared::treeIds;

juce::Array<juce::File> InaccessibleDevicesPublisher::installedRuleFiles()
{
    return { juce::File ("/usr/lib/udev/rules.d/70-tavra.rules"), juce::File ("/lib/udev/rules.d/70-tavra.rules"),
             juce::File ("/etc/udev/rules.d/71-tavra-local.rules"), juce::File ("/etc/udev/rules.d/70-tavra.rules") };
}

InaccessibleDevicesPublisher::InaccessibleDevicesPublisher (UacLib::UsbDevices& d, juce::ValueTree devicesTree, juce::Array<juce::File> rules)
    : devices (d), tree (std::move (devicesTree)), ruleFiles (std::move (rules))
{
    // Listening starts before the first publish, and the destructor must undo it because the
    // device list lives longer.
    devices.addListener (this);
    publish(); // the devices refused at the first scan, which told nobody
}

InaccessibleDevicesPublisher::~InaccessibleDevicesPublisher()
{
    devices.removeListener (this);
}

void InaccessibleDevicesPublisher::setOtherRefusedDevices (std::vector<UacLib::UsbAudioDriver::RefusedDevice> others)
{
    // Replaces the previous list as a whole, so an empty vector withdraws those devices.
    otherRefused = std::move (others);
    publish();
}

void InaccessibleDevicesPublisher::publish()
{
    auto refused = devices.getRefusedDevices();
    refused.insert (refused.end(), otherRefused.begin(), otherRefused.end());
    auto list = tree.getChildWithName (ids::InaccessibleDevices);

    if (refused.empty())
    {
        tree.removeChild (list, nullptr);
        return;
    }

    if (! list.isValid())
    {
        // A ValueTree refers to shared data, so entries added to list after this append show up in
        // the tree.
        list = juce::ValueTree (ids::InaccessibleDevices);
        tree.appendChild (list, nullptr);
    }

    list.removeAllChildren (nullptr);
    // Looked up at each publish and the same for all entries; installing a rule does not itself
    // trigger an update.
    const auto ruleInstalled = std::any_of (ruleFiles.begin(), ruleFiles.end(), [] (const juce::File& f) { return f.existsAsFile(); });

    for (const auto& device : refused)
    {
        juce::ValueTree entry (ids::InaccessibleDevice);
        entry.setProperty (ids::port, device.location, nullptr);
        // Refused access gets a fixed identifier that clients can test for, other codes the
        // driver's readable text.
        entry.setProperty (ids::reason, device.reason == TSTATUS_ACCESS_DENIED ? ids::accessDeniedReason
                                                                               : devices.getDriver().getStatusCodeString (device.reason),
                           nullptr);
        entry.setProperty (ids::name, shared::modelNameOf (device.productId), nullptr);
        entry.setProperty (ids::pid, (int) device.productId, nullptr);
        entry.setProperty (ids::ruleInstalled, ruleInstalled, nullptr);
        list.appendChild (entry, nullptr);
    }
}
