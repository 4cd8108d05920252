#include "platform/SingleInstance.h"

#include "tests/support/MessageLoop.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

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
