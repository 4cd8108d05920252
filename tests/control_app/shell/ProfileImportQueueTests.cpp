#include "control_app/shell/ProfileImportQueue.h"

#include <gtest/gtest.h>

namespace
{
    /** A queue whose imports are only recorded; each ends when the test says so. */
    struct RecordedQueue
    {
        juce::StringArray started;
        ProfileImportQueue queue { [this] (const juce::File& file) { started.add (file.getFileName()); } };

        bool add (const char* name)     { return queue.add (juce::File ("/profiles").getChildFile (name)); }
    };
}

TEST (ProfileImportQueue, FilesGivenBeforeADeviceIsBoundAreAllImportedInOrderEachAfterTheOneBeforeHasEnded)
{
    RecordedQueue r;
    EXPECT_TRUE (r.add ("one.tpf"));
    EXPECT_TRUE (r.add ("two.tpf"));
    EXPECT_TRUE (r.add ("three.tpf"));
    EXPECT_TRUE (r.started.isEmpty());

    r.queue.setDeviceBound (true);
    EXPECT_EQ (r.started, juce::StringArray ("one.tpf"));

    // A rebinding of the same device starts nothing while an import runs.
    r.queue.setDeviceBound (true);
    EXPECT_EQ (r.started, juce::StringArray ("one.tpf"));

    r.queue.importEnded();
    EXPECT_EQ (r.started, juce::StringArray ({ "one.tpf", "two.tpf" }));

    r.queue.importEnded();
    r.queue.importEnded();
    r.queue.importEnded();
    EXPECT_EQ (r.started, juce::StringArray ({ "one.tpf", "two.tpf", "three.tpf" }));
    EXPECT_TRUE (r.queue.getWaiting().isEmpty());
}

TEST (ProfileImportQueue, AFileWaitingOrBeingImportedIsNotQueuedAgainAndTheQueueIsBounded)
{
    RecordedQueue r;
    r.queue.setDeviceBound (true);
    ASSERT_TRUE (r.add ("one.tpf"));

    EXPECT_FALSE (r.add ("one.tpf"));   // being imported

    for (int i = 0; i < 5000; ++i)
        r.add ("two.tpf");

    EXPECT_EQ (r.queue.getWaiting().size(), 1);

    for (int i = 0; i < 100; ++i)
        r.queue.add (juce::File ("/profiles/many-" + juce::String (i) + ".tpf"));

    EXPECT_EQ (r.queue.getWaiting().size(), ProfileImportQueue::maximumWaiting);
    EXPECT_EQ (r.started, juce::StringArray ("one.tpf"));
    EXPECT_FALSE (r.queue.add (juce::File()));
}

TEST (ProfileImportQueue, AnImportWhoseDeviceWentIsGivenUpAndTheNextDeviceTakesTheNextFile)
{
    RecordedQueue r;
    r.add ("one.tpf");
    r.add ("two.tpf");
    r.queue.setDeviceBound (true);

    r.queue.setDeviceBound (false);
    EXPECT_EQ (r.queue.getImporting(), juce::File());
    r.add ("three.tpf");
    EXPECT_EQ (r.started, juce::StringArray ("one.tpf"));

    r.queue.setDeviceBound (true);
    EXPECT_EQ (r.started, juce::StringArray ({ "one.tpf", "two.tpf" }));
}

TEST (ProfileImportQueue, AnImportThatEndsAtOnceLetsTheNextOneStart)
{
    juce::StringArray started;
    ProfileImportQueue* self = nullptr;
    ProfileImportQueue queue ([&] (const juce::File& file)
    {
        started.add (file.getFileName());
        self->importEnded();
    });
    self = &queue;

    queue.add (juce::File ("/p/a.tpf"));
    queue.add (juce::File ("/p/b.tpf"));
    queue.setDeviceBound (true);

    EXPECT_EQ (started, juce::StringArray ({ "a.tpf", "b.tpf" }));
}
