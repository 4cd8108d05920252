#pragma once

#include "tests/support/usb/EmulatedDfuFunction.h"
#include "tests/support/usb/EmulatedUsbBus.h"
#include "tests/support/usb/SimulatedDeviceMachine.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace tavra::test
{
    /** An Audio Class device of the simulated driver (a TAVRA, a Lumo: any description of
        platform/usbaudio_sim/devices) on the emulated USB bus, for code that reaches it through libusb.

        Its descriptors are the simulated device's: the device descriptor made from its property record and
        strings, its configuration descriptor as the description has it. Class requests to its audio-control
        interface are answered by the simulated device itself, so a front-panel change, an injected failure
        or a request log made through the machine's commands holds for usbfs too; a failure the simulator
        answers with a time-out is never answered (the host's time-out ends it). A configuration with a DFU
        interface gets a DFU function (EmulatedDfuFunction): detached, the device re-enumerates by itself in
        DFU mode with a product id of its own (its application's id with bit 12 set) and the same strings,
        and back again when sent to its application.

        The kernel's USB audio driver can hold its audio interfaces as it holds every Audio Class device's
        (sound/usb/card.c): a probe at the audio-control interface makes a card and claims every streaming
        interface that is free, skipping one already claimed; releasing any interface of the card ends it,
        while the others stay bound to the ended card until they are released too. It probes again when the
        control interface is connected, and at every re-enumeration into the application; a streaming
        interface connected alone binds nothing.

        Unplug every device before its bus and machine go.
    */
    class EmulatedUsbAudioDevice : public EmulatedUsbDevice
    {
    public:
        struct Settings
        {
            std::string description = "tavra";
            std::string instanceId;             // the simulated device's; default: derived from the port
            std::string serialNumber;           // the USB serial number; empty: the description's
            bool audioDriverBound = false;      // the kernel's USB audio driver holds the audio interfaces
            int streamingInterfaces = 0;        // audio streaming interfaces added to the description's (a real
                                                // TAVRA's playback and recording)
            std::uint16_t vendorId = 0;         // another vendor's id in its device descriptor; 0: the description's
            int reenumerationDelayMs = 20;      // from a switch of modes until it is on the bus again
        };

        static constexpr const char* kernelAudioDriver = "snd-usb-audio";

        /** Plugs a device of the description into the machine and puts it on the bus at a port (as
            EmulatedUsbBus::plug names them). Null when the machine refuses it.
        */
        static std::shared_ptr<EmulatedUsbAudioDevice> plug (EmulatedUsbBus& bus, SimulatedDeviceMachine& machine,
                                                             const std::string& sysName, std::uint8_t devnum,
                                                             Settings settings);

        EmulatedUsbAudioDevice (EmulatedUsbBus& bus, SimulatedDeviceMachine& machine, std::string sysName,
                                TUsbAudioHandle handle, Settings settings);

        /** Takes it off the bus and out of the machine. */
        void unplug();

        const std::string& getInstanceId() const noexcept   { return settings.instanceId; }
        const std::string& getSysName() const noexcept      { return sysName; }

        /** Runs a command of the simulator on this device: "<command> <instance id> <rest>". */
        usbaudiosim::Reply command (const std::string& name, const std::string& rest = {}) const;

        /** Whether the kernel's audio driver holds every audio interface in one live card: a card that
            plays, records and has its mixer. */
        bool isAudioDriverBound() const;

        /** How often the kernel's audio driver was disconnected from the audio-control interface. */
        int getAudioDriverDisconnects() const;

        /** The audio-control interface, then the streaming interfaces. */
        std::vector<unsigned int> getAudioInterfaces() const;

        /** Class requests to the audio-control interface end at usbfs with a negative errno (-EOVERFLOW: the
            device sent more than asked for) until this is called with 0. */
        void failAudioControlRequests (int error);
        bool isInDfuMode() const;
        std::vector<EmulatedDfuFunction::Block> getDfuBlocks() const;

        /** The next `count` descriptor requests fail with a bus error, as a device just plugged may answer. */
        void failDescriptorRequests (int count);

        /** After this data block the DFU function reports the status in dfuERROR. */
        void failDfuAfterBlock (std::uint16_t blockNumber, std::uint8_t status);

        std::string getDescriptors() const override;
        int answer (const ControlTransfer& setup, std::uint8_t* reply) override;
        int reset() override;
        std::string getKernelDriver (unsigned int interfaceNumber) const override;
        int disconnectKernelDriver (unsigned int interfaceNumber) override;
        int connectKernelDriver (unsigned int interfaceNumber, const std::set<unsigned int>& claimedThroughUsbfs) override;

    private:
        std::vector<std::uint8_t> getDeviceDescriptor() const;
        std::vector<std::uint8_t> getConfiguration() const;
        int answerStandard (const ControlTransfer& setup, std::uint8_t* reply) const;
        int answerAudioControl (const ControlTransfer& setup, std::uint8_t* reply);
        int answerDfu (const ControlTransfer& setup, std::uint8_t* reply);
        void followModeSwitch();
        std::uint8_t stringIndexOf (const std::u16string& text);
        void addStreamingInterfaces (int count);
        void probeAudioDriver (const std::set<unsigned int>& claimedThroughUsbfs);
        void reprobeAfterReenumeration();

        EmulatedUsbBus& bus;
        SimulatedDeviceMachine& machine;
        const std::string sysName;
        const TUsbAudioHandle handle;
        Settings settings;

        mutable std::mutex lock;
        TUsbAudioDeviceProperties properties {};
        std::vector<std::uint8_t> configuration;
        std::map<std::uint8_t, std::u16string> strings;
        std::uint8_t manufacturerIndex = 0, productIndex = 0, serialIndex = 0, bootLoaderNameIndex = 0;
        std::optional<std::uint8_t> audioControlInterface, dfuInterface;
        std::vector<std::uint8_t> streamingInterfaces;
        std::uint16_t dfuProductId = 0;
        std::unique_ptr<EmulatedDfuFunction> dfu;
        std::map<unsigned int, int> audioDriverCards; // the interfaces the audio driver holds, and the card of each
        int liveCard = 0, lastCard = 0;               // 0: none
        int audioDriverDisconnects = 0;
        int audioControlFailure = 0;
        int descriptorFailures = 0;
        bool unplugged = false;
    };
}
