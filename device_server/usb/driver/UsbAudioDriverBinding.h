#pragma once

#include "device_server/usb/driver/UsbAudioDriver.h"

#include <juce_core/juce_core.h>

#include <memory>

namespace UacLib
{
    /** Finds the audio driver's interface library the way the driver installs it, and loads it.

        The driver leaves a "custom.ini" next to the program (or below the maker's program-files
        folder) naming the interface's class id; the class registration in the registry names
        the library.

        Where more than one implementation of the interface is installed (on Linux: the simulated driver
        and the one over libusb), the registry lists them by name under
        HKEY_LOCAL_MACHINE\SOFTWARE\Maronel\UsbAudioDrivers, each naming its class id, and the setting
        TAVRA_USB_DRIVER picks one: "simulated" or "usb"; by default "usb" while one of the maker's Audio
        Class devices is on the bus, else "simulated". An implementation the registry does not list leaves
        custom.ini's class id in place.
    */
    class UsbAudioDriverBinding
    {
    public:
        struct Settings
        {
            /** The folder of the running program, searched first. */
            juce::File programFolder;

            /** The program-files folder used when the registry holds no "ProgramFilesDir". */
            juce::File programFilesFolder;

            /** Where the USB devices on the bus are listed, each with its descriptors (sysfs). */
            juce::File usbDeviceFolder { "/sys/bus/usb/devices" };

            /** The running program's folder and the platform's program-files folder. */
            static Settings forRunningProgram();
        };

        /** Runs the whole binding: an unloaded driver (with the failure logged) when any step fails. */
        static std::unique_ptr<UsbAudioDriver> bind (const Settings& settings);

        /** The first "custom.ini" below the program folder, else below "<program files>/Maronel".
            `lastFolderSearched` receives the last folder considered, for the failure log line.
        */
        static juce::File findCustomIni (const Settings& settings, juce::File& lastFolderSearched);

        /** The text after "InterfaceGUID = " (any letter case) up to and including the next "}";
            the rest of the text when there is no "}"; empty when the key is missing.
        */
        static juce::String parseInterfaceGuid (const juce::String& customIniText);

        /** The library path registered for the class id, or an empty text. */
        static juce::String findLibraryPath (const juce::String& interfaceGuid);

        /** The implementations the setting can name. */
        static constexpr const char* simulatedDriverName = "simulated";
        static constexpr const char* usbDriverName = "usb";

        /** The implementation to bind: TAVRA_USB_DRIVER's, else "usb" while the maker's Audio Class device
            is on the bus, else "simulated". `why` receives what decided. */
        static juce::String chooseDriverName (const Settings& settings, juce::String& why);

        /** Whether a device of the maker's vendor id with an Audio Class 2.0 audio-control interface is
            listed in the folder (sysfs's "descriptors" of each device). */
        static bool isMakerAudioClassDeviceListed (const juce::File& usbDeviceFolder);

        /** The class id to bind: the one the registry lists for the chosen implementation, else custom.ini's. */
        static juce::String chooseInterfaceGuid (const juce::String& customIniText, const Settings& settings);

        /** The class id the registry lists for an implementation's name, or an empty text. */
        static juce::String findRegisteredDriver (const juce::String& name);

        /** Every file named "custom.ini" below a folder, in a stable order; symbolic links are
            followed, but a folder met twice (a link loop) is searched once.
        */
        static juce::Array<juce::File> findCustomIniFiles (const juce::File& folder);
    };
}
