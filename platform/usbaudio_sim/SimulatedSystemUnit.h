#pragma once

#include "platform/usbaudio_sim/HexBytes.h"

#include <optional>

namespace usbaudiosim
{
    class SimulatedDevice;

    /** The system extension unit of a device like the TAVRA, acting as the device does.

        Selector 6 is the sample rate: a host's write switches the device (and the driver's rate and
        the current clock's frequency) to a supported rate and stalls for any other; it follows every
        rate change the driver makes, reported through the change queue. Writing a non-zero value to
        selector 9 resets the settings to the device's defaults (each change reported); writing a
        non-zero value to selector 255 reboots the device: it leaves the bus and comes back with its
        controls and memory kept and its handles gone.
    */
    class SimulatedSystemUnit
    {
    public:
        enum Selector : uint8_t { sampleRate = 6, resetAll = 9, reboot = 255 };

        explicit SimulatedSystemUnit (uint8_t entityId) : entity (entityId) {}

        /** A host SET CUR: the status when the unit answers it itself, else nothing (the control
            stores the value as any other).
        */
        std::optional<uint32_t> handleSet (SimulatedDevice& device, uint8_t entityId, uint8_t selector, uint8_t channel, const Bytes& data);

        /** The device runs at a new rate now. */
        void sampleRateChanged (SimulatedDevice& device, uint32_t rate);

    private:
        uint8_t entity;
    };
}
