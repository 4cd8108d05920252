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

        /** Every file named "custom.ini" below a folder, in a stable order; symbolic links are
            followed, but a folder met twice (a link loop) is searched once.
        */
        static juce::Array<juce::File> findCustomIniFiles (const juce::File& folder);
    };
}
