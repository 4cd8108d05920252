#include "device_server/models/common/MaronelDeviceInterface.h"

MaronelDeviceInterface::MaronelDeviceInterface (MaronelDevices::MaronelDevice* d, const juce::String& firmwareVersion)
    : UsbDeviceInterface (makeDeviceName (d != nullptr ? juce::String (d->getProductName()) : juce::String()),
                          firmwareVersion),
      device (d)
{
}

void MaronelDeviceInterface::closeDevice()
{
    if (device != nullptr)
        device->close();
}

uint16_t MaronelDeviceInterface::getReleaseNumber() const
{
    return device != nullptr ? device->getReleaseNumber() : 0;
}

int32_t MaronelDeviceInterface::getUsbIds() const
{
    if (device == nullptr)
        return -1;

    const auto [vendorId, productId] = device->getIds();
    return (int32_t) (((uint32_t) vendorId << 16) | productId);
}
