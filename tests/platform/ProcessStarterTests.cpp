#include "platform/ProcessStarter.h"
#include "tests/support/LogCapture.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

using tavra::platform::ProcessStarter;

TEST (ProcessStarter, AProgramThatDoesNotExistIsLoggedAndNotStarted)
{
    tavra::test::TemporaryFolder folder;
    tavra::test::LogCapture log;
    const auto missing = folder.getFolder().getChildFile ("MaronelDFU");

    EXPECT_FALSE (ProcessStarter::get().startProcess (missing, {}));
    EXPECT_TRUE (log.contains ("Cannot start " + missing.getFullPathName() + ": no such program"));
}

TEST (ProcessStarter, AProgramRunsWithItsArgumentsWithoutBeingWaitedFor)
{
    tavra::test::TemporaryFolder folder;
    const auto script = folder.getFolder().getChildFile ("program.sh");
    const auto output = folder.getFolder().getChildFile ("arguments.txt");
    script.replaceWithText ("#!/bin/sh\nsleep 0.2\necho \"$#:$1:$2\" > \"" + output.getFullPathName() + "\"\n", false, false, "\n");
    script.setExecutePermission (true);

    const auto before = juce::Time::getMillisecondCounter();
    EXPECT_TRUE (ProcessStarter::get().startProcess (script, { "exitall", "two words" }));
    EXPECT_LT (juce::Time::getMillisecondCounter() - before, 150u);

    ASSERT_TRUE (tavra::test::pumpMessagesUntil ([&] { return output.loadFileAsString().isNotEmpty(); }, 5000));
    EXPECT_EQ (output.loadFileAsString().trim(), "2:exitall:two words");
}

TEST (ProcessStarter, AFileThatIsNotAProgramIsLoggedAsNotStarted)
{
    tavra::test::TemporaryFolder folder;
    tavra::test::LogCapture log;
    const auto text = folder.getFolder().getChildFile ("notes.txt");
    text.replaceWithText ("not a program");

    EXPECT_FALSE (ProcessStarter::get().startProcess (text, {}));
    EXPECT_EQ (log.countStartingWith ("Cannot start " + text.getFullPathName() + ": "), 1);
}

TEST (ProcessStarter, ABoundStarterStandsInForThePlatformsUntilItIsUnbound)
{
    struct Recording : ProcessStarter
    {
        bool startProcess (const juce::File& program, const juce::StringArray&) override { started.add (program.getFileName()); return true; }
        juce::StringArray started;
    } recording;

    ProcessStarter::set (&recording);
    EXPECT_TRUE (ProcessStarter::get().startProcess (juce::File ("/nowhere/MaronelDFU"), {}));
    ProcessStarter::set (nullptr);

    EXPECT_EQ (recording.started, juce::StringArray ("MaronelDFU"));
    EXPECT_EQ (&ProcessStarter::get(), &ProcessStarter::getPlatformStarter());
}
