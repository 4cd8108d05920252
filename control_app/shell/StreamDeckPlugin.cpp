/*
 * Finds a Stream Deck host on this computer, reads the version of the plug-in in its plug-ins
 * folder and installs or updates the plug-in from the program's own package. The version check and
 * the installer read manifests through the same function, so a plug-in without a usable version
 * counts as incompatible for the one and as replaceable for the other. Installing runs in a fixed
 * order: find the host, find a source, stage a copy inside the plug-ins folder, compare versions,
 * then swap folders by moving them. Nothing is kept between calls; the state is what lies on disk.
 */
#include "control_app/shell/StreamDeckPlugin.h"

#include "platform/LocalFileReader.h"
#include "platform/PlatformFolders.h"
#include "platform/ProcessList.h"
#include "shared/model/json/BoundedJsonReader.h"
#include "shared/model/values/VersionComparison.h"

namespace
{
    /** Developer notes, not the log: what a user could not act on anyway. */
    void debugOutput (const juce::String& text)
    {
        juce::Logger::outputDebugString (text);
    }

    // Takes the place of the application-data folder for the Flatpak, so callers append the same
    // hostFolder to either of them.
    juce::File getFlatpakConfigFolder()
    {
        return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (StreamDeckPluginNames::flatpakConfigFolder);
    }

    juce::File getPluginFolder (const juce::String& pluginFolderName)
    {
        return getStreamDeckPluginsFolder().getChildFile (pluginFolderName);
    }

    const char* const noHostMessage =
        "No Stream Deck host was found on this computer. On Linux, Stream Deck plugins run in OpenDeck: "
        "install OpenDeck, start it once, then choose Help > Install Stream Deck Plugin again.";

    // The reason follows a colon in both texts, so callers start it in lower case. The result's
    // version stays empty, even when the package's version was already read.
    StreamDeckPluginInstall failure (const juce::String& reason)
    {
        juce::Logger::writeToLog ("Stream Deck plugin not installed: " + reason);
        StreamDeckPluginInstall result;
        result.outcome = StreamDeckPluginInstall::Outcome::failed;
        result.title = "STREAM DECK PLUGIN NOT INSTALLED";
        result.message = "The TAVRA Stream Deck plugin could not be installed: " + reason;
        return result;
    }
}

/** Whether OpenDeck is on this computer: its folder, its Flatpak's folder or its running program. */
static bool isOpenDeckFound()
{
    // The process list is searched only when neither folder exists. A folder alone is enough:
    // OpenDeck need not be running.
    return tavra::platform::getUserApplicationDataFolder().getChildFile (StreamDeckPluginNames::hostFolder).isDirectory()
        || getFlatpakConfigFolder().getChildFile (StreamDeckPluginNames::hostFolder).isDirectory()
        || ! tavra::platform::findProcessesByName (StreamDeckPluginNames::hostProcess).empty();
}

/** The host the messages name: OpenDeck only where it was found, not where Elgato's program alone was. */
static juce::String hostName()
{
    return isOpenDeckFound() ? "OpenDeck" : "the Stream Deck application";
}

/** The manifest's "Version" of a plug-in folder, or empty; a manifest that is not one is refused with a log line. */
static juce::String versionOfFolder (const juce::File& folder);

bool isStreamDeckInstalled()
{
    return isOpenDeckFound()
        || tavra::platform::getProgramFilesFolder().getChildFile (StreamDeckPluginNames::application).existsAsFile();
}

juce::File getStreamDeckPluginsFolder()
{
    const auto native = tavra::platform::getUserApplicationDataFolder().getChildFile (StreamDeckPluginNames::hostFolder);
    const auto flatpak = getFlatpakConfigFolder().getChildFile (StreamDeckPluginNames::hostFolder);
    // The Flatpak's folder is taken only when it is the only one there. With both or neither
    // present the native path is returned, so the result may name a folder that does not exist
    // yet.
    const auto host = ! native.isDirectory() && flatpak.isDirectory() ? flatpak : native;
    return host.getChildFile ("plugins");
}

bool isStreamDeckPluginInstalled (const juce::String& pluginFolderName)
{
    return getPluginFolder (pluginFolderName).exists();
}

juce::String readStreamDeckPluginVersion (const juce::String& pluginFolderName)
{
    return versionOfFolder (getPluginFolder (pluginFolderName));
}

static juce::String versionOfFolder (const juce::File& folder)
{
    const auto manifest = folder.getChildFile (StreamDeckPluginNames::manifest);

    // A missing manifest is an ordinary case and gives an empty version without a log line. A
    // folder of that name gets past this test and is left to the reader below.
    if (! manifest.exists())
        return {};

    // Callers get the same empty text as for a missing manifest; only the log tells the two apart.
    const auto refuse = [&manifest] (const juce::String& reason)
    {
        juce::Logger::writeToLog ("Stream Deck plugin manifest refused: " + manifest.getFullPathName() + ": " + reason);
        return juce::String();
    };

    juce::MemoryBlock data;
    const auto readError = tavra::platform::readLocalRegularFile (manifest, StreamDeckPluginNames::maximumManifestSize, data);

    if (readError.isNotEmpty())
        return refuse (readError);

    juce::String parseError;
    const auto json = shared::parseBoundedJson (data.toString(), parseError);

    if (parseError.isNotEmpty())
        return refuse (parseError);

    if (json.getDynamicObject() == nullptr)
        return refuse ("not a JSON object");

    const auto version = json.getProperty ("Version", {});

    if (version.isObject()) // arrays too
        return refuse ("\"Version\" is not a text");

    // A number is accepted and turned into text, so 2 becomes "2". A manifest without "Version"
    // gives an empty text here, unlogged.
    return version.toString();
}

bool isStreamDeckPluginVersionCompatible (const juce::String& installedVersion)
{
    // Emptiness is tested first, so an absent or refused manifest never reaches the comparison.
    if (installedVersion.isNotEmpty() && shared::isVersionAtLeast (installedVersion, StreamDeckPluginNames::requiredVersion))
        return true;

    debugOutput ("Installed version: " + installedVersion + " is not compatible with required version: "
                 + StreamDeckPluginNames::requiredVersion);
    return false;
}

StreamDeckPluginInstall installStreamDeckPlugin (const juce::String& packageName, const juce::File& programFolder)
{
    // The package lies beside the program's folder, not in it: for "/opt/app/bin" this is
    // "/opt/app/resources/" followed by packageName.
    const auto package = programFolder.getParentDirectory().getChildFile (StreamDeckPluginNames::packageFolder)
                                                           .getChildFile (packageName);

    if (! isStreamDeckInstalled())
    {
        juce::Logger::writeToLog ("Stream Deck plugin not installed: no Stream Deck host found");
        StreamDeckPluginInstall result;
        result.outcome = StreamDeckPluginInstall::Outcome::noHost;
        result.title = "NO STREAM DECK HOST FOUND";
        result.message = noHostMessage;
        return result;
    }

    // Named before anything is written: the plug-in folder made below would count as OpenDeck's.
    const auto host = hostName();

    // Installed as a package, the plug-in's folder lies beside the programs; in a build, its zip in "resources".
    const auto installedPackageFolder = programFolder.getChildFile (StreamDeckPluginNames::pluginFolder);
    const auto fromFolder = installedPackageFolder.getChildFile ("manifest.json").existsAsFile();
    juce::ZipFile zip (package);

    // The zip matters only when there is no package folder beside the programs. A file that cannot
    // be read as a zip has no entries, so it is refused here before any folder is made.
    if (! fromFolder && (! package.existsAsFile() || zip.getNumEntries() == 0))
        return failure ("its package is missing or damaged (" + package.getFullPathName() + ").");

    const auto plugins = getStreamDeckPluginsFolder();
    const auto installed = plugins.getChildFile (StreamDeckPluginNames::pluginFolder);

    if (const auto made = plugins.createDirectory(); made.failed())
        return failure ("the plugin folder " + plugins.getFullPathName() + " cannot be made: " + made.getErrorMessage());

    // Unpacked beside its place first: a failure half-way leaves the installed plug-in as it was.
    const auto staging = plugins.getNonexistentChildFile (".tavra-install", {}, false);
    // Every return after this point has to call this, or the staging folder stays behind among the
    // host's plug-ins.
    const auto cleanUp = [&staging] { staging.deleteRecursively(); };

    if (fromFolder)
    {
        // Copied under the plug-in's folder name, so that both sources leave the same layout in
        // staging; a zip must hold that folder at its top level.
        if (! installedPackageFolder.copyDirectoryTo (staging.getChildFile (StreamDeckPluginNames::pluginFolder)))
        {
            cleanUp();
            return failure ("it could not be copied into " + plugins.getFullPathName() + ".");
        }
    }
    else if (const auto unpacked = zip.uncompressTo (staging); unpacked.failed())
    {
        cleanUp();
        return failure ("it could not be unpacked into " + plugins.getFullPathName() + ": " + unpacked.getErrorMessage());
    }

    const auto unpackedFolder = staging.getChildFile (StreamDeckPluginNames::pluginFolder);
    const auto version = versionOfFolder (unpackedFolder);

    // Also reached when the manifest was refused or names no version, since all of these come back
    // empty.
    if (version.isEmpty())
    {
        cleanUp();
        return failure ("its package holds no plugin manifest.");
    }

    StreamDeckPluginInstall result;
    result.version = version;
    const auto before = versionOfFolder (installed);

    if (before.isNotEmpty() && shared::isVersionAtLeast (before, version))
    {
        cleanUp();
        result.outcome = StreamDeckPluginInstall::Outcome::alreadyCurrent;
        result.title = "STREAM DECK PLUGIN INSTALLED";
        result.message = "The TAVRA Stream Deck plugin " + before + " is already installed in " + host + ".";
        return result;
    }

    // The zip keeps no file modes: the program is made runnable again (OpenDeck does so too).
    const auto program = unpackedFolder.getChildFile ("TAVRAControlSD");

    // Done while still staged, so the folder is complete when it takes its place.
    if (program.existsAsFile())
        program.setExecutePermission (true);

    const auto old = plugins.getNonexistentChildFile (".tavra-previous", {}, false);
    // Remembered before the swap, because afterwards the folder exists in either case and could
    // not tell an update from a first installation.
    const auto hadOne = installed.exists();

    // The old folder is moved aside first, and if that fails the new one is not moved at all.
    // Without the hadOne test a first installation would fail, as there is nothing to move aside.
    if ((hadOne && ! installed.moveFileTo (old)) || ! unpackedFolder.moveFileTo (installed))
    {
        // Puts the old plug-in back when it was moved aside but the new one did not arrive. If
        // moving it aside was what failed, it still stands in its place and is left alone.
        if (hadOne && ! installed.exists())
            old.moveFileTo (installed);

        cleanUp();
        return failure ("it could not be placed in " + installed.getFullPathName() + ".");
    }

    // The previous plug-in is deleted only once the new one is in place; after a first
    // installation this path names nothing.
    old.deleteRecursively();
    cleanUp();
    juce::Logger::writeToLog ("Stream Deck plugin " + version + " installed in " + installed.getFullPathName());

    result.outcome = hadOne ? StreamDeckPluginInstall::Outcome::updated : StreamDeckPluginInstall::Outcome::installed;
    result.title = hadOne ? "STREAM DECK PLUGIN UPDATED" : "STREAM DECK PLUGIN INSTALLED";
    result.message = "The TAVRA Stream Deck plugin " + version + " is " + (hadOne ? "updated" : "installed")
                   + " in " + host + ". Restart " + host + " to load it.";
    return result;
}

bool launchStreamDeckPluginInstaller (const juce::String& packageName, const juce::File& programFolder)
{
    const auto result = installStreamDeckPlugin (packageName, programFolder);

    // An already current plug-in counts as success, so only a missing host or a failure gets here.
    if (! result.succeeded())
        debugOutput (result.message);

    return result.succeeded();
}
