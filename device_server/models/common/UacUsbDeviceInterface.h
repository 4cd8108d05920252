#pragma once

#include "device_server/models/common/UsbDeviceInterface.h"
#include "device_server/usb/uac/UacStateSynchroniser.h"
#include "device_server/usb/uac/UsbAudioDevice.h"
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

    /** Makes the device's refused writes put back what they were to change: each marks the change
        being made (shared::WriteRefusalScope) for the listener, and a control that can be read is read
        again through the synchroniser, when there is one. The owner clears the handler
        (setRefusedWriteHandler (nullptr)) before the synchroniser or the listener goes.
    */
    static void followRefusedWrites (UacLib::UsbAudioDevice& audio, UacLib::UacStateSynchroniser* synchroniser,
                                     shared::RefusalListener& listener);

protected:
    UacLib::UsbDeviceHandle* const device;
};
