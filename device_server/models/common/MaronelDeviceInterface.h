#pragma once

#include "device_server/models/common/UsbDeviceInterface.h"
#include "device_server/usb/vendor/MaronelDevice.h"

/** An interface bound to a vendor-request device. The device is not owned: the vendor-request layer
    owns it, and the device manager destroys the interface before the device goes.
*/
class MaronelDeviceInterface : public UsbDeviceInterface
{
public:
    /** device may be null: then nothing is closed and the identity reads as none. */
    MaronelDeviceInterface (MaronelDevices::MaronelDevice* device, const juce::String& requiredFirmwareVersion);

    void closeDevice() override;
    uint16_t getReleaseNumber() const override;

    /** vendor id × 65536 + product id; -1 (all bits set) without a device. */
    int32_t getUsbIds() const override;

    DeviceKind getDeviceKind() const override      { return DeviceKind::vendorRequest; }

    MaronelDevices::MaronelDevice* getDevice() const noexcept { return device; }

protected:
    MaronelDevices::MaronelDevice* const device;
};
