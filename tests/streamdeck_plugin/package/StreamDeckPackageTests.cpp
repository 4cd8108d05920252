#include "streamdeck_plugin/actions/ActionFactory.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/support/control_app/FixtureDeviceTree.h"
#include "tests/support/streamdeck/ManualWidgetTimers.h"
#include "tests/support/streamdeck/RecordingHostConnection.h"

#include "control_app/shell/StreamDeckPlugin.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
    const juce::File package (TAVRA_STREAMDECK_BUILT_PACKAGE_DIR);

    juce::var readManifest()
    {
        return juce::JSON::parse (package.getChildFile ("manifest.json"));
    }

    /** A picture the manifest names: a path in the package without its extension. */
    bool pictureExists (const juce::String& path)
    {
        return path.isNotEmpty() && ! path.contains ("..")
            && (package.getChildFile (path + ".svg").existsAsFile() || package.getChildFile (path + ".png").existsAsFile());
    }

    /** XDG_CONFIG_HOME set for the scope of a test, as the Stream Deck host's user has it. */
    struct ConfigHome
    {
        explicit ConfigHome (const juce::File& folder)
        {
            if (const char* value = std::getenv ("XDG_CONFIG_HOME"))
                before = value;

            ::setenv ("XDG_CONFIG_HOME", folder.getFullPathName().toRawUTF8(), 1);
        }

        ~ConfigHome()
        {
            if (before.has_value())
                ::setenv ("XDG_CONFIG_HOME", before->c_str(), 1);
            else
                ::unsetenv ("XDG_CONFIG_HOME");
        }

        std::optional<std::string> before;
    };
}

TEST (StreamDeckPackage, TheManifestNamesTheLinuxProgramItsPicturesAndAVersionAndEveryPictureIsThere)
{
    const auto manifest = readManifest();
    ASSERT_TRUE (manifest.isObject()) << "manifest.json is not a JSON object";

    EXPECT_EQ (manifest["UUID"].toString(), ActionFactory::actionPrefix);
    EXPECT_TRUE (manifest["Version"].toString().matchesWildcard ("*.*.*.*", false)) << manifest["Version"].toString();

    const auto program = package.getChildFile (manifest["CodePathLin"].toString());
    EXPECT_TRUE (program.existsAsFile() && program.hasFileExtension ({})) << program.getFullPathName();
    EXPECT_TRUE (program.hasReadAccess() && juce::File (TAVRA_STREAMDECK_PROGRAM).getSize() == program.getSize())
        << "the package's program is not the one built";

    for (const auto* name : { "Icon", "CategoryIcon" })
        EXPECT_TRUE (pictureExists (manifest[name].toString())) << name << ": " << manifest[name].toString();

    ASSERT_TRUE (manifest["Actions"].isArray());
    EXPECT_EQ (manifest["Actions"].size(), 12);

    for (const auto& action : *manifest["Actions"].getArray())
    {
        const auto id = action["UUID"].toString();
        EXPECT_TRUE (pictureExists (action["Icon"].toString())) << id;
        ASSERT_TRUE (action["States"].isArray() && action["States"].size() > 0) << id;

        for (const auto& state : *action["States"].getArray())
            EXPECT_TRUE (pictureExists (state["Image"].toString())) << id << ": " << state["Image"].toString();
    }
}

TEST (StreamDeckPackage, EveryActionTheManifestOffersIsOneThePluginMakesForATavra)
{
    auto fixture = tavra::test::loadFixtureDevice();
    tavra::test::RecordingHostConnection host;
    tavra::test::ManualWidgetTimers timers;
    ActionFactory factory (host, fixture.device, fixture.service, ActionEnvironment { timers.factory(), package });

    const auto manifest = readManifest();
    ASSERT_TRUE (manifest["Actions"].isArray());

    for (const auto& action : *manifest["Actions"].getArray())
        EXPECT_NE (factory.createAction (action["UUID"].toString(), "context"), nullptr) << action["UUID"].toString();
}

TEST (StreamDeckPackage, InstalledForAUserTheControlProgramFindsItAndAcceptsItsVersion)
{
    tavra::test::TemporaryFolder configHome;
    const ConfigHome home (configHome.getFolder());

    EXPECT_FALSE (isStreamDeckPluginInstalled (StreamDeckPluginNames::pluginFolder));
    EXPECT_EQ (readStreamDeckPluginVersion (StreamDeckPluginNames::pluginFolder), juce::String());

    // The Stream Deck application installs a plug-in by unpacking its folder into the user's plug-ins.
    const auto plugins = configHome.getChildFile (StreamDeckPluginNames::pluginsFolder);
    juce::ZipFile installer { juce::File (TAVRA_STREAMDECK_INSTALLER) };
    ASSERT_GT (installer.getNumEntries(), 0) << "the installer file is missing or not a zip";
    ASSERT_TRUE (installer.uncompressTo (plugins).wasOk());

    EXPECT_TRUE (isStreamDeckPluginInstalled (StreamDeckPluginNames::pluginFolder));
    const auto version = readStreamDeckPluginVersion (StreamDeckPluginNames::pluginFolder);
    EXPECT_EQ (version, readManifest()["Version"].toString());
    EXPECT_TRUE (isStreamDeckPluginVersionCompatible (version)) << version;
    EXPECT_TRUE (plugins.getChildFile (StreamDeckPluginNames::pluginFolder).getChildFile ("TAVRAControlSD").existsAsFile());
}
