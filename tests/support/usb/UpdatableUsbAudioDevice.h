#pragma once

#include "platform/usbaudio_sim/HexBytes.h"
#include "shared/bytes/LittleEndian.h"
#include "tests/support/usb/EmulatedUsbAudioDevice.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <string>

namespace tavra::test
{
    /** An emulated Audio Class device (EmulatedUsbAudioDevice) whose firmware a download replaces: once it
        is back in its application after blocks were written to it in DFU mode, its device descriptor
        carries the new firmware's release number, as a unit that re-enumerates with the firmware just
        written. A download that fails leaves it in DFU mode with its old release number; one it leaves
        mid-way (leaveAtBlock) finds it answering nothing more, as a unit pulled out then.
    */
    class UpdatableUsbAudioDevice : public EmulatedUsbAudioDevice
    {
    public:
        /** As EmulatedUsbAudioDevice::plug, with the bcdDevice the written firmware reports. */
        static std::shared_ptr<UpdatableUsbAudioDevice> plug (EmulatedUsbBus& bus, SimulatedDeviceMachine& machine,
                                                              const std::string& sysName, std::uint8_t devnum,
                                                              std::uint16_t releaseAfterUpdate, Settings settings = {})
        {
            if (settings.instanceId.empty())
                settings.instanceId = "USB\\EMULATED\\" + sysName;

            const auto handle = machine.plug (settings.description, settings.instanceId);

            if (handle == 0)
                return nullptr;

            auto device = std::make_shared<UpdatableUsbAudioDevice> (bus, machine, sysName, handle, std::move (settings),
                                                                     releaseAfterUpdate);
            bus.plug (sysName, devnum, device);
            return device;
        }

        UpdatableUsbAudioDevice (EmulatedUsbBus& b, SimulatedDeviceMachine& m, std::string name, TUsbAudioHandle h,
                                 Settings s, std::uint16_t releaseAfterUpdate)
            : EmulatedUsbAudioDevice (b, m, std::move (name), h, std::move (s)), newRelease (releaseAfterUpdate)
        {
        }

        /** Back in its application with firmware written to it. */
        bool isUpdated() const    { return ! gone && ! isInDfuMode() && ! getDfuBlocks().empty(); }

        /** From the download of this data block on, every request fails with ENODEV: the unit is gone. */
        void leaveAtBlock (std::uint16_t blockNumber)    { leavingBlock = blockNumber; }

        bool isGone() const noexcept    { return gone; }

        std::string getDescriptors() const override
        {
            auto bytes = usbaudiosim::parseHexBytes (EmulatedUsbAudioDevice::getDescriptors());
            patchRelease (bytes.data(), bytes.size());
            return usbaudiosim::formatHexBytes (bytes);
        }

        int answer (const ControlTransfer& setup, std::uint8_t* reply) override
        {
            constexpr std::uint8_t getDescriptor = 6, deviceType = 1, dnload = 1;

            if (! gone && setup.requestType == 0x21 && setup.request == dnload && setup.length > 0
                && static_cast<int> (setup.value) == leavingBlock.load() && isInDfuMode())
                gone = true;

            if (gone)
                return -ENODEV;

            const auto result = EmulatedUsbAudioDevice::answer (setup, reply);

            if (result > 0 && setup.requestType == 0x80 && setup.request == getDescriptor && (setup.value >> 8) == deviceType)
                patchRelease (reply, static_cast<std::size_t> (result));

            return result;
        }

        int reset() override
        {
            return gone ? -ENODEV : EmulatedUsbAudioDevice::reset();
        }

    private:
        static constexpr std::size_t releaseOffset = 12; // bcdDevice in the device descriptor

        void patchRelease (std::uint8_t* deviceDescriptor, std::size_t size) const
        {
            if (size >= releaseOffset + 2 && isUpdated())
                tavra::littleEndian::put (deviceDescriptor + releaseOffset, newRelease);
        }

        const std::uint16_t newRelease;
        std::atomic<int> leavingBlock { -1 };
        std::atomic<bool> gone { false };
    };
}
