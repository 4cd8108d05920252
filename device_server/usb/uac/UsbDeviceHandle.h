#pragma once

namespace UacLib
{
    class UsbDeviceImplBase;

    /** The small object through which descriptors, entities and listeners refer to a device.

        Every device object that has a readable identity owns exactly one handle; the handle is
        released when its device object is destroyed, so holders must not outlive the device (the
        removal notice comes before that).
    */
    class UsbDeviceHandle
    {
    public:
        explicit UsbDeviceHandle (UsbDeviceImplBase& deviceToReferTo) noexcept : device (deviceToReferTo) {}

        UsbDeviceImplBase& getDevice() const noexcept { return device; }

        UsbDeviceHandle (const UsbDeviceHandle&) = delete;
        UsbDeviceHandle& operator= (const UsbDeviceHandle&) = delete;

    private:
        UsbDeviceImplBase& device;
    };
}
