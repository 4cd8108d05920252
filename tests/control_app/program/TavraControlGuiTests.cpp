#include "tests/control_app/program/ControlProgramProcess.h"

#include "tests/support/network/TestNetwork.h"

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

        ControlProgramProcess& start (const juce::StringArray& arguments = {})
        {
            starts.push_back (std::make_unique<ControlProgramProcess> (program, home.getFolder(), runtime.getFolder(), serviceType));
            EXPECT_TRUE (starts.back()->start (arguments));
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

    auto& quitting = start ({ "exitall" });
    EXPECT_EQ (quitting.waitForExit(), std::optional<int> (0));
    const auto quitLog = quitting.getLog();
    EXPECT_TRUE (quitLog.contains (banner)) << quitLog;
    EXPECT_TRUE (quitLog.contains ("Quit requested by the command line")) << quitLog;
    EXPECT_FALSE (quitLog.contains ("Main window opened")) << quitLog;
    EXPECT_FALSE (quitLog.contains ("MDM Launching")) << quitLog;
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
