#pragma once

#include "control_app/shell/DeviceServerLauncher.h"

#include <juce_core/juce_core.h>

/** The TAVRA plug-in of the Elgato Stream Deck application: where the application and the plug-in are
    installed, which plug-in version this program needs, and opening the plug-in package, which the
    Stream Deck application then installs.

        if (isStreamDeckInstalled() && ! isStreamDeckPluginInstalled (StreamDeckPluginNames::pluginFolder))
            launchStreamDeckPluginInstaller (StreamDeckPluginNames::package);

    The checks only read the file system and may run on any thread.
*/
namespace StreamDeckPluginNames
{
    /** The Stream Deck application, below the program-files folder. */
    inline constexpr const char* application = "Elgato/StreamDeck/StreamDeck";

    /** The folder of the current user's Stream Deck plug-ins, below the application-data folder. */
    inline constexpr const char* pluginsFolder = "Elgato/StreamDeck/Plugins";

    /** The installed plug-in's folder in pluginsFolder. */
    inline constexpr const char* pluginFolder = "com.maronel.tavra.sdPlugin";

    /** The plug-in's description in its folder; its "Version" is the installed version. */
    inline constexpr const char* manifest = "manifest.json";

    /** The package that installs the plug-in, in the "resources" folder beside the program's folder. */
    inline constexpr const char* package = "com.maronel.tavra.streamDeckPlugin";
    inline constexpr const char* packageFolder = "resources";

    /** The oldest plug-in version this program works with. */
    inline constexpr const char* requiredVersion = "1.1.0.0";

    /** A manifest is a few hundred bytes; a bigger file is not one. */
    inline constexpr juce::int64 maximumManifestSize = 64 * 1024;
}

/** True when the Stream Deck application is installed: its program file (not a folder) exists. */
bool isStreamDeckInstalled();

/** True when the current user has a plug-in of this folder name (file or folder). */
bool isStreamDeckPluginInstalled (const juce::String& pluginFolderName);

/** The "Version" of the plug-in's manifest, or empty when there is none. A manifest that is not a
    regular file, is larger than maximumManifestSize or is not a JSON object is refused with a log line.
*/
juce::String readStreamDeckPluginVersion (const juce::String& pluginFolderName);

/** True when the installed version is at least requiredVersion; an empty version is not. */
bool isStreamDeckPluginVersionCompatible (const juce::String& installedVersion);

/** Asks the desktop to open the package (from the "resources" folder beside programFolder) with its
    program, the Stream Deck application. A missing package opens nothing. True when the package was
    handed over; whether it installed is not known here.
*/
bool launchStreamDeckPluginInstaller (const juce::String& packageName,
                                      const juce::File& programFolder = DeviceServerLauncher::getOwnFolder());
