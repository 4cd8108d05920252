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
    const auto gate = folder.getFolder().getChildFile ("gate");

    // The program answers once the test opens the gate, or after ten seconds without it: a start that
    // waited for the program would find the answer already there.
    script.replaceWithText ("#!/bin/sh\ni=0\nwhile [ ! -e \"" + gate.getFullPathName() + "\" ] && [ $i -lt 100 ]; do sleep 0.1; i=$((i+1)); done\n"
                            "echo \"$#:$1:$2\" > \"" + output.getFullPathName() + "\"\n", false, false, "\n");
    script.setExecutePermission (true);

    EXPECT_TRUE (ProcessStarter::get().startProcess (script, { "exitall", "two words" }));
    EXPECT_FALSE (output.exists()) << "the start waited for the program";

    ASSERT_TRUE (gate.create());
    ASSERT_TRUE (tavra::test::pumpMessagesUntil ([&] { return output.loadFileAsString().isNotEmpty(); }));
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
