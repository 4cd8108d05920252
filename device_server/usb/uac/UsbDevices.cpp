/*
 * Answers queries about connected devices by passing them, and rescan requests, on to the
 * enumeration object it owns. The constructors chain from settings to a bound driver to that
 * object, whose own constructor scans once, so getDevices can answer as soon as construction ends.
 * Later changes come back through the listener list kept here, which the enumeration calls.
 */
#include "device_server/usb/uac/UsbDevices.h"

#include "device_server/usb/uac/UsbDevicesImpl.h"

namespace UacLib
{
    JUCE_IMPLEMENT_SINGLETON (UsbDevices)

    UsbDevices::UsbDevices()
        : UsbDevices (UsbAudioDriverBinding::Settings::forRunningProgram())
    {
    }

    UsbDevices::UsbDevices (const UsbAudioDriverBinding::Settings& settings)
        : UsbDevices (UsbAudioDriverBinding::bind (settings))
    {
    }

    UsbDevices::UsbDevices (std::unique_ptr<UsbAudioDriver> driver)
    {
        impl = std::make_unique<UsbDevicesImpl> (*this, std::move (driver));
    }

    UsbDevices::~UsbDevices()
    {
        // The enumeration goes first: its thread calls the listeners.
        impl.reset();
        // Resets the singleton pointer only if it points at this object, so destroying a
        // separately created instance leaves getInstance alone.
        clearSingletonInstance();
    }

    void UsbDevices::addListener (Listener* listener)
    {
        listeners.add (listener);
    }

    void UsbDevices::removeListener (Listener* listener)
    {
        listeners.remove (listener);
    }

    std::vector<UsbDeviceHandle*> UsbDevices::getDevices() const
    {
        return impl->getDevices();
    }

    std::vector<UsbAudioDriver::RefusedDevice> UsbDevices::getRefusedDevices() const
    {
        return impl->getRefusedDevices();
    }

    uint32_t UsbDevices::getNumListedDevices() const
    {
        return impl->getListedCount();
    }

    void UsbDevices::rescan()
    {
        impl->requestScan();
    }

    const UsbAudioDriver& UsbDevices::getDriver() const noexcept
    {
        return impl->getDriver();
    }
}
