/*
 * Checks that DeviceServerLauncher starts the server program from one fixed place, splits the
 * argument string into words and logs what it did. Each test prepares a temporary folder, launches
 * from it and then reads two records: the calls that reached the fake process starter and the
 * lines that reached the log callback. No process is really started.
 */
#include "control_app/shell/DeviceServerLauncher.h"
#include "platform/ProcessStarter.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

namespace
{
    // Reports success for each start, so the launcher sees a start that worked.
    struct RecordingStarter : tavra::platform::ProcessStarter
    {
        bool startProcess (const juce::File& program, const juce::StringArray& arguments) override
        {
            programs.add (program.getFullPathName());
            argumentLists.push_back (arguments);
            return true;
        }

        juce::StringArray programs;
        std::vector<juce::StringArray> argumentLists;
    };

    struct DeviceServerLauncherTest : ::testing::Test
    {
        // The starter is a global pointer to a member: it is set once the members exist and
        // cleared before they are destroyed, so it never dangles between tests.
        DeviceServerLauncherTest()      { tavra::platform::ProcessStarter::set (&starter); }
        ~DeviceServerLauncherTest()     { tavra::platform::ProcessStarter::set (nullptr); }

        DeviceServerLauncher makeLauncher()
        {
            return DeviceServerLauncher (folder.getFolder(), [this] (const juce::String& line) { log.add (line); });
        }

        tavra::test::TemporaryFolder folder;
        RecordingStarter starter;
        juce::StringArray log;
    };
}

TEST_F (DeviceServerLauncherTest, StartsTheProgramBesideThisOneWithItsArguments)
{
    const auto program = folder.getChildFile ("MaronelDeviceManager");
    ASSERT_TRUE (program.replaceWithText ("#!/bin/sh\n"));

    EXPECT_TRUE (makeLauncher().launch ("exitall \"two words\""));

    EXPECT_EQ (starter.programs, juce::StringArray (program.getFullPathName()));
    ASSERT_EQ (starter.argumentLists.size(), 1u);
    // The quotes group two words into one argument and are dropped from it, while the log line
    // keeps the string as it was given.
    EXPECT_EQ (starter.argumentLists[0], juce::StringArray ("exitall", "two words"));
    EXPECT_EQ (log, juce::StringArray ("MDM Launching: " + program.getFullPathName() + " exitall \"two words\""));
}

TEST_F (DeviceServerLauncherTest, StartsWithoutArgumentsWhenGivenNone)
{
    const auto program = folder.getChildFile ("MaronelDeviceManager");
    ASSERT_TRUE (program.replaceWithText ("#!/bin/sh\n"));

    makeLauncher().launch ({});

    ASSERT_EQ (starter.argumentLists.size(), 1u);
    EXPECT_TRUE (starter.argumentLists[0].isEmpty());
    // The log line is the path, a space and the arguments, so with no arguments it ends in that
    // space.
    EXPECT_EQ (log, juce::StringArray ("MDM Launching: " + program.getFullPathName() + " "));
}

// A file of the name further down (or a folder of the name beside) is not the installed server.
TEST_F (DeviceServerLauncherTest, StartsNothingButTheFileAtItsFixedPlace)
{
    ASSERT_TRUE (folder.getChildFile ("plugins/MaronelDeviceManager").create().wasOk());
    ASSERT_TRUE (folder.getChildFile ("MaronelDeviceManager.exe").create().wasOk());

    EXPECT_FALSE (makeLauncher().launch ({}));
    // A folder now has the exact name in the exact place, so a check for mere existence would be
    // fooled.
    ASSERT_TRUE (folder.getChildFile ("MaronelDeviceManager").createDirectory().wasOk());
    EXPECT_FALSE (makeLauncher().launch ({}));

    EXPECT_TRUE (starter.programs.isEmpty());
    const auto notFound = "MaronelDeviceManager not found under: " + folder.getFolder().getFullPathName();
    EXPECT_EQ (log, juce::StringArray (notFound, notFound));
}
