#pragma once

// Test helpers for code that reaches devices through the simulated USB audio driver.

#include "device_server/usb/driver/UsbAudioDriverBinding.h"
#include "platform/Registry.h"
#include "platform/usbaudio_sim/UsbAudioSimControl.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TemporaryFolder.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>


namespace tavra::test
{
    /** The simulated driver library of this build (build/lib next to build/bin). */
    inline juce::File getSimulatedDriverLibrary()
    {
        return juce::File::getSpecialLocation (juce::File::currentExecutableFile)
            .getParentDirectory().getSiblingFile ("lib").getChildFile ("libtavra_usbaudio_sim.so");
    }

    /** A machine laid out as the driver's installer would: a program folder with a custom.ini, a
        registry file naming the simulated library, and the simulator's control. The process's driver has
        a fresh machine of its own, which no other test sees, with nothing left from an earlier test.
    */
    class SimulatedUsbAudioDriver
    {
    public:
        static constexpr const char* interfaceGuid = "{0A1B5E1D-0000-4000-8000-00000000CAFE}";

        SimulatedUsbAudioDriver()
        {
            programFolder = folder.getChildFile ("program");
            programFilesFolder = folder.getChildFile ("programfiles");
            programFolder.getChildFile ("driver").createDirectory();
            programFilesFolder.createDirectory();
            programFolder.getChildFile ("driver/custom.ini").replaceWithText ("[Driver]\nInterfaceGUID = " + juce::String (interfaceGuid) + "\n");
            writeRegistry (getSimulatedDriverLibrary().getFullPathName());
            tavra::platform::Registry::setFile (registryFile());

            control = usbaudiosim::Control::inProcess (getSimulatedDriverLibrary().getFullPathName().toStdString());
            EXPECT_TRUE (control.isUsable());
        }

        ~SimulatedUsbAudioDriver()
        {
            // The process's driver returns to a machine of its own, as the next test expects. A shared
            // machine is its owner's, which may already have gone with the folder of its socket.
            if (sharedMachine)
                control = usbaudiosim::Control::inProcess (getSimulatedDriverLibrary().getFullPathName().toStdString());

            execute ("unplug all");
            tavra::platform::Registry::setFile ({});
        }

        /** From now on this process's driver reaches the machine served at the socket, which other programs
            share (its owner, usbaudio-simd, is started there when nobody serves it), as the device server
            and the firmware updater share one driver.
        */
        bool useSharedMachine (const std::string& socketPath)
        {
            control = usbaudiosim::Control::inProcess (getSimulatedDriverLibrary().getFullPathName().toStdString(), socketPath);
            sharedMachine = true;
            return control.isUsable();
        }

        juce::File registryFile() const { return folder.getChildFile ("registry.reg"); }

        void writeRegistry (const juce::String& libraryPath, const juce::String& extra = {}) const
        {
            registryFile().replaceWithText ("[HKEY_CLASSES_ROOT\\CLSID\\" + juce::String (interfaceGuid) + "\\InprocServer32]\n"
                                            "@=\"" + libraryPath + "\"\n" + extra);
        }

        UacLib::UsbAudioDriverBinding::Settings settings() const { return { programFolder, programFilesFolder }; }

        usbaudiosim::Reply execute (const std::string& command) const
        {
            auto reply = control.execute (command);
            EXPECT_TRUE (reply.ok) << command << ": " << reply.text;
            return reply;
        }

        std::string plug (const std::string& description = "uac2-basic", const std::string& instanceId = {}) const
        {
            const auto id = control.plug (description, instanceId);
            EXPECT_FALSE (id.empty()) << "could not plug " << description;
            return id;
        }

        /** How often the driver function was called since the last "clear-calls". */
        int callCount (const std::string& functionName) const
        {
            const auto calls = juce::StringArray::fromLines (juce::String (control.execute ("calls").text));

            for (const auto& line : calls)
                if (line.upToFirstOccurrenceOf (" ", false, false) == juce::String (functionName))
                    return line.fromFirstOccurrenceOf (" ", false, false).getIntValue();

            return 0;
        }

        const usbaudiosim::Control& getControl() const noexcept { return control; }

        TemporaryFolder folder;
        juce::File programFolder, programFilesFolder;

    private:
        usbaudiosim::Control control;
        bool sharedMachine = false;
    };
}
