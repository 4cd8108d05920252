#include "device_server/services/InaccessibleDevicesPublisher.h"

#include "platform/usbaudio_linux/TUsbAudioLinuxApi.h"
#include "shared/model/tree/TreeIds.h"

namespace ids = shared::treeIds;

InaccessibleDevicesPublisher::InaccessibleDevicesPublisher (UacLib::UsbDevices& d, juce::ValueTree devicesTree)
    : devices (d), tree (std::move (devicesTree))
{
    devices.addListener (this);
    publish(); // the devices refused at the first scan, which told nobody
}

InaccessibleDevicesPublisher::~InaccessibleDevicesPublisher()
{
    devices.removeListener (this);
}

void InaccessibleDevicesPublisher::publish()
{
    const auto refused = devices.getRefusedDevices();
    auto list = tree.getChildWithName (ids::InaccessibleDevices);

    if (refused.empty())
    {
        tree.removeChild (list, nullptr);
        return;
    }

    if (! list.isValid())
    {
        list = juce::ValueTree (ids::InaccessibleDevices);
        tree.appendChild (list, nullptr);
    }

    list.removeAllChildren (nullptr);

    for (const auto& device : refused)
    {
        juce::ValueTree entry (ids::InaccessibleDevice);
        entry.setProperty (ids::port, device.location, nullptr);
        entry.setProperty (ids::reason, device.reason == TSTATUS_ACCESS_DENIED ? ids::accessDeniedReason
                                                                               : devices.getDriver().getStatusCodeString (device.reason),
                           nullptr);
        list.appendChild (entry, nullptr);
    }
}
