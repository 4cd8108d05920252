/*
 * Handles host writes to three controls of the system unit, sample rate, reset and reboot, by
 * passing each to the device or its profile manager. In the other direction, sampleRateChanged()
 * brings the rate control into line with a new device rate.
 */
#include "platform/usbaudio_sim/SimulatedSystemUnit.h"

#include "platform/usbaudio/TUsbAudioApi.h"
#include "platform/usbaudio_sim/SimulatedDevice.h"
#include "platform/usbaudio_sim/SimulatedProfileManager.h"

namespace usbaudiosim
{
    std::optional<uint32_t> SimulatedSystemUnit::handleSet (SimulatedDevice& device, uint8_t entityId, uint8_t selector,
                                                            uint8_t channel, const Bytes& data)
    {
        if (entityId != entity || (selector != sampleRate && selector != resetAll && selector != reboot))
            return std::nullopt;

        if (channel != 0 || data.size() != 4)
            return TSTATUS_REQUEST_STALLED;

        const auto value = fromLittleEndian (data, true);

        switch (selector)
        {
            case sampleRate:
                // The device switches only to a rate it supports; its clock and the driver follow.
                return device.setSampleRate ((uint32_t) value) == TSTATUS_SUCCESS ? TSTATUS_SUCCESS : TSTATUS_REQUEST_STALLED;

            case resetAll:
                // Writing 0 passes the checks but triggers nothing; the same holds for reboot.
                if (value != 0 && device.getProfileManager() != nullptr)
                    device.getProfileManager()->resetSettings (device);

                break;

            case reboot:
                if (value != 0)
                    device.requestReboot();

                break;

            default:
                break;
        }

        // Unlike a rate change, a reset or reboot ends without a status, so the caller sees the
        // same answer as for a control not handled here.
        return std::nullopt;
    }

    void SimulatedSystemUnit::sampleRateChanged (SimulatedDevice& device, uint32_t rate)
    {
        const ControlAddress address { entity, sampleRate, 0 };

        // A control that already holds the rate is left alone, so no change is reported twice. The
        // new value keeps the control's present size.
        if (const auto current = device.getControl (address); current.has_value() && fromLittleEndian (*current, true) != (int64_t) rate)
            device.setControlFromDevice (address, littleEndian (rate, current->size()), true);
    }
}
