/*
 * Carries out clock and buffer requests through the audio driver and reduces its status codes to
 * statusOk or statusFailed. Calls for a device first translate its handle with getDriverHandle and
 * fail before asking the driver if that does not succeed. The ASIO calls take no device and work
 * on the instance at index 0.
 */
#include "device_server/usb/uac/ClockManagerImpl.h"
#include "device_server/usb/uac/UacDeviceAccess.h"
#include "device_server/usb/uac/UacStatus.h"
#include "device_server/usb/uac/UsbAudioDevice.h"
#include "device_server/usb/uac/UsbDevices.h"

#include <array>

namespace UacLib
{
    ClockManagerImpl::ClockManagerImpl (const UsbAudioDriver* driver) : explicitDriver (driver) {}

    const UsbAudioDriver& ClockManagerImpl::getDriver() const
    {
        // Looked up at each call rather than stored. An explicit driver is not owned and must
        // outlive this object.
        return explicitDriver != nullptr ? *explicitDriver : UsbDevices::getInstance()->getDriver();
    }

    UacStatus ClockManagerImpl::setClockSource (const UsbAudioDevice& device, const juce::String& name)
    {
        uint32_t driverHandle = 0;

        if (! getDriverHandle (device.getDeviceHandle(), driverHandle))
            return statusFailed;

        // Zeroed storage, and only the records the driver says it filled: slots past the count
        // must never be matched, whatever they held.
        std::array<TUsbAudioClockSource, maxClockSources> records {};
        uint32_t count = 0;

        if (getDriver().getSupportedClockSources (driverHandle, maxClockSources, records.data(), count) != TSTATUS_SUCCESS)
            return statusFailed;

        // The reported count may exceed the array: 12 is cut to 10, while 3 stays 3.
        const auto filled = std::min<uint32_t> (count, maxClockSources);

        for (uint32_t i = 0; i < filled; ++i)
        {
            const auto& record = records[i];

            // The comparison is exact, including letter case. The first match decides the result,
            // so a later record with the same name is not tried.
            if (UsbAudioDriver::textFromUtf16 (record.clockNameString, std::size (record.clockNameString)) == name)
                return getDriver().setCurrentClockSource (driverHandle, record.clockSourceId) == TSTATUS_SUCCESS
                           ? statusOk : statusFailed;
        }

        // Reached when no record bears the name, including when the driver reports none.
        return statusFailed;
    }

    UacStatus ClockManagerImpl::setSampleRate (const UsbAudioDevice& device, uint32_t rate)
    {
        uint32_t driverHandle = 0;

        if (! getDriverHandle (device.getDeviceHandle(), driverHandle))
            return statusFailed;

        return getDriver().setSampleRate (driverHandle, rate) == TSTATUS_SUCCESS ? statusOk : statusFailed;
    }

    UacStatus ClockManagerImpl::getSampleRate (const UsbAudioDevice& device, uint32_t& rate)
    {
        uint32_t driverHandle = 0;

        if (! getDriverHandle (device.getDeviceHandle(), driverHandle))
            return statusFailed;

        return getDriver().getCurrentSampleRate (driverHandle, rate) == TSTATUS_SUCCESS ? statusOk : statusFailed;
    }

    UacStatus ClockManagerImpl::getAsioBufferSize (int& size)
    {
        TUsbAudioAsioInstanceDetails details {};

        if (getDriver().getAsioInstanceInfo (0, details) != TSTATUS_SUCCESS)
            return statusFailed;

        // Written only after success, so the caller's value is untouched when the query fails.
        size = (int) details.currentBufferSizeSamples;
        return statusOk;
    }

    UacStatus ClockManagerImpl::setAsioBufferSize (int size)
    {
        TUsbAudioAsioInstanceDetails details {};

        // Queried first because the set call needs the instance's id, not its index.
        if (getDriver().getAsioInstanceInfo (0, details) != TSTATUS_SUCCESS)
            return statusFailed;

        if (getDriver().setAsioBufferPreferredSize (0, details.asioInstanceId, (uint32_t) size,
                                                    TUSBAUDIO_ASIO_BUFFER_APPLY_NOW) != TSTATUS_SUCCESS)
            return statusFailed;

        juce::Logger::writeToLog ("Setting ASIO Buffer to " + juce::String (size) + " samples.");
        return statusOk;
    }
}
