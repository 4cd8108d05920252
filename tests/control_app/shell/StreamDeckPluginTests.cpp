#include "control_app/shell/StreamDeckPlugin.h"
#include "platform/ProcessStarter.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/support/models/ProfileTestSupport.h"

#include <gtest/gtest.h>

namespace
{
    struct RecordingStarter : tavra::platform::ProcessStarter
    {
        bool startProcess (const juce::File& program, const juce::StringArray& arguments) override
        {
            starts.add (program.getFileName() + " " + arguments.joinIntoString ("|"));
            return true;
        }

        juce::StringArray starts;
    };

    /** A machine of its own: program files, the user's application data and the program's folder. */
    struct StreamDeckPluginTest : ::testing::Test
    {
        StreamDeckPluginTest()  { tavra::platform::ProcessStarter::set (&starter); }
        ~StreamDeckPluginTest() override { tavra::platform::ProcessStarter::set (nullptr); }

        juce::File pluginFolder() const
        {
            return configHome.getChildFile ("Elgato/StreamDeck/Plugins/com.maronel.tavra.sdPlugin");
        }

        void writeManifest (const juce::String& text) const
        {
            ASSERT_TRUE (pluginFolder().createDirectory());
            ASSERT_TRUE (pluginFolder().getChildFile ("manifest.json").replaceWithText (text));
        }

        tavra::test::TemporaryFolder folder;
        const juce::File programFiles = folder.getChildFile ("programs"), configHome = folder.getChildFile ("config");
        tavra::test::ScopedEnvironmentVariable programFilesVariable { "TAVRA_PROGRAM_FILES_DIR", programFiles.getFullPathName() };
        tavra::test::ScopedEnvironmentVariable configHomeVariable { "XDG_CONFIG_HOME", configHome.getFullPathName() };
        RecordingStarter starter;
    };
}

TEST_F (StreamDeckPluginTest, ApplicationCountsAsInstalledOnlyAsAProgramFileBelowProgramFiles)
{
    const auto application = programFiles.getChildFile ("Elgato/StreamDeck/StreamDeck");
    EXPECT_FALSE (isStreamDeckInstalled());

    ASSERT_TRUE (application.createDirectory());
    EXPECT_FALSE (isStreamDeckInstalled());

    ASSERT_TRUE (application.deleteRecursively() && application.replaceWithText ("#!/bin/sh\n"));
    EXPECT_TRUE (isStreamDeckInstalled());
}

TEST_F (StreamDeckPluginTest, PluginCountsAsInstalledWhenItsFolderOrAFileOfItsNameExists)
{
    EXPECT_FALSE (isStreamDeckPluginInstalled (StreamDeckPluginNames::pluginFolder));

    ASSERT_TRUE (pluginFolder().createDirectory());
    EXPECT_TRUE (isStreamDeckPluginInstalled (StreamDeckPluginNames::pluginFolder));
    EXPECT_FALSE (isStreamDeckPluginInstalled ("com.other.sdPlugin"));

    ASSERT_TRUE (pluginFolder().deleteRecursively() && pluginFolder().replaceWithText ("x"));
    EXPECT_TRUE (isStreamDeckPluginInstalled (StreamDeckPluginNames::pluginFolder));
}

TEST_F (StreamDeckPluginTest, ManifestVersionDecidesWhetherThePluginNeedsAnUpdate)
{
    const juce::String oversized = "{\"Version\": \"1.2.0.0\"" + juce::String::repeatedString (" ", 64 * 1024) + "}";

    struct Case { const char* what; std::optional<juce::String> manifest; juce::String version; bool compatible; bool logged; };
    const Case cases[] = {
        { "older",                  R"({"Version": "1.0.9.9"})",           "1.0.9.9", false, false },
        { "required",               R"({"Version": "1.1.0.0"})",           "1.1.0.0", true,  false },
        { "newer, two parts",       R"({"Version": "1.2", "Name": "x"})",  "1.2",     true,  false },
        { "three parts",            R"({"Version": "1.1.0"})",             "1.1.0",   false, false },
        { "empty",                  R"({"Version": ""})",                  "",        false, false },
        { "no Version",             R"({"Name": "TAVRA"})",                "",        false, false },
        { "no manifest",            std::nullopt,                          "",        false, false },
        { "not JSON",               "{\"Version\": \"1.2\"",               "",        false, true },
        { "not an object",          R"(["1.2.0.0"])",                      "",        false, true },
        { "Version not a text",     R"({"Version": {"major": 2}})",        "",        false, true },
        { "oversized",              oversized,                             "",        false, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        pluginFolder().deleteRecursively();

        if (c.manifest)
            writeManifest (*c.manifest);
        else
            ASSERT_TRUE (pluginFolder().createDirectory());

        tavra::test::LogLines log;
        const auto version = readStreamDeckPluginVersion (StreamDeckPluginNames::pluginFolder);

        EXPECT_EQ (version, c.version);
        EXPECT_EQ (isStreamDeckPluginVersionCompatible (version), c.compatible);
        EXPECT_EQ (log.contains ("Stream Deck plugin manifest refused: " + pluginFolder().getChildFile ("manifest.json").getFullPathName()),
                   c.logged) << log.joined();
    }
}

TEST_F (StreamDeckPluginTest, AManifestThatIsNotARegularFileIsRefusedWithoutWaitingOnIt)
{
    ASSERT_TRUE (pluginFolder().getChildFile ("manifest.json").createDirectory());
    EXPECT_EQ (readStreamDeckPluginVersion (StreamDeckPluginNames::pluginFolder), "");
}

TEST_F (StreamDeckPluginTest, InstallerOpensThePackageFromResourcesBesideTheProgramFolder)
{
    const auto programFolder = folder.getChildFile ("TAVRA/bin");
    const auto package = folder.getChildFile ("TAVRA/resources/com.maronel.tavra.streamDeckPlugin");
    ASSERT_TRUE (programFolder.createDirectory());

    EXPECT_FALSE (launchStreamDeckPluginInstaller (StreamDeckPluginNames::package, programFolder));
    EXPECT_TRUE (starter.starts.isEmpty());

    ASSERT_TRUE (package.create());
    EXPECT_TRUE (launchStreamDeckPluginInstaller (StreamDeckPluginNames::package, programFolder));
    EXPECT_EQ (starter.starts, juce::StringArray ("xdg-open " + package.getFullPathName()));
}
