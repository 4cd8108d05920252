#pragma once

#include "device_server/usb/driver/UsbAudioDriver.h"
#include "platform/usbaudio_sim/UsbAudioSimControl.h"

#include <memory>
#include <string>

namespace tavra::test
{
    /** The simulated driver's machine in this process (a fresh one: no other test sees its devices), with a
        driver session on it. The devices that the emulated bus serves over usbfs (EmulatedUsbAudioDevice)
        live here: one device model answers both ways in, and the simulator's commands (front-panel changes,
        failures, request logs) reach every one of them.
    */
    class SimulatedDeviceMachine
    {
    public:
        SimulatedDeviceMachine();

        /** Unplugs everything it plugged. */
        ~SimulatedDeviceMachine();

        bool isUsable() const;

        /** Plugs a description under an instance id and opens it: the machine's handle of it, or 0. */
        TUsbAudioHandle plug (const std::string& description, const std::string& instanceId);

        void unplug (const std::string& instanceId);

        usbaudiosim::Reply execute (const std::string& command) const;

        const UacLib::UsbAudioDriver& getDriver() const noexcept { return *driver; }

        static std::string getLibraryPath();

    private:
        usbaudiosim::Control control;
        std::unique_ptr<UacLib::UsbAudioDriver> driver;
        std::vector<std::string> plugged;
    };
}
