#include "control_app/shell/StreamDeckPlugin.h"
#include "platform/ProcessStarter.h"
#include "tests/support/LogCapture.h"
#include "tests/support/RunningProgram.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/support/streamdeck/PluginPackageZip.h"
#include "tests/support/models/ProfileTestSupport.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace
{
    // Takes the place of the real process starter: it reports success without starting anything,
    // so a test can check what would have been launched.
    struct RecordingStarter : tavra::platform::ProcessStarter
    {
        bool startProcess (const juce::File& program, const juce::StringArray& arguments) override
        {
            // Keeps only the file name of the program, then the arguments joined by a bar:
            // /usr/bin/tool with "a" and "b" is recorded as "tool a|b".
            starts.add (program.getFileName() + " " + arguments.joinIntoString ("|"));
            return true;
        }

        juce::StringArray starts;
    };

    /** A machine of its own: program files, the user's application data and the program's folder. */
    struct StreamDeckPluginTest : ::testing::Test
    {
        // The starter is set in the constructor's body, which runs after all members are built, so
        // the address handed over is that of a finished object.
        StreamDeckPluginTest()  { tavra::platform::ProcessStarter::set (&starter); }
        // The body runs before the members are destroyed, so the pointer to the starter is
        // withdrawn while the starter still exists.
        ~StreamDeckPluginTest() override { tavra::platform::ProcessStarter::set (nullptr); }

        // A running OpenDeck is looked for among all the user's processes: a test that runs a stand-in
        // for one must not run beside another of these, in another process, that expects none.
        juce::InterProcessLock hostProcesses { "tavra-test-opendeck-process" };
        // Declared ahead of the folders and variables, so the lock is taken before they are set up
        // and released after they are gone. A program started in a test's body has gone out of
        // scope by then too.
        juce::InterProcessLock::ScopedLockType holdingHostProcesses { hostProcesses };

        // Only works out the path below the redirected configuration folder; nothing is created,
        // so tests can also use it to check that nothing was written.
        juce::File pluginFolder() const
        {
            return configHome.getChildFile ("opendeck/plugins/com.maronel.tavra.sdPlugin");
        }

        /** The plug-in's package as the build leaves it in "resources" beside the program's folder. */
        juce::File writePackage (const juce::String& version) const
        {
            // "resources" is a sibling of "bin", the program folder that the tests pass to the
            // installer, so the package must be found by going up one level.
            const auto package = folder.getChildFile ("TAVRA/resources/com.maronel.tavra.streamDeckPlugin");
            package.getParentDirectory().createDirectory();
            programFolder.createDirectory();

            programFolder.createDirectory();
            tavra::test::writePluginPackageZip (package, version);
            return package;
        }

        // Returns nothing because a fatal assertion needs a void function. A failure here leaves
        // only this helper, and the calling test carries on.
        void writeManifest (const juce::String& text) const
        {
            ASSERT_TRUE (pluginFolder().createDirectory());
            ASSERT_TRUE (pluginFolder().getChildFile ("manifest.json").replaceWithText (text));
        }

        // Must stay above the paths below: members are initialised in the order of their
        // declaration, and those paths are derived from this folder.
        tavra::test::TemporaryFolder folder;
        // These are paths only. Neither folder is created here, which is why a test begins with no
        // host on disk.
        const juce::File programFiles = folder.getChildFile ("programs"), configHome = folder.getChildFile ("config");
        tavra::test::ScopedEnvironmentVariable programFilesVariable { "TAVRA_PROGRAM_FILES_DIR", programFiles.getFullPathName() };
        tavra::test::ScopedEnvironmentVariable configHomeVariable { "XDG_CONFIG_HOME", configHome.getFullPathName() };
        RecordingStarter starter;
        const juce::File programFolder = folder.getChildFile ("TAVRA/bin");
    };
}

// Sets up one kind of host at a time and removes it before the next, so that each positive answer
// can come from that kind alone.
TEST_F (StreamDeckPluginTest, AHostIsFoundByOpenDecksFolderItsFlatpaksFolderItsRunningProgramOrElgatosProgram)
{
    EXPECT_FALSE (isStreamDeckInstalled());

    // Elgato's application counts only as a program file.
    const auto application = programFiles.getChildFile ("Elgato/StreamDeck/StreamDeck");
    // Puts a directory at the very path where the program is expected, to show that existence
    // alone is not enough. It has to go before a regular file can take the same path.
    ASSERT_TRUE (application.createDirectory());
    EXPECT_FALSE (isStreamDeckInstalled());
    ASSERT_TRUE (application.deleteRecursively() && application.replaceWithText ("#!/bin/sh\n"));
    EXPECT_TRUE (isStreamDeckInstalled());
    ASSERT_TRUE (application.deleteFile());

    // OpenDeck, native: its configuration folder, where its plug-ins go.
    ASSERT_TRUE (configHome.getChildFile ("opendeck").createDirectory());
    EXPECT_TRUE (isStreamDeckInstalled());
    // "plugins" has not been created at this point: the answer is derived from the host's
    // configuration folder, and the installer may have to make the last level itself.
    EXPECT_EQ (getStreamDeckPluginsFolder(), configHome.getChildFile ("opendeck/plugins"));
    ASSERT_TRUE (configHome.getChildFile ("opendeck").deleteRecursively());

    // OpenDeck from Flathub keeps its folder below the home folder.
    const auto home = folder.getChildFile ("home");
    // Redirected before the folder is made, so the lookup below the home folder sees the temporary
    // one and not that of the user running the tests.
    tavra::test::ScopedEnvironmentVariable homeVariable { "HOME", home.getFullPathName() };
    ASSERT_TRUE (home.getChildFile (".var/app/me.amankhanna.opendeck/config/opendeck").createDirectory());
    EXPECT_TRUE (isStreamDeckInstalled());
    EXPECT_EQ (getStreamDeckPluginsFolder(), home.getChildFile (".var/app/me.amankhanna.opendeck/config/opendeck/plugins"));
    ASSERT_TRUE (home.deleteRecursively());
    // Confirms that the disk holds no trace of a host any more; without this the process check
    // below could pass for the wrong reason.
    EXPECT_FALSE (isStreamDeckInstalled());

    // A running OpenDeck that has written no folder yet.
    const auto opendeck = folder.getChildFile ("opendeck");
    // A copy of sleep under the host's file name gives a process that looks like the host by name
    // but does nothing. Its 30 seconds only have to outlast the polling below.
    ASSERT_TRUE (juce::File ("/bin/sleep").copyFileTo (opendeck) && opendeck.setExecutePermission (true));
    tavra::test::RunningProgram running ({ opendeck.getFullPathName().toStdString(), "30" }, {});
    ASSERT_TRUE (running.started());
    // Polled because a program that has just been started may take a moment to show up in the
    // process list under its own name.
    EXPECT_TRUE (tavra::test::pumpMessagesUntil ([] { return isStreamDeckInstalled(); }));
}

TEST_F (StreamDeckPluginTest, InstallingIntoOpenDeckPutsThePackageFolderInItsPluginsAndSaysToRestartIt)
{
    // Creates the host's folder but not "plugins" below it, so the install has to make that level.
    ASSERT_TRUE (configHome.getChildFile ("opendeck").createDirectory());
    writePackage ("1.3.5.0");

    const auto result = installStreamDeckPlugin (StreamDeckPluginNames::package, programFolder);
    EXPECT_EQ (result.outcome, StreamDeckPluginInstall::Outcome::installed) << result.message;
    EXPECT_TRUE (result.message.contains ("Restart OpenDeck")) << result.message;
    EXPECT_EQ (readStreamDeckPluginVersion (StreamDeckPluginNames::pluginFolder), "1.3.5.0");
    // access returns 0 when the current user may execute the file. Unpacking the contents alone
    // would not be enough, since the host could not start the program without that permission.
    EXPECT_EQ (::access (pluginFolder().getChildFile ("TAVRAControlSD").getFullPathName().toRawUTF8(), X_OK), 0) << "the program is not runnable";
    // Two counts cover the whole folder: one visible entry, the plug-in itself, and below no entry
    // whose name starts with a dot. The second count leaves out the flag that skips hidden files,
    // otherwise it would be zero whatever was left behind.
    EXPECT_EQ (configHome.getChildFile ("opendeck/plugins").getNumberOfChildFiles (juce::File::findFilesAndDirectories
                                                                                    | juce::File::ignoreHiddenFiles, "*"), 1);
    EXPECT_EQ (configHome.getChildFile ("opendeck/plugins").getNumberOfChildFiles (juce::File::findFilesAndDirectories, ".*"), 0)
        << "the unpacking folders stay behind";
}

TEST_F (StreamDeckPluginTest, FoundOnlyByElgatosProgramTheInstallNamesNoOpenDeck)
{
    const auto application = programFiles.getChildFile ("Elgato/StreamDeck/StreamDeck");
    // No configuration folder is created, so the program file is the only sign of a host and
    // decides the wording of the message.
    ASSERT_TRUE (application.getParentDirectory().createDirectory() && application.replaceWithText ("#!/bin/sh\n"));
    writePackage ("1.3.5.0");

    const auto result = installStreamDeckPlugin (StreamDeckPluginNames::package, programFolder);
    EXPECT_EQ (result.outcome, StreamDeckPluginInstall::Outcome::installed) << result.message;
    EXPECT_FALSE (result.message.contains ("OpenDeck")) << result.message;
    EXPECT_TRUE (result.message.contains ("Restart the Stream Deck application")) << result.message;
}

TEST_F (StreamDeckPluginTest, InstalledAsASystemPackageThePluginsFolderBesideTheProgramsIsWhatGoesIntoOpenDeck)
{
    ASSERT_TRUE (configHome.getChildFile ("opendeck").createDirectory());

    // /usr/lib/tavra-desktop: the programs and the plug-in's folder beside them, no zip anywhere.
    const auto besidePrograms = programFolder.getChildFile ("com.maronel.tavra.sdPlugin");
    // writePackage is not called here, so the unpacked folder is the only source the installer can
    // find, although it is asked for the package by its usual name.
    ASSERT_TRUE (besidePrograms.createDirectory());
    ASSERT_TRUE (besidePrograms.getChildFile ("manifest.json").replaceWithText (R"({"UUID":"com.maronel.tavra","Version":"1.3.5.0"})"));
    ASSERT_TRUE (besidePrograms.getChildFile ("TAVRAControlSD").replaceWithText ("#!/bin/sh\n"));
    // A file written as text is not executable by itself. Setting the permission on the source
    // lets the check below show that it survives the install.
    ASSERT_TRUE (besidePrograms.getChildFile ("TAVRAControlSD").setExecutePermission (true));

    const auto result = installStreamDeckPlugin (StreamDeckPluginNames::package, programFolder);
    EXPECT_EQ (result.outcome, StreamDeckPluginInstall::Outcome::installed) << result.message;
    EXPECT_EQ (readStreamDeckPluginVersion (StreamDeckPluginNames::pluginFolder), "1.3.5.0");
    EXPECT_EQ (::access (pluginFolder().getChildFile ("TAVRAControlSD").getFullPathName().toRawUTF8(), X_OK), 0) << "the program is not runnable";
    // Moving the folder would satisfy all the checks above, so the source is checked separately:
    // the install has to copy it.
    EXPECT_TRUE (besidePrograms.getChildFile ("manifest.json").existsAsFile()) << "the installed package's folder was moved away";
}

TEST_F (StreamDeckPluginTest, AnOlderInstalledPluginIsReplacedWholeAndAnEqualOrNewerOneIsLeftAlone)
{
    struct Case { const char* installed; StreamDeckPluginInstall::Outcome outcome; const char* versionAfter; };
    const Case cases[] = {
        { "1.1.0.0", StreamDeckPluginInstall::Outcome::updated, "1.3.5.0" },
        { "1.3.5.0", StreamDeckPluginInstall::Outcome::alreadyCurrent, "1.3.5.0" },
        { "2.0.0.0", StreamDeckPluginInstall::Outcome::alreadyCurrent, "2.0.0.0" },
    };
    writePackage ("1.3.5.0");

    for (const auto& c : cases)
    {
        // Clears what the previous case left. In the first round there is nothing to delete, so
        // the result is not checked.
        pluginFolder().deleteRecursively();
        // Creating the plug-in's folder creates its parents as well, among them the host's
        // configuration folder, so this line also provides the host that the install needs.
        writeManifest (R"({"Version":")" + juce::String (c.installed) + R"("})");
        // A marker that the package does not contain. It disappears only if the old folder is
        // replaced as a whole rather than written over, and it survives if the folder is left
        // alone.
        ASSERT_TRUE (pluginFolder().getChildFile ("stale.svg").replaceWithText ("<svg/>"));

        const auto result = installStreamDeckPlugin (StreamDeckPluginNames::package, programFolder);
        EXPECT_EQ (result.outcome, c.outcome) << c.installed << ": " << result.message;
        EXPECT_TRUE (result.succeeded());
        EXPECT_EQ (readStreamDeckPluginVersion (StreamDeckPluginNames::pluginFolder), c.versionAfter) << c.installed;
        EXPECT_EQ (pluginFolder().getChildFile ("stale.svg").existsAsFile(), c.outcome == StreamDeckPluginInstall::Outcome::alreadyCurrent)
            << c.installed;
    }
}

TEST_F (StreamDeckPluginTest, WithoutAHostOrAPackageNothingIsWrittenAndTheUserIsToldWhatToDo)
{
    tavra::test::LogCapture log;
    // The package is in place from the start, so the first refusal can only be due to the missing
    // host.
    writePackage ("1.3.5.0");

    const auto noHost = installStreamDeckPlugin (StreamDeckPluginNames::package, programFolder);
    EXPECT_EQ (noHost.outcome, StreamDeckPluginInstall::Outcome::noHost);
    EXPECT_TRUE (noHost.message.contains ("install OpenDeck")) << noHost.message;
    // A refused install must not create the host's folder, because that folder would make the next
    // lookup report a host.
    EXPECT_FALSE (configHome.getChildFile ("opendeck").exists());
    EXPECT_FALSE (launchStreamDeckPluginInstaller (StreamDeckPluginNames::package, programFolder));

    // Now the host exists and the package is the missing part, named in the message so that the
    // user can tell which one.
    ASSERT_TRUE (configHome.getChildFile ("opendeck").createDirectory());
    const auto noPackage = installStreamDeckPlugin ("missing.streamDeckPlugin", programFolder);
    EXPECT_EQ (noPackage.outcome, StreamDeckPluginInstall::Outcome::failed);
    EXPECT_TRUE (noPackage.message.contains ("missing.streamDeckPlugin")) << noPackage.message;
    EXPECT_FALSE (pluginFolder().exists());
    // Three refused requests stand behind this number: the install without a host, the launch
    // without a host and the install of an unknown package.
    EXPECT_EQ (log.countStartingWith ("Stream Deck plugin not installed: "), 3) << log.getLines().joinIntoString ("\n");
    EXPECT_TRUE (starter.starts.isEmpty()) << "no program is asked to open the package";
}

TEST_F (StreamDeckPluginTest, PluginCountsAsInstalledWhenItsFolderOrAFileOfItsNameExists)
{
    EXPECT_FALSE (isStreamDeckPluginInstalled (StreamDeckPluginNames::pluginFolder));

    ASSERT_TRUE (pluginFolder().createDirectory());
    EXPECT_TRUE (isStreamDeckPluginInstalled (StreamDeckPluginNames::pluginFolder));
    EXPECT_FALSE (isStreamDeckPluginInstalled ("com.other.sdPlugin"));

    // The folder has to be removed first, as a file cannot be written over it. The file then holds
    // the same name, and the name is what counts.
    ASSERT_TRUE (pluginFolder().deleteRecursively() && pluginFolder().replaceWithText ("x"));
    EXPECT_TRUE (isStreamDeckPluginInstalled (StreamDeckPluginNames::pluginFolder));
}

TEST_F (StreamDeckPluginTest, ManifestVersionDecidesWhetherThePluginNeedsAnUpdate)
{
    // Valid JSON with a good version, padded with 65,536 spaces before the closing brace to 65,558
    // characters in all, so that size is the only ground for refusing it.
    const juce::String oversized = "{\"Version\": \"1.2.0.0\"" + juce::String::repeatedString (" ", 64 * 1024) + "}";

    // A manifest of nullopt means that the file is not written at all; "logged" tells whether a
    // refusal line is expected.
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

        // The plug-in's folder exists in both branches, so the case without a manifest tests a
        // missing file and not a missing plug-in.
        if (c.manifest)
            writeManifest (*c.manifest);
        else
            ASSERT_TRUE (pluginFolder().createDirectory());

        // Created anew in each round and after the files are written, so that lines from an
        // earlier case cannot satisfy or spoil this one.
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
    // Creates a directory named like the manifest, together with its parents. The answer is the
    // same empty version as for a missing manifest.
    ASSERT_TRUE (pluginFolder().getChildFile ("manifest.json").createDirectory());
    EXPECT_EQ (readStreamDeckPluginVersion (StreamDeckPluginNames::pluginFolder), "");
}
