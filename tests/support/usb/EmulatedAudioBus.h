#pragma once

#include "tests/support/usb/EmulatedUsbAudioDevice.h"

#include <memory>
#include <string>
#include <vector>

namespace tavra::test
{
    /** What a test of code over the Linux driver library puts on the emulated bus: Audio Class devices of
        the simulated driver (a machine of the test's own) and other devices, each at the next address,
        all taken off again when it goes. The bus is the program's (EmulatedUsbBus::getShared): the
        library's libusb stays on the bus it met first.
    */
    class EmulatedAudioBus
    {
    public:
        EmulatedAudioBus() : bus (EmulatedUsbBus::getShared()), machine (std::make_unique<SimulatedDeviceMachine>()) {}

        ~EmulatedAudioBus()
        {
            for (auto& device : devices)
                device->unplug();

            for (auto it = others.rbegin(); it != others.rend(); ++it)
                bus.unplug (*it);
        }

        bool isUsable() const     { return machine->isUsable(); }

        /** An Audio Class device of a description at a port ("1-2", "1-1.3"); null when the machine refuses it. */
        std::shared_ptr<EmulatedUsbAudioDevice> plug (const std::string& sysName, EmulatedUsbAudioDevice::Settings settings)
        {
            auto device = EmulatedUsbAudioDevice::plug (bus, *machine, sysName, nextAddress(), std::move (settings));

            if (device != nullptr)
                devices.push_back (device);

            return device;
        }

        /** A device that is not the simulated driver's (a vendor-request device, another vendor's). */
        std::shared_ptr<EmulatedVendorDevice> plugOther (EmulatedUsbBus::Plug where)
        {
            where.devnum = nextAddress();
            auto device = bus.plug (where);
            others.push_back (where.sysName);
            return device;
        }

        void plugHub (const std::string& sysName)
        {
            bus.addHub (sysName, nextAddress());
            others.push_back (sysName);
        }

        SimulatedDeviceMachine& getMachine() noexcept   { return *machine; }

    private:
        /** Addresses run on from test to test: the bus is the program's. */
        static std::uint8_t nextAddress()
        {
            static std::uint8_t next = 9;
            next = next >= 250 ? 10 : (std::uint8_t) (next + 1);
            return next;
        }

        EmulatedUsbBus& bus;
        std::unique_ptr<SimulatedDeviceMachine> machine;
        std::vector<std::shared_ptr<EmulatedUsbAudioDevice>> devices;
        std::vector<std::string> others;
    };
}
