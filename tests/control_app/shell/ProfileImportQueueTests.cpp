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

TEST (ProfileImportQueue, RefusalsAreShownWithoutADeviceBetweenImportsAndTogetherWhenSeveralWait)
{
    juce::StringArray events;
    ProfileImportQueue queue ([&] (const juce::File& file) { events.add ("import " + file.getFileName()); },
                              [&] (const juce::StringArray& lines) { events.add ("show " + lines.joinIntoString (" | ")); });

    // No device is needed to hear what was refused; what is refused at once is said at once.
    queue.add (juce::File ("/p/one.tpf"));
    queue.refuse ({ { "/p/a.tpf", "there is no such file" }, { "/p/e.tpf", "it is a folder" } });
    EXPECT_EQ (events, juce::StringArray ("show /p/a.tpf: there is no such file | /p/e.tpf: it is a folder"));

    // While one alert is up, the next refusals wait for it and come in one.
    queue.refuse ("/p/b.tpf", "it is a folder");
    queue.refuse ("/p/c.TPF", "its name does not end in .tpf");
    queue.setDeviceBound (true);
    EXPECT_EQ (events.size(), 1);
    queue.refusalsShown();
    EXPECT_EQ (events[1], "show /p/b.tpf: it is a folder | /p/c.TPF: its name does not end in .tpf");

    // The file waits until that alert is read; a refusal while it imports waits for the import.
    queue.refusalsShown();
    EXPECT_EQ (events[2], "import one.tpf");
    queue.refuse ("/p/d.tpf", "there is no such file");
    EXPECT_EQ (events.size(), 3);
    queue.importEnded();
    EXPECT_EQ (events[3], "show /p/d.tpf: there is no such file");
}

TEST (ProfileImportQueue, AFullQueueRefusesTheFileAndAnAlertNamesOnlyAFewOfManyRefusals)
{
    juce::Array<juce::StringArray> shown;
    ProfileImportQueue queue ([] (const juce::File&) {}, [&] (const juce::StringArray& lines) { shown.add (lines); });

    queue.refuse ("/p/first.tpf", "there is no such file");
    ASSERT_EQ (shown.size(), 1);

    for (int i = 0; i < ProfileImportQueue::maximumWaiting; ++i)
        EXPECT_TRUE (queue.add (juce::File ("/p/many-" + juce::String (i) + ".tpf")));

    EXPECT_FALSE (queue.add (juce::File ("/p/one-too-many.tpf")));

    for (int i = 0; i < 100; ++i)
        queue.refuse ("/p/bad-" + juce::String (i) + ".tpf", "it is a folder");

    queue.refusalsShown();
    ASSERT_EQ (shown.size(), 2);
    EXPECT_EQ (shown[1].size(), ProfileImportQueue::maximumRefusalsShown + 1);
    EXPECT_EQ (shown[1][0], "/p/one-too-many.tpf: " + juce::String (ProfileImportQueue::maximumWaiting)
                                + " profile files are waiting to be imported already");
    EXPECT_EQ (shown[1].strings.getLast(), "... and " + juce::String (101 - ProfileImportQueue::maximumRefusalsShown) + " more (see the log)");
    EXPECT_EQ (queue.getWaiting().size(), ProfileImportQueue::maximumWaiting);
}
