#include "tests/control_app/program/ControlProgramProcess.h"

#include "tests/support/network/TestNetwork.h"
#include "tests/support/platform/SquattedSharedFolders.h"

#include <gtest/gtest.h>

using tavra::test::ControlProgramProcess;
using tavra::test::pumpMessagesUntil;

namespace
{
    const juce::String banner ("TAVRA Control 1.3.5  ---  Build date: ");

    /** The program copied into a folder of its own, as installed: it starts the device server it
        finds beside it there, and only that one. Every start shares the home and instance folders.
    */
    struct TavraControlProgramTest : public ::testing::Test
    {
        tavra::test::TemporaryFolder installFolder, home, runtime, files;
        juce::File program = installFolder.getChildFile ("TAVRA Control");
        juce::String serviceType = tavra::test::makeUniqueServiceType ("_ctl");
        std::vector<std::unique_ptr<ControlProgramProcess>> starts;
        juce::File serverEvents;

        void SetUp() override
        {
            ASSERT_TRUE (juce::File (TAVRA_CONTROL_PROGRAM).copyFileTo (program));
            ASSERT_TRUE (program.setExecutePermission (true));
        }

        /** A stand-in for the device server that only notes that it was started. */
        juce::File installStandInServer()
        {
            auto server = installFolder.getChildFile ("MaronelDeviceManager");
            server.replaceWithText ("#!/bin/sh\ntouch \"$(dirname \"$0\")/server-started\"\n", false, false, "\n");
            server.setExecutePermission (true);
            return installFolder.getChildFile ("server-started");
        }

        /** A device server reporting the version, as installed; its events file gets a line per start
            ("started <process id>") and per quit command.
        */
        juce::File installOutdatedServer (const juce::String& version)
        {
            auto server = installFolder.getChildFile ("MaronelDeviceManager");
            EXPECT_TRUE (juce::File (TAVRA_OUTDATED_DEVICE_SERVER).copyFileTo (server));
            EXPECT_TRUE (server.setExecutePermission (true));
            EXPECT_TRUE (installFolder.getChildFile ("reported-version").replaceWithText (version));
            return serverEvents = installFolder.getChildFile ("server-events");
        }

        void TearDown() override
        {
            // The servers the program started outlive it: end them (only them, by their process ids).
            for (const auto& line : juce::StringArray::fromLines (serverEvents.loadFileAsString()))
                if (line.startsWith ("started "))
                    ::kill (line.fromFirstOccurrenceOf (" ", false, false).getIntValue(), SIGTERM);
        }

        ControlProgramProcess& start (const juce::StringArray& arguments = {}, const juce::File& workingFolder = {})
        {
            starts.push_back (std::make_unique<ControlProgramProcess> (program, home.getFolder(), runtime.getFolder(), serviceType));
            EXPECT_TRUE (starts.back()->start (arguments, workingFolder));
            return *starts.back();
        }

        /** A first start, up once its window is open and it has tried to start the server. */
        ControlProgramProcess& startFirst()
        {
            auto& first = start();
            EXPECT_TRUE (first.waitForLogLine ("Main window opened")) << first.getLog();
            EXPECT_TRUE (first.waitForLogLine ("MaronelDeviceManager")) << first.getLog();
            return first;
        }
    };
}

TEST_F (TavraControlProgramTest, ExitAllEndsAtOnceWithoutWindowOrDeviceServerWhileAPlainStartOpensBoth)
{
    const auto serverStarted = installStandInServer();

    // With nothing running it has nothing to quit, and writes no log: the device server's quit starts it so,
    // and the session keeps one log file.
    auto& quitting = start ({ "exitall" });
    EXPECT_EQ (quitting.waitForExit(), std::optional<int> (0));
    EXPECT_EQ (quitting.getLog(), juce::String()) << "an exitall start opened a log of its own";
    EXPECT_FALSE (serverStarted.exists());

    auto& plain = startFirst();
    EXPECT_TRUE (plain.getLog().contains ("MDM Launching: " + installFolder.getChildFile ("MaronelDeviceManager").getFullPathName()))
        << plain.getLog();
    EXPECT_TRUE (pumpMessagesUntil ([&] { return serverStarted.exists(); })) << plain.getLog();

    // "exitall" inside a longer word counts too, and reaches the running instance.
    auto& second = start ({ "-exitall2" });
    EXPECT_EQ (second.waitForExit(), std::optional<int> (0));
    EXPECT_EQ (plain.waitForExit(), std::optional<int> (0)) << plain.getLog();
    EXPECT_TRUE (plain.getLog().contains ("Another instance started")) << plain.getLog();
    EXPECT_TRUE (second.getLog().isEmpty()) << "a start that hands over opens no log of its own";
}

TEST_F (TavraControlProgramTest, LogsWhereItLookedForAMissingDeviceServer)
{
    auto& first = startFirst();
    EXPECT_TRUE (first.getLog().contains ("MaronelDeviceManager not found under: " + installFolder.getFolder().getFullPathName()))
        << first.getLog();
    EXPECT_FALSE (first.getLog().contains ("MDM Launching")) << first.getLog();

    first.signal (SIGTERM);
    EXPECT_EQ (first.waitForExit(), std::optional<int> (0));
    EXPECT_TRUE (first.getLog().contains ("Quit requested by signal 15")) << first.getLog();
}

// Without $XDG_RUNTIME_DIR the instance's folder was /tmp/tavra-<uid>, which another user could make first:
// the program then refused to start.
TEST_F (TavraControlProgramTest, StartsAndKeepsOneInstanceWhenAnotherUserMadeItsFolderBelowTmpFirst)
{
    if (! tavra::test::SquattedSharedFolders::canBeMade())
        GTEST_SKIP() << "a /tmp of the test's own needs root";

    tavra::test::SquattedSharedFolders shared;
    const auto startThere = [&] (const juce::StringArray& arguments) -> ControlProgramProcess&
    {
        auto& process = *starts.emplace_back (std::make_unique<ControlProgramProcess> (program, home.getFolder(), runtime.getFolder(), serviceType));
        process.commandLine = [&] (const std::vector<std::string>& words)
        {
            return shared.wrap (words, { installFolder.getFolder(), home.getFolder(), process.getConfigFolder() });
        };
        EXPECT_TRUE (process.start (arguments));
        return process;
    };

    auto& first = startThere ({});
    ASSERT_TRUE (first.waitForLogLine ("Main window opened")) << first.getLog();
    EXPECT_TRUE (first.getLog().contains ("Runtime folder: " + home.getChildFile (".cache/tavra/run").getFullPathName()))
        << first.getLog();

    // A later start finds the instance in the same folder.
    auto& second = startThere ({ "exitall" });
    EXPECT_EQ (second.waitForExit(), std::optional<int> (0));
    EXPECT_EQ (first.waitForExit(), std::optional<int> (0)) << first.getLog();
    EXPECT_TRUE (first.getLog().contains ("Another instance started")) << first.getLog();
    EXPECT_TRUE (shared.isSquattedFolderUntouched());
}

TEST_F (TavraControlProgramTest, ASecondStartHandsItsAbsoluteTpfPathsToTheRunningInstanceAndEnds)
{
    auto& first = startFirst();

    auto profile = files.getChildFile ("my profile.tpf");
    auto upperCase = files.getChildFile ("upper.TPF");
    auto folder = files.getChildFile ("folder.tpf");
    ASSERT_TRUE (profile.replaceWithText ("x"));
    ASSERT_TRUE (upperCase.replaceWithText ("x"));
    ASSERT_TRUE (folder.createDirectory());

    // Only the first names a profile: the others are upper-case, relative, missing or a folder.
    auto& second = start ({ profile.getFullPathName(), upperCase.getFullPathName(), "relative.tpf",
                            files.getChildFile ("missing.tpf").getFullPathName(), folder.getFullPathName() });
    EXPECT_EQ (second.waitForExit(), std::optional<int> (0));
    ASSERT_TRUE (first.waitForLogLine ("import requested: " + profile.getFullPathName())) << first.getLog();

    // One hand-off is handled in one go: what it did not log by now, it never logs.
    const auto log = first.getLog();
    EXPECT_EQ (log.indexOf ("import requested:"), log.lastIndexOf ("import requested:")) << log;
    EXPECT_TRUE (log.contains ("Another instance started")) << log;

    auto& quitting = start ({ "exitall" });
    EXPECT_EQ (quitting.waitForExit(), std::optional<int> (0));
    EXPECT_EQ (first.waitForExit(), std::optional<int> (0)) << first.getLog();
}

TEST_F (TavraControlProgramTest, AnOutdatedServerIsAskedToQuitAndReplacedOnceThenReportedInAnAlert)
{
    const auto events = installOutdatedServer ("1.2.0");
    auto& control = startFirst();

    ASSERT_TRUE (control.waitForLogLine ("The installed device server is outdated too: 1.2.0")) << control.getLog();
    control.signal (SIGTERM);
    EXPECT_EQ (control.waitForExit(), std::optional<int> (0));

    // Everything it did happened before it ended: one quit command, one relaunch, one alert, no binding.
    const auto log = control.getLog();
    const auto count = [] (const juce::String& text, const juce::String& part)
    {
        int n = 0;

        for (auto i = text.indexOf (part); i >= 0; i = text.indexOf (i + 1, part))
            ++n;

        return n;
    };

    EXPECT_EQ (count (events.loadFileAsString(), "started "), 2) << events.loadFileAsString();
    EXPECT_EQ (count (events.loadFileAsString(), "quit command"), 1) << events.loadFileAsString();
    EXPECT_EQ (count (log, "MDM running: 1.2.0"), 2) << log;
    EXPECT_EQ (count (log, "MDM Launching"), 2) << log;
    EXPECT_EQ (count (log, "outdated too"), 1) << log;
    EXPECT_FALSE (log.contains ("Device bound:")) << log;
}

TEST_F (TavraControlProgramTest, AProfileWhoseNameHoldsExitallNamedThousandsOfTimesIsTakenOnceAndQuitsNothing)
{
    auto& first = startFirst();

    const auto profile = files.getChildFile ("studio-exitall-backup.tpf");
    ASSERT_TRUE (profile.replaceWithText ("x"));

    juce::StringArray arguments;
    for (int i = 0; i < 5000; ++i)
        arguments.add (profile.getFullPathName());

    auto& second = start (arguments);
    EXPECT_EQ (second.waitForExit(), std::optional<int> (0));
    ASSERT_TRUE (first.waitForLogLine ("import requested: " + profile.getFullPathName())) << first.getLog();

    const auto log = first.getLog();
    EXPECT_EQ (log.indexOf ("import requested:"), log.lastIndexOf ("import requested:")) << log;
    EXPECT_FALSE (log.contains ("Quit requested")) << log;

    // Still running: only a real "exitall" ends it.
    auto& quitting = start ({ "exitall" });
    EXPECT_EQ (quitting.waitForExit(), std::optional<int> (0));
    EXPECT_EQ (first.waitForExit(), std::optional<int> (0)) << first.getLog();
    EXPECT_TRUE (first.getLog().contains ("Quit requested by the command line")) << first.getLog();
}

TEST_F (TavraControlProgramTest, ASecondStartsRelativePathsAreReadInItsOwnFolderAndWhatItNamesInVainIsSaidWithTheReason)
{
    auto& first = startFirst();

    const auto profile = files.getChildFile ("studio.tpf");
    const auto folder = files.getChildFile ("folder.tpf");
    ASSERT_TRUE (profile.replaceWithText ("x"));
    ASSERT_TRUE (folder.createDirectory());

    // Started in the files' folder, as a user's shell there would start it.
    auto& second = start ({ "studio.tpf", "missing.tpf", "folder.tpf", "./studio.TPF" }, files.getFolder());
    EXPECT_EQ (second.waitForExit(), std::optional<int> (0));

    const auto refused = [&] (const juce::String& name, const juce::String& reason)
    {
        return "Profile not imported: " + files.getChildFile (name).getFullPathName() + ": " + reason;
    };

    ASSERT_TRUE (first.waitForLogLine ("import requested: " + profile.getFullPathName())) << first.getLog();
    EXPECT_TRUE (first.waitForLogLine (refused ("missing.tpf", "there is no such file"))) << first.getLog();
    EXPECT_TRUE (first.waitForLogLine (refused ("folder.tpf", "it is a folder"))) << first.getLog();
    EXPECT_TRUE (first.waitForLogLine (refused ("studio.TPF", "there is no such file"))) << first.getLog();

    // The first start's own relative names are read in its own folder, and its refusals said as well.
    auto& quitting = start ({ "exitall" });
    EXPECT_EQ (quitting.waitForExit(), std::optional<int> (0));
    EXPECT_EQ (first.waitForExit(), std::optional<int> (0)) << first.getLog();

    auto& again = start ({ "studio.tpf", "gone.tpf" }, files.getFolder());
    EXPECT_TRUE (again.waitForLogLine ("import requested: " + profile.getFullPathName())) << again.getLog();
    EXPECT_TRUE (again.waitForLogLine (refused ("gone.tpf", "there is no such file"))) << again.getLog();
    again.signal (SIGTERM);
    EXPECT_EQ (again.waitForExit(), std::optional<int> (0));
}
