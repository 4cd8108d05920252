#include "control_app/shell/StreamDeckPlugin.h"

#include "platform/LocalFileReader.h"
#include "platform/PlatformFolders.h"
#include "platform/ProcessStarter.h"
#include "shared/model/json/BoundedJsonReader.h"
#include "shared/model/values/VersionComparison.h"

namespace
{
    /** Developer notes, not the log: what a user could not act on anyway. */
    void debugOutput (const juce::String& text)
    {
        juce::Logger::outputDebugString (text);
    }

    juce::File getPluginFolder (const juce::String& pluginFolderName)
    {
        return tavra::platform::getUserApplicationDataFolder().getChildFile (StreamDeckPluginNames::pluginsFolder)
                                                              .getChildFile (pluginFolderName);
    }

    /** The desktop's opener of documents with the program registered for them. */
    juce::File getDocumentOpener()
    {
        const auto name = "xdg-open";

        for (const auto& folder : juce::StringArray::fromTokens (juce::SystemStats::getEnvironmentVariable ("PATH", {}), ":", {}))
        {
            if (! juce::File::isAbsolutePath (folder))
                continue; // a relative entry would run whatever the current folder holds

            const auto candidate = juce::File (folder).getChildFile (name);

            if (candidate.existsAsFile())
                return candidate;
        }

        return juce::File ("/usr/bin").getChildFile (name);
    }
}

bool isStreamDeckInstalled()
{
    return tavra::platform::getProgramFilesFolder().getChildFile (StreamDeckPluginNames::application).existsAsFile();
}

bool isStreamDeckPluginInstalled (const juce::String& pluginFolderName)
{
    return getPluginFolder (pluginFolderName).exists();
}

juce::String readStreamDeckPluginVersion (const juce::String& pluginFolderName)
{
    const auto manifest = getPluginFolder (pluginFolderName).getChildFile (StreamDeckPluginNames::manifest);

    if (! manifest.exists())
        return {};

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

    return version.toString();
}

bool isStreamDeckPluginVersionCompatible (const juce::String& installedVersion)
{
    if (installedVersion.isNotEmpty() && shared::isVersionAtLeast (installedVersion, StreamDeckPluginNames::requiredVersion))
        return true;

    debugOutput ("Installed version: " + installedVersion + " is not compatible with required version: "
                 + StreamDeckPluginNames::requiredVersion);
    return false;
}

bool launchStreamDeckPluginInstaller (const juce::String& packageName, const juce::File& programFolder)
{
    const auto package = programFolder.getParentDirectory().getChildFile (StreamDeckPluginNames::packageFolder)
                                                           .getChildFile (packageName);

    if (! package.exists())
    {
        debugOutput ("Stream Deck Plugin installer missing...");
        return false;
    }

    return tavra::platform::ProcessStarter::get().startProcess (getDocumentOpener(), { package.getFullPathName() });
}
