/*
 * Starts small shell scripts through the process starter and reads what they wrote into a
 * temporary folder, so that the checks see the start from the program's side: the arguments it
 * got, the signal state it inherited and that the caller did not wait. Starts that must fail are
 * checked by the returned value and the logged line. The starter is one for the whole process, so
 * the test that binds another has to unbind it again.
 */
#include "platform/ProcessStarter.h"
#include "tests/support/LogCapture.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <csignal>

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

    // The space in the second argument shows that arguments are passed as they are: joined and
    // split again they would make three, and the script would write 3:exitall:two.
    EXPECT_TRUE (ProcessStarter::get().startProcess (script, { "exitall", "two words" }));
    EXPECT_FALSE (output.exists()) << "the start waited for the program";

    ASSERT_TRUE (gate.create());
    // Waits for text and not just for the file, as the shell creates the file empty before echo
    // writes to it.
    ASSERT_TRUE (tavra::test::pumpMessagesUntil ([&] { return output.loadFileAsString().isNotEmpty(); }));
    EXPECT_EQ (output.loadFileAsString().trim(), "2:exitall:two words");
}

TEST (ProcessStarter, AStartedProgramCanBeEndedByTerminationSignalsThisProgramBlocks)
{
    tavra::test::TemporaryFolder folder;
    const auto script = folder.getFolder().getChildFile ("program.sh");
    const auto output = folder.getFolder().getChildFile ("signals.txt");
    // grep inherits the started shell's mask and dispositions; /proc/self, as the test network's process
    // ids are not those of the /proc it sees.
    script.replaceWithText ("#!/bin/sh\ngrep -E '^Sig(Blk|Ign)' /proc/self/status > \"" + output.getFullPathName() + "\"\n",
                            false, false, "\n");
    script.setExecutePermission (true);

    // A new process inherits the starting thread's blocked signals, and ignored signals stay
    // ignored across exec. Both are set up here, so the script sees them unless the starter resets
    // them.
    sigset_t blocked, previous;
    sigemptyset (&blocked);
    sigaddset (&blocked, SIGTERM);
    sigaddset (&blocked, SIGINT);
    ::pthread_sigmask (SIG_BLOCK, &blocked, &previous);
    const auto previousPipe = std::signal (SIGPIPE, SIG_IGN);

    // Only kept here and asserted after the signal state is restored: a failed ASSERT returns at
    // once and would leave the signals blocked for the tests that follow.
    const auto started = ProcessStarter::get().startProcess (script, {});

    std::signal (SIGPIPE, previousPipe);
    ::pthread_sigmask (SIG_SETMASK, &previous, nullptr);

    ASSERT_TRUE (started);
    // The kernel lists SigBlk before SigIgn, so once the second name is there the first line is
    // complete.
    ASSERT_TRUE (tavra::test::pumpMessagesUntil ([&] { return output.loadFileAsString().contains ("SigIgn"); }));

    // Nothing blocked; of the signals above none ignored (the shell itself ignores none of them).
    const auto lines = juce::StringArray::fromLines (output.loadFileAsString().trim());
    EXPECT_EQ (lines[0], "SigBlk:\t0000000000000000");
    const auto ignored = (juce::uint64) lines[1].fromFirstOccurrenceOf ("\t", false, false).getHexValue64();
    // The mask has bit n - 1 for signal n: SIGTERM (15) is 0x4000, SIGPIPE (13) 0x1000 and SIGINT
    // (2) 0x2, together 0x5002. Other bits may be set, as the test program itself may have been
    // started with signals ignored.
    EXPECT_EQ (ignored & ((1u << (SIGTERM - 1)) | (1u << (SIGINT - 1)) | (1u << (SIGPIPE - 1))), 0u) << lines[1];
}

TEST (ProcessStarter, AFileThatIsNotAProgramIsLoggedAsNotStarted)
{
    tavra::test::TemporaryFolder folder;
    tavra::test::LogCapture log;
    const auto text = folder.getFolder().getChildFile ("notes.txt");
    // Neither made executable nor begun with an interpreter line, unlike the scripts above.
    text.replaceWithText ("not a program");

    EXPECT_FALSE (ProcessStarter::get().startProcess (text, {}));
    EXPECT_EQ (log.countStartingWith ("Cannot start " + text.getFullPathName() + ": "), 1);
}

TEST (ProcessStarter, ABoundStarterStandsInForThePlatformsUntilItIsUnbound)
{
    // Notes the file name and starts nothing. It answers true even for a path that does not exist,
    // which the platform's starter refuses.
    struct Recording : ProcessStarter
    {
        bool startProcess (const juce::File& program, const juce::StringArray&) override { started.add (program.getFileName()); return true; }
        juce::StringArray started;
    } recording;

    ProcessStarter::set (&recording);
    EXPECT_TRUE (ProcessStarter::get().startProcess (juce::File ("/nowhere/MaronelDFU"), {}));
    // Has to happen before the recording starter goes out of scope, as the binding is a pointer to
    // it. The check before it is an EXPECT, which does not return, so this line is reached.
    ProcessStarter::set (nullptr);

    EXPECT_EQ (recording.started, juce::StringArray ("MaronelDFU"));
    EXPECT_EQ (&ProcessStarter::get(), &ProcessStarter::getPlatformStarter());
}
