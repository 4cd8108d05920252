/*
 * Answers questions about the device through its USB handle, with a fixed fallback when the handle
 * is null, and links refused writes to the read that restores the parameter.
 */
#include "device_server/models/common/UacUsbDeviceInterface.h"

#include "device_server/usb/uac/UsbDeviceImplBase.h"
#include "shared/model/values/WriteRefusalScope.h"

UacUsbDeviceInterface::UacUsbDeviceInterface (UacLib::UsbDeviceHandle* handle, const juce::String& firmwareVersion)
    : UsbDeviceInterface (makeDeviceName (handle != nullptr ? handle->getDevice().getProductName() : juce::String()),
                          firmwareVersion),
      device (handle)
{
}

void UacUsbDeviceInterface::closeDevice()
{
    if (device != nullptr)
        device->getDevice().close();
}

uint16_t UacUsbDeviceInterface::getReleaseNumber() const
{
    return device != nullptr ? (uint16_t) device->getDevice().getReleaseNumber() : 0;
}

int32_t UacUsbDeviceInterface::getUsbIds() const
{
    if (device == nullptr)
        return -1;

    const auto& d = device->getDevice();
    // Vendor 0x1234 and product 0x5678 give 0x12345678. Vendor ids from 0x8000 up make the result
    // negative, so a caller must compare with -1 to detect a missing device, not test the sign.
    return (int32_t) ((d.getVendorId() << 16) | (d.getProductId() & 0xffff));
}

void UacUsbDeviceInterface::followRefusedWrites (UacLib::UsbAudioDevice& audio, UacLib::UacStateSynchroniser* synchroniser,
                                                 shared::RefusalListener& listener)
{
    audio.setRefusedWriteHandler ([&listener, synchroniser] (std::optional<UacLib::UacUnitControlId> control)
    {
        // Runs even when the control is unknown: the change is still marked as refused, though
        // there is then nothing to read back.
        shared::WriteRefusalScope::refuse (&listener);

        if (control.has_value() && synchroniser != nullptr)
            synchroniser->readBackLater (*control);
    });
}
