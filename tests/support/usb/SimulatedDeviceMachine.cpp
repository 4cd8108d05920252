/*
 * Joins a control channel to the simulator with a driver session on the same library, so that a
 * device plugged through the one can be opened through the other. The instance id links the two
 * sides, and the list of plugged ids decides what gets unplugged at the end.
 */
#include "tests/support/usb/SimulatedDeviceMachine.h"

#include <algorithm>

namespace tavra::test
{
    std::string SimulatedDeviceMachine::getLibraryPath()
    {
        return juce::File::getSpecialLocation (juce::File::currentExecutableFile)
            .getParentDirectory().getSiblingFile ("lib").getChildFile ("libtavra_usbaudio_sim.so").getFullPathName().toStdString();
    }

    SimulatedDeviceMachine::SimulatedDeviceMachine()
        : control (usbaudiosim::Control::inProcess (getLibraryPath())),
          driver (UacLib::UsbAudioDriver::load (juce::File (getLibraryPath())))
    {
    }

    SimulatedDeviceMachine::~SimulatedDeviceMachine()
    {
        // Goes to the control directly, since unplug() would erase from the list this loop walks.
        for (const auto& id : plugged)
            control.unplug (id);
    }

    bool SimulatedDeviceMachine::isUsable() const
    {
        return control.isUsable() && driver->isLoaded();
    }

    TUsbAudioHandle SimulatedDeviceMachine::plug (const std::string& description, const std::string& instanceId)
    {
        if (control.plug (description, instanceId).empty() || driver->enumerateDevices() != TSTATUS_SUCCESS)
            return 0;

        plugged.push_back (instanceId);

        // The session opens devices by index, so each is opened in turn to compare its id. The
        // match stays open for the caller; the others are closed again.
        for (uint32_t index = 0; index < driver->getDeviceCount(); ++index)
        {
            TUsbAudioHandle handle = 0;
            juce::String id;

            if (driver->openDeviceByIndex (index, handle) != TSTATUS_SUCCESS)
                continue;

            if (driver->getDeviceInstanceIdString (handle, id) == TSTATUS_SUCCESS && id == juce::String (instanceId))
                return handle;

            driver->closeDevice (handle);
        }

        return 0;
    }

    void SimulatedDeviceMachine::unplug (const std::string& instanceId)
    {
        // Ids this object did not plug, or has already unplugged, are ignored.
        if (std::find (plugged.begin(), plugged.end(), instanceId) == plugged.end())
            return;

        control.unplug (instanceId);
        std::erase (plugged, instanceId);
    }

    usbaudiosim::Reply SimulatedDeviceMachine::execute (const std::string& command) const
    {
        return control.execute (command);
    }
}
