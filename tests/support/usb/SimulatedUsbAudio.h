#pragma once

#include "device_server/usb/driver/UsbAudioDriver.h"
#include "device_server/usb/uac/UsbDeviceImplBase.h"
#include "device_server/usb/uac/UsbDevices.h"
#include "platform/usbaudio_sim/UsbAudioSimControl.h"
#include "tests/support/MessageLoop.h"

#include <juce_core/juce_core.h>

namespace tavra::test
{
    /** The simulated USB audio driver loaded into the test process with a machine of its own (no other
        test process sees its devices), a device list and the simulator's control commands. Each test plugs
        devices under instance ids of its own.
    */
    class SimulatedUsbAudio
    {
    public:
        SimulatedUsbAudio()
            : library (findLibrary()),
              control (usbaudiosim::Control::inProcess (library.getFullPathName().toStdString())),
              devices (std::make_unique<UacLib::UsbDevices> (UacLib::UsbAudioDriver::load (library)))
        {
        }

        ~SimulatedUsbAudio()
        {
            for (auto& id : plugged)
                control.unplug (id);

            pumpMessagesUntil ([this] { return devices->getDevices().empty(); });
            devices.reset();
        }

        bool isUsable() const { return control.isUsable() && devices->getDriver().isLoaded(); }

        /** Plugs a device description and waits until the device list reports it; opens it. */
        UacLib::UsbDeviceHandle* plug (const std::string& description, const std::string& instanceId)
        {
            if (control.plug (description, instanceId).empty())
                return nullptr;

            plugged.push_back (instanceId);
            UacLib::UsbDeviceHandle* found = nullptr;

            pumpMessagesUntil ([&]
            {
                for (auto* handle : devices->getDevices())
                    if (handle->getDevice().getUid() == juce::String (instanceId))
                        found = handle;

                return found != nullptr;
            });

            if (found != nullptr)
                found->getDevice().open();

            return found;
        }

        usbaudiosim::Reply execute (const juce::String& command) const { return control.execute (command.toStdString()); }

        /** The device's request log, a line a request, oldest first. */
        juce::StringArray requestLines (const std::string& instanceId) const
        {
            auto lines = juce::StringArray::fromLines (juce::String (control.execute ("log " + instanceId).text));
            lines.removeEmptyStrings();
            return lines;
        }

        /** The last request the device received, as the simulator logs it (without the status). */
        juce::String lastRequest (const std::string& instanceId) const
        {
            const auto lines = requestLines (instanceId);
            return lines.isEmpty() ? juce::String() : lines[lines.size() - 1].upToLastOccurrenceOf (" status=", false, false);
        }

        /** How many logged requests start so (polling reads come and go in between). */
        int countRequests (const std::string& instanceId, const juce::String& start) const
        {
            int n = 0;

            for (const auto& line : requestLines (instanceId))
                n += line.startsWith (start) ? 1 : 0;

            return n;
        }

        const UacLib::UsbAudioDriver& getDriver() const { return devices->getDriver(); }

        /** The device list the simulated driver's devices are reported to. */
        UacLib::UsbDevices& getDeviceList() const { return *devices; }

        static juce::File findLibrary()
        {
            return juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                       .getParentDirectory().getSiblingFile ("lib").getChildFile ("libtavra_usbaudio_sim.so");
        }

    private:
        juce::File library;
        usbaudiosim::Control control;
        std::unique_ptr<UacLib::UsbDevices> devices;
        std::vector<std::string> plugged;
    };
}
