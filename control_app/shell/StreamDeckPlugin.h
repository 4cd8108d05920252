#pragma once

#include "control_app/shell/DeviceServerLauncher.h"

#include <juce_core/juce_core.h>

/** The TAVRA plug-in of a Stream Deck host: where the host and the plug-in are installed, which plug-in
    version this program needs, and installing the plug-in package.

    On Linux the host is OpenDeck, which runs Elgato's plug-ins: it keeps them in its configuration
    folder ($XDG_CONFIG_HOME/opendeck/plugins, or Flatpak's copy of it) and loads them when it starts.
    No Linux program opens a ".streamDeckPlugin" file, so the installer puts the package folder there
    itself and the user restarts OpenDeck.

        const auto result = installStreamDeckPlugin();
        showMessage (result.title, result.message);   // every outcome is told, failures included

    The checks only read the file system and may run on any thread.
*/
namespace StreamDeckPluginNames
{
    /** Elgato's Stream Deck application, below the program-files folder. */
    inline constexpr const char* application = "Elgato/StreamDeck/StreamDeck";

    /** OpenDeck's configuration folder below the application-data folder, and its plug-ins in it. */
    inline constexpr const char* hostFolder = "opendeck";
    inline constexpr const char* pluginsFolder = "opendeck/plugins";

    /** OpenDeck's Flatpak keeps its configuration below the user's home instead. */
    inline constexpr const char* flatpakConfigFolder = ".var/app/me.amankhanna.opendeck/config";

    /** OpenDeck's program, as the process list names it. */
    inline constexpr const char* hostProcess = "opendeck";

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

/** True when a Stream Deck host is on this machine: OpenDeck's configuration folder (native or Flatpak)
    or a running OpenDeck, or Elgato's application as a program file below program files.
*/
bool isStreamDeckInstalled();

/** The folder the host loads plug-ins from: OpenDeck's, the Flatpak's when only that one exists. */
juce::File getStreamDeckPluginsFolder();

/** True when the current user has a plug-in of this folder name (file or folder). */
bool isStreamDeckPluginInstalled (const juce::String& pluginFolderName);

/** The "Version" of the plug-in's manifest, or empty when there is none. A manifest that is not a
    regular file, is larger than maximumManifestSize or is not a JSON object is refused with a log line.
*/
juce::String readStreamDeckPluginVersion (const juce::String& pluginFolderName);

/** True when the installed version is at least requiredVersion; an empty version is not. */
bool isStreamDeckPluginVersionCompatible (const juce::String& installedVersion);

/** What installing the plug-in came to, and what to tell the user about it. */
struct StreamDeckPluginInstall
{
    enum class Outcome { installed, updated, alreadyCurrent, noHost, failed };

    Outcome outcome = Outcome::failed;
    juce::String version;   // the package's
    juce::String title, message;

    bool succeeded() const noexcept   { return outcome == Outcome::installed || outcome == Outcome::updated || outcome == Outcome::alreadyCurrent; }
};

/** Installs the package (the plug-in's folder beside the programs where the system's package put it, else
    the zip in the "resources" folder beside programFolder) into the host's plug-in
    folder: its folder is unpacked beside the old one and takes its place whole, unless the installed
    version is the package's or newer. Without a host, nothing is written and the message says what to
    do. Every outcome comes with its title and message for the user; failures are also logged.
*/
StreamDeckPluginInstall installStreamDeckPlugin (const juce::String& packageName = StreamDeckPluginNames::package,
                                                 const juce::File& programFolder = DeviceServerLauncher::getOwnFolder());

/** installStreamDeckPlugin, for callers that show nothing: true when the plug-in is in place. */
bool launchStreamDeckPluginInstaller (const juce::String& packageName,
                                      const juce::File& programFolder = DeviceServerLauncher::getOwnFolder());
