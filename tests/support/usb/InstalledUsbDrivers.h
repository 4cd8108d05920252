#pragma once

#include "device_server/usb/driver/UsbAudioDriverBinding.h"
#include "platform/Registry.h"
#include "tests/support/TemporaryFolder.h"

#include <juce_core/juce_core.h>

namespace tavra::test
{
    /** A machine laid out as the install step lays out the build tree: a program folder whose custom.ini
        names the simulated driver's class id, and a registry file that registers both implementations of
        the driver's interface (the simulated one and the one over libusb) and lists them by the names
        TAVRA_USB_DRIVER takes. Reads of the registry go to it while it lives.
    */
    class InstalledUsbDrivers
    {
    public:
        static constexpr const char* simulatedGuid = "{0A1B5E1D-0000-4000-8000-0000000051AD}";
        static constexpr const char* usbGuid = "{0A1B5E1D-0000-4000-8000-00000000B05B}";

        /** Both libraries of this build (build/lib next to build/bin); `listed`: named in the registry's list. */
        explicit InstalledUsbDrivers (bool listed = true)
        {
            programFolder.getChildFile ("usbaudio").createDirectory();
            programFolder.getChildFile ("usbaudio/custom.ini").replaceWithText ("[Driver]\nInterfaceGUID = " + juce::String (simulatedGuid) + "\n");

            auto registry = registration (simulatedGuid, getLibrary ("libtavra_usbaudio_sim.so"))
                          + registration (usbGuid, getLibrary ("libtavra_usbaudio_linux.so"));

            if (listed)
                registry << "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Maronel\\UsbAudioDrivers]\n"
                         << "\"simulated\"=\"" << simulatedGuid << "\"\n"
                         << "\"usb\"=\"" << usbGuid << "\"\n";

            registryFile.replaceWithText (registry);
            tavra::platform::Registry::setFile (registryFile);
        }

        ~InstalledUsbDrivers()      { tavra::platform::Registry::setFile ({}); }

        static juce::File getLibrary (const juce::String& name)
        {
            return juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory()
                       .getSiblingFile ("lib").getChildFile (name);
        }

        UacLib::UsbAudioDriverBinding::Settings settings() const    { return { programFolder, folder.getFolder() }; }

        TemporaryFolder folder;
        const juce::File programFolder = folder.getFolder().getChildFile ("program");
        const juce::File registryFile = folder.getFolder().getChildFile ("registry.reg");

    private:
        static juce::String registration (const char* guid, const juce::File& library)
        {
            return "[HKEY_CLASSES_ROOT\\CLSID\\" + juce::String (guid) + "\\InprocServer32]\n@=\"" + library.getFullPathName() + "\"\n";
        }
    };
}
