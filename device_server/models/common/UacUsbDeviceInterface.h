#pragma once

#include "device_server/models/common/UsbDeviceInterface.h"
#include "device_server/usb/uac/UsbDeviceHandle.h"

/** An interface bound to an Audio Class device. The handle is not owned: the device manager destroys
    the interface before the device object goes.
*/
class UacUsbDeviceInterface : public UsbDeviceInterface
{
public:
    /** Named after the device's product name without the maker's word and without spaces. */
    UacUsbDeviceInterface (UacLib::UsbDeviceHandle* deviceHandle, const juce::String& requiredFirmwareVersion);

    void closeDevice() override;
    uint16_t getReleaseNumber() const override;
    int32_t getUsbIds() const override;
    DeviceKind getDeviceKind() const override      { return DeviceKind::audioClass; }

    UacLib::UsbDeviceHandle* getDeviceHandle() const noexcept { return device; }

protected:
    UacLib::UsbDeviceHandle* const device;
};
