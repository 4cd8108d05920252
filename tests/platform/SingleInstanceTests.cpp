#include "platform/SingleInstance.h"

#include "tests/support/MessageLoop.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include <sched.h>
#include <unistd.h>

using tavra::platform::SingleInstance;

TEST (SingleInstance, TheFirstStartIsTheInstanceAndLaterStartsHandTheirCommandLinesToIt)
{
    tavra::test::TemporaryFolder folder;
    SingleInstance first ("Program", folder.getFolder());
    ASSERT_EQ (first.claim ("first"), SingleInstance::Outcome::becameInstance);

    // Sent before the instance serves: kept until it does.
    SingleInstance early ("Program", folder.getFolder());
    EXPECT_EQ (early.claim ("early exitall"), SingleInstance::Outcome::handedOver);

    juce::StringArray received;
    first.serve ([&] (const juce::String& line) { received.add (line); });

    SingleInstance later ("Program", folder.getFolder());
    EXPECT_EQ (later.claim ("\"quoted words\" Ünïcode"), SingleInstance::Outcome::handedOver);

    ASSERT_TRUE (tavra::test::pumpMessagesUntil ([&] { return received.size() == 2; }));
    EXPECT_EQ (received, juce::StringArray ({ "early exitall", "\"quoted words\" Ünïcode" }));

    // Another program keeps its own instance.
    SingleInstance other ("Other", folder.getFolder());
    EXPECT_EQ (other.claim ({}), SingleInstance::Outcome::becameInstance);
}

TEST (SingleInstance, AnInstanceThatEndedLeavesTheWayFree)
{
    tavra::test::TemporaryFolder folder;
    {
        SingleInstance first ("Program", folder.getFolder());
        ASSERT_EQ (first.claim ({}), SingleInstance::Outcome::becameInstance);
        first.serve ([] (const juce::String&) {});
    }

    SingleInstance next ("Program", folder.getFolder());
    EXPECT_EQ (next.claim ({}), SingleInstance::Outcome::becameInstance);
    EXPECT_TRUE (next.getSocketFile().exists());
}

TEST (SingleInstance, AnOverlongCommandLineIsCutToTheLimit)
{
    tavra::test::TemporaryFolder folder;
    SingleInstance first ("Program", folder.getFolder());
    ASSERT_EQ (first.claim ({}), SingleInstance::Outcome::becameInstance);
    juce::String received;
    first.serve ([&] (const juce::String& line) { received = line; });

    SingleInstance later ("Program", folder.getFolder());
    EXPECT_EQ (later.claim (juce::String::repeatedString ("x", SingleInstance::maximumMessageSize + 100)), SingleInstance::Outcome::handedOver);
    ASSERT_TRUE (tavra::test::pumpMessagesUntil ([&] { return received.isNotEmpty(); }));
    EXPECT_EQ (received.length(), SingleInstance::maximumMessageSize);
}

// One start has $XDG_RUNTIME_DIR and another has not: their sockets lie in different folders, but the
// lock they look for is one, and it says where the instance listens.
TEST (SingleInstance, AStartWithAnotherRuntimeFolderFindsTheInstanceThroughTheOneLock)
{
    tavra::test::TemporaryFolder locks, firstRuntime, laterRuntime;
    SingleInstance first ("Program", firstRuntime.getFolder(), locks.getFolder());
    ASSERT_EQ (first.claim ({}), SingleInstance::Outcome::becameInstance);
    juce::StringArray received;
    first.serve ([&] (const juce::String& line) { received.add (line); });

    SingleInstance later ("Program", laterRuntime.getFolder(), locks.getFolder());
    EXPECT_EQ (later.getLockFile(), first.getLockFile());
    EXPECT_EQ (later.claim ("rescan"), SingleInstance::Outcome::handedOver);
    ASSERT_TRUE (tavra::test::pumpMessagesUntil ([&] { return received.size() == 1; }));
    EXPECT_EQ (received[0], "rescan");
    EXPECT_FALSE (laterRuntime.getChildFile ("Program.sock").exists()) << "the later start never listened";
}

// A dotfile manager keeps the lock folder's files as links into its own tree: such a lock is refused with
// the reason, and the start stops, rather than running as a second instance with a lock of its own.
TEST (SingleInstance, AStartWhoseLockIsALinkStopsAndSaysWhy)
{
    tavra::test::TemporaryFolder locks, firstRuntime, laterRuntime, elsewhere;
    const auto target = elsewhere.getChildFile ("Program.lock");
    ASSERT_TRUE (target.create());
    ASSERT_TRUE (target.createSymbolicLink (locks.getChildFile ("Program.lock"), true));

    SingleInstance first ("Program", firstRuntime.getFolder(), locks.getFolder());
    EXPECT_EQ (first.claim ({}), SingleInstance::Outcome::folderRefused);
    EXPECT_EQ (first.getProblem(), "the lock file " + locks.getChildFile ("Program.lock").getFullPathName() + " is a link: remove it");

    SingleInstance later ("Program", laterRuntime.getFolder(), locks.getFolder());
    EXPECT_EQ (later.claim ({}), SingleInstance::Outcome::folderRefused);
    EXPECT_FALSE (firstRuntime.getChildFile ("Program.sock").exists()) << "no instance listens";
}

// The host name changes between two starts (a laptop that joins another network): the later start
// still finds the instance.
TEST (SingleInstance, AStartAfterTheHostNameChangedFindsTheInstance)
{
    tavra::test::TemporaryFolder locks, firstRuntime, laterRuntime;
    SingleInstance first ("Program", firstRuntime.getFolder(), locks.getFolder());
    ASSERT_EQ (first.claim ({}), SingleInstance::Outcome::becameInstance);
    juce::StringArray received;
    first.serve ([&] (const juce::String& line) { received.add (line); });

    // A thread with a host name of its own: the host name is per thread of a namespace.
    auto outcome = SingleInstance::Outcome::failed;
    bool renamed = false;

    std::thread ([&]
    {
        const char* newName = "renamed-host";
        renamed = ::unshare (CLONE_NEWUTS) == 0 && ::sethostname (newName, std::strlen (newName)) == 0
               && juce::SystemStats::getComputerName() == newName;

        if (renamed)
        {
            SingleInstance later ("Program", laterRuntime.getFolder(), locks.getFolder());
            outcome = later.claim ("after the rename");
        }
    }).join();

    if (! renamed)
        GTEST_SKIP() << "changing the host name needs the test network's root";

    EXPECT_EQ (outcome, SingleInstance::Outcome::handedOver);
    EXPECT_TRUE (tavra::test::pumpMessagesUntil ([&] { return received.contains ("after the rename"); }));
}
