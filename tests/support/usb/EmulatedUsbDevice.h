#pragma once

#include <cerrno>
#include <climits>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace tavra::test
{
    /** One control transfer as an emulated device saw it. */
    struct ControlTransfer
    {
        std::uint8_t requestType = 0, request = 0;
        std::uint16_t value = 0, index = 0, length = 0;
        std::vector<std::uint8_t> data; // host-to-device payload

        bool operator== (const ControlTransfer&) const = default;
    };

    /** A device on the emulated bus: what usbfs asks of it is answered here. Called from the emulation's
        worker thread while tests read what it recorded, so implementations lock their state.
    */
    class EmulatedUsbDevice
    {
    public:
        virtual ~EmulatedUsbDevice() = default;

        /** The device descriptor followed by the whole configuration, as hex text (sysfs "descriptors"). */
        virtual std::string getDescriptors() const = 0;

        /** Answers a control transfer: fills an IN reply, returns the byte count, a negative errno, or
            noAnswer for a request the device never answers (the host's time-out ends it).
        */
        virtual int answer (const ControlTransfer& setup, std::uint8_t* reply) = 0;

        static constexpr int noAnswer = INT_MIN;

        /** The kernel driver bound to an interface, as usbfs names it; empty when none is. A driver's
            interface cannot be claimed, nor sent requests, through usbfs.
        */
        virtual std::string getKernelDriver (unsigned int /*interfaceNumber*/) const { return {}; }

        /** Unbinds an interface's kernel driver: 0, or a negative errno (-ENODATA when none is bound). */
        virtual int disconnectKernelDriver (unsigned int /*interfaceNumber*/) { return -ENODATA; }

        /** Binds an interface's kernel driver again: 1 when one was bound, 0 when no driver wants it. A
            driver's probe may take other interfaces of the device too, but none that an open file of usbfs
            has claimed (claimedThroughUsbfs). */
        virtual int connectKernelDriver (unsigned int /*interfaceNumber*/, const std::set<unsigned int>& /*claimedThroughUsbfs*/)
        {
            return 0;
        }

        virtual void noteClaim (unsigned int /*interfaceNumber*/) {}
        virtual void noteConfiguration (unsigned int /*value*/) {}

        /** SET_INTERFACE: 0 or a negative errno. */
        virtual int setInterface (unsigned int /*interfaceNumber*/, unsigned int /*alternateSetting*/) { return 0; }

        /** A port reset: 0 or a negative errno (-ENODEV when the device re-enumerates as another). */
        virtual int reset() { return -ENOTTY; }
    };
}
