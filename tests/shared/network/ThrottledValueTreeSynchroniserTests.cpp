/*
 * Edits a small device tree and checks which blocks a throttled synchroniser hands to its send
 * function. The blocks collect in a SentBlocks until a test takes them out and compares them with
 * a freshly written record, counts their records, or applies them to a mirror that must end up
 * equivalent to the tree. A mirror has to be copied before the edits it is to receive, and blocks
 * have to be applied in the order they were sent, because records find their node by its path of
 * child indices. Some tests end a window themselves with flush(); others pump messages and let the
 * synchroniser's own timing do it.
 */
#include "tests/support/network/ValueTreeTestTrees.h"
#include "WireBytes.h"
#include "tests/support/MessageLoop.h"

#include "shared/network/sync/ThrottledValueTreeSynchroniser.h"
#include "shared/network/sync/ValueTreeChangeApplier.h"
#include "shared/network/sync/ValueTreeChangeRecords.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>

using namespace shared;
using tavra::test::Bytes;
using tavra::test::hexBytes;

namespace
{
    /** What a synchroniser sent, from whichever thread it sent it. */
    struct SentBlocks
    {
        // The returned function captures `this`, so the SentBlocks must outlive the synchroniser
        // that holds it. Each test declares it first, which makes it the last of the two to be
        // destroyed.
        ThrottledValueTreeSynchroniser::SendFunction function()
        {
            return [this] (const void* data, size_t size)
            {
                const auto* bytes = static_cast<const juce::uint8*> (data);
                const std::scoped_lock sl (mutex);
                // Copies the bytes into a vector of their own, so a kept block does not depend on
                // how long the sender's buffer lives.
                blocks.emplace_back (bytes, bytes + size);
            };
        }

        // Empties the list under the lock that also guards adding, so a block sent at the same
        // moment lands either in this result or in the next one. A second call returns only what
        // was sent since the first.
        std::vector<Bytes> take()
        {
            const std::scoped_lock sl (mutex);
            return std::exchange (blocks, {});
        }

        // Leaves the blocks in place, so a wait can poll this and the test can still take them
        // afterwards.
        size_t count()
        {
            const std::scoped_lock sl (mutex);
            return blocks.size();
        }

        std::mutex mutex;
        std::vector<Bytes> blocks;
    };

    /** Counts the records of a block by applying it to a copy of the tree it was written for. */
    int countRecords (const juce::ValueTree& tree, const Bytes& block)
    {
        // One callback stands for one record only while each record really changes the copy: a
        // ValueTree does not notify when a property is set to the value it already has. The tree
        // passed in must therefore be in the state from before the edits.
        struct Counter : juce::ValueTree::Listener
        {
            void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override  { ++n; }
            void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override             { ++n; }
            void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override      { ++n; }
            void valueTreeChildOrderChanged (juce::ValueTree&, int, int) override              { ++n; }
            int n = 0;
        } counter;

        // A plain ValueTree copy would share its nodes with the caller's tree. The deep copy keeps
        // that tree unchanged, so it can serve as the starting point for further blocks.
        auto copy = tree.createCopy();
        copy.addListener (&counter);
        applyValueTreeChanges (copy, block.data(), block.size());
        copy.removeListener (&counter);
        return counter.n;
    }

    // Returns a handle to the node itself, so setting a property on the result changes `root`. The
    // index is looked up at each call: once child 0 is removed, index 0 names the former child 1.
    juce::ValueTree param (const juce::ValueTree& root, int index) { return root.getChild (0).getChild (0).getChild (index); }

    /** The quickest of three runs of a timed attempt (milliseconds), so that one stall of a loaded
        machine does not decide.
    */
    template <typename Attempt>
    double quickestOfThree (Attempt&& attempt)
    {
        // Starts above any duration a run can reach, so the first run replaces it. Only the timing
        // is best of three; the expectations inside an attempt have to hold in all three runs.
        double quickestMs = 1.0e9;

        for (int i = 0; i < 3; ++i)
            quickestMs = std::min (quickestMs, attempt (i));

        return quickestMs;
    }

    // No value is passed in, so the record carries what the target holds at the time of the call.
    // Call it after the last change under test and while the target's path is still the one the
    // sent record used.
    Bytes propertyRecord (const juce::ValueTree& root, const juce::ValueTree& target, const char* name)
    {
        juce::MemoryOutputStream out;
        writePropertyChanged (root, out, target, name);
        return tavra::test::bytesOf (out);
    }
}

TEST (ThrottledValueTreeSynchroniser, SendsOnlyTheLastValueOfAPropertyChangedManyTimesInAWindow)
{
    auto root = tavra::test::makeSmallDeviceTree();
    SentBlocks sent;
    ThrottledValueTreeSynchroniser sync (root, sent.function(), ThrottledValueTreeSynchroniser::allChanges);

    // No messages are pumped between the changes, so a flush driven by the message loop cannot
    // split them.
    for (int i = 0; i < 100; ++i)
        param (root, 0).setProperty ("value", i, nullptr);

    sync.flush();
    const auto blocks = sent.take();
    // An ASSERT, because the next line reads blocks[0] and must not run on an empty list.
    ASSERT_EQ (blocks.size(), 1u);
    // The expected record is built after the loop and so holds 99, the last of the values 0 to 99.
    EXPECT_EQ (blocks[0], propertyRecord (root, param (root, 0), "value"));
}

TEST (ThrottledValueTreeSynchroniser, SendsChangesOfTwoNodesAsOneBlockOfTwoRecords)
{
    auto root = tavra::test::makeSmallDeviceTree();
    SentBlocks sent;
    ThrottledValueTreeSynchroniser sync (root, sent.function(), ThrottledValueTreeSynchroniser::propertyChangesOnly);
    // Taken before the edits, so that the count and the mirror both start from a tree in which the
    // two records still change something.
    const auto before = root.createCopy();

    param (root, 0).setProperty ("value", 10, nullptr);
    param (root, 1).setProperty ("value", 11, nullptr);

    ASSERT_TRUE (tavra::test::pumpMessagesUntil ([&] { return sent.count() > 0; })); // the timer flushes
    const auto blocks = sent.take();
    ASSERT_EQ (blocks.size(), 1u);
    EXPECT_EQ (countRecords (before, blocks[0]), 2);

    auto mirror = before.createCopy();
    EXPECT_TRUE (applyValueTreeChanges (mirror, blocks[0].data(), blocks[0].size()));
    // Compares the whole tree, so a record that reached the wrong parameter fails here even though
    // the count was right.
    EXPECT_TRUE (mirror.isEquivalentTo (root));
}

TEST (ThrottledValueTreeSynchroniser, SendsAChangeOfStructureAtOnceAfterThePropertyRecordsWaitingBeforeIt)
{
    auto root = tavra::test::makeSmallDeviceTree();
    const auto before = root.createCopy();
    SentBlocks sent;
    ThrottledValueTreeSynchroniser sync (root, sent.function(), ThrottledValueTreeSynchroniser::allChanges);

    // Recorded with the path of parameter 1; it would land on the new node if it followed the add.
    param (root, 1).setProperty ("value", 50, nullptr);
    // Inserting at 1 pushes the old parameter 1 to index 2. A record that names index 1 is right
    // only for a receiver that has not made the insertion yet.
    root.getChild (0).getChild (0).addChild (juce::ValueTree ("param"), 1, nullptr);

    // There is neither a flush() nor any pumping before this, so the block must have been sent
    // from within addChild().
    const auto blocks = sent.take();
    ASSERT_EQ (blocks.size(), 1u);
    EXPECT_EQ (countRecords (before, blocks[0]), 2);
    // The waiting record left with the block; if it stayed pending it would be sent again later,
    // under a path that now names the new node.
    EXPECT_EQ (sync.getNumPending(), 0);

    auto mirror = before.createCopy();
    EXPECT_TRUE (applyValueTreeChanges (mirror, blocks[0].data(), blocks[0].size()));
    EXPECT_TRUE (mirror.isEquivalentTo (root)) << mirror.toXmlString();
}

TEST (ThrottledValueTreeSynchroniser, PropertyOnlyModeSendsNoChangeOfStructure)
{
    auto root = tavra::test::makeSmallDeviceTree();
    SentBlocks sent;
    ThrottledValueTreeSynchroniser sync (root, sent.function(), ThrottledValueTreeSynchroniser::propertyChangesOnly);
    auto device = root.getChild (0).getChild (0);

    // The new node goes in at 0, moves to 2 and is removed from 2, so each kind of structure
    // change happens once and the tree ends as it began.
    device.addChild (juce::ValueTree ("param"), 0, nullptr);
    device.moveChild (0, 2, nullptr);
    device.removeChild (2, nullptr);
    // Rules out that records were made and are merely waiting: with the flush, a count of zero
    // means there were none.
    sync.flush();

    EXPECT_EQ (sent.count(), 0u);
}

TEST (ThrottledValueTreeSynchroniser, PropertyOnlyModeMovesWaitingRecordsAlongWithTheStructure)
{
    auto root = tavra::test::makeSmallDeviceTree();
    SentBlocks sent;
    ThrottledValueTreeSynchroniser sync (root, sent.function(), ThrottledValueTreeSynchroniser::propertyChangesOnly);
    auto device = root.getChild (0).getChild (0);

    param (root, 0).setProperty ("value", 100, nullptr);
    param (root, 1).setProperty ("value", 101, nullptr);

    // The owner of the tree changes its structure, as a received block would.
    device.addChild (juce::ValueTree ("param"), 0, nullptr);    // 0 -> 1, 1 -> 2
    device.moveChild (2, 0, nullptr);                           // p1 -> 0, new -> 1, p0 -> 2
    const auto afterStructure = root.createCopy();
    // The removed node's waiting record has to go with it, and the record of p0 moves down from
    // index 2 to 1.
    device.removeChild (0, nullptr);                            // p1 leaves

    sync.flush();
    const auto blocks = sent.take();
    ASSERT_EQ (blocks.size(), 1u);

    // Applied to the owner's tree, the one record left still names parameter 0.
    auto owner = afterStructure.createCopy();
    // Repeats the removal, so the owner's copy has the same structure as `root` at the time of the
    // flush: the new node at 0, p0 at 1.
    owner.getChild (0).getChild (0).removeChild (0, nullptr);
    // The copy already holds 100 here. Overwriting it with 1 makes the comparison fail unless the
    // record really arrives and brings the 100 back.
    param (owner, 1).setProperty ("value", 1, nullptr);
    EXPECT_TRUE (applyValueTreeChanges (owner, blocks[0].data(), blocks[0].size()));
    EXPECT_TRUE (owner.isEquivalentTo (root)) << owner.toXmlString();
}

TEST (ThrottledValueTreeSynchroniser, RemovedPropertiesReachTheMirrorOnlyInModeAllChanges)
{
    for (const auto mode : { ThrottledValueTreeSynchroniser::allChanges, ThrottledValueTreeSynchroniser::propertyChangesOnly })
    {
        auto root = tavra::test::makeSmallDeviceTree();
        auto mirror = root.createCopy();
        SentBlocks sent;
        ThrottledValueTreeSynchroniser sync (root, sent.function(), mode);

        param (root, 0).setProperty ("gain", 3, nullptr);
        // At the flush the tree has no "gain", so the mirror must not end up with one either.
        param (root, 0).removeProperty ("gain", nullptr);   // cancels the waiting change
        param (root, 1).removeProperty ("name", nullptr);
        sync.flush();

        const auto blocks = sent.take();

        // A removal is no record in this mode and the change of "gain" was cancelled, so there is
        // no block to index. The mirror is not compared, since the removal of "name" never reaches
        // it.
        if (mode == ThrottledValueTreeSynchroniser::propertyChangesOnly)
        {
            EXPECT_TRUE (blocks.empty());
            continue;
        }

        ASSERT_EQ (blocks.size(), 1u);
        applyValueTreeChanges (mirror, blocks[0].data(), blocks[0].size());
        EXPECT_TRUE (mirror.isEquivalentTo (root)) << mirror.toXmlString();
    }
}

TEST (ThrottledValueTreeSynchroniser, ARootPropertyRecordHasAnEmptyPath)
{
    auto root = tavra::test::makeSmallDeviceTree();
    SentBlocks sent;
    ThrottledValueTreeSynchroniser sync (root, sent.function(), ThrottledValueTreeSynchroniser::allChanges);

    root.setProperty ("uid", 7, nullptr);
    sync.flush();

    const auto blocks = sent.take();
    ASSERT_EQ (blocks.size(), 1u);
    // Looks at the first two bytes only, so the check does not depend on how the property's name
    // and value are written after them.
    EXPECT_EQ (Bytes (blocks[0].begin(), blocks[0].begin() + 2), hexBytes ("01 00"));
}

TEST (ThrottledValueTreeSynchroniser, DiscardsWaitingRecordsWhenDestroyed)
{
    auto root = tavra::test::makeSmallDeviceTree();
    SentBlocks sent;

    {
        ThrottledValueTreeSynchroniser sync (root, sent.function(), ThrottledValueTreeSynchroniser::allChanges);
        // The scope ends without a flush or any pumping, so the record is still waiting when the
        // synchroniser is destroyed.
        param (root, 0).setProperty ("value", 5, nullptr);
    }

    // Gives a timer or message left behind the chance to run. `sent` lives in the outer scope, so
    // a late block would be counted.
    tavra::test::pumpMessagesFor (120);
    EXPECT_EQ (sent.count(), 0u);
}

TEST (ThrottledValueTreeSynchroniser, AThousandRandomEditsLeaveTheMirrorEqualToTheTree)
{
    auto root = tavra::test::makeSmallDeviceTree();
    auto mirror = root.createCopy();
    SentBlocks sent;
    ThrottledValueTreeSynchroniser sync (root, sent.function(), ThrottledValueTreeSynchroniser::allChanges);
    tavra::test::RandomTreeEditor editor (root, 99);

    bool allApplied = true;

    for (int i = 0; i < 1000; ++i)
    {
        editor.edit();

        // True for 0, 37, 74 and so on up to 999. After the first edit a window thus spans 37
        // edits, unless a change of structure sends the waiting records sooner.
        if (i % 37 == 0)
            sync.flush(); // windows of mixed property and structure changes

        // Taken after every edit, because a change of structure sends without a flush. The call
        // stands left of &&, so a block is still applied after an earlier one has failed; skipping
        // it would shift the paths of those that follow.
        for (const auto& block : sent.take())
            allApplied = applyValueTreeChanges (mirror, block.data(), block.size()) && allApplied;
    }

    sync.flush();

    for (const auto& block : sent.take())
        allApplied = applyValueTreeChanges (mirror, block.data(), block.size()) && allApplied;

    EXPECT_TRUE (allApplied);
    EXPECT_TRUE (mirror.isEquivalentTo (root));
}

TEST (ThrottledValueTreeSynchroniser, AnIsolatedChangeGoesOutWithoutWaitingForTheWindow)
{
    const auto quickestMs = quickestOfThree ([] (int attempt)
    {
        auto root = tavra::test::makeSmallDeviceTree();
        SentBlocks sent;
        // Each attempt has a synchroniser of its own, so its change meets no window opened by an
        // earlier attempt.
        ThrottledValueTreeSynchroniser sync (root, sent.function(), ThrottledValueTreeSynchroniser::allChanges);

        const auto start = juce::Time::getMillisecondCounterHiRes();
        param (root, 0).setProperty ("value", 1000 + attempt, nullptr);
        // EXPECT rather than ASSERT, since a fatal assertion returns without a value and the
        // lambda returns a double. The check of blocks[0] below therefore guards the index itself.
        EXPECT_TRUE (tavra::test::pumpMessagesUntil ([&] { return sent.count() > 0; }));
        const auto ms = juce::Time::getMillisecondCounterHiRes() - start;

        const auto blocks = sent.take();
        EXPECT_EQ (blocks.size(), 1u);
        EXPECT_TRUE (! blocks.empty() && blocks[0] == propertyRecord (root, param (root, 0), "value"));
        return ms;
    });

    // Goes into the test report, so the timing can be read even when the test passes.
    RecordProperty ("quickestMs", juce::String (quickestMs, 3).toStdString());
    EXPECT_LT (quickestMs, (double) ThrottledValueTreeSynchroniser::flushIntervalMs) << quickestMs << " ms";
}

TEST (ThrottledValueTreeSynchroniser, AnotherPropertyChangedInsideAWindowGoesOutWithoutWaitingForItsEnd)
{
    // A client's write makes the server change a second property a moment later: that one must not
    // keep the window open for the writer's next change.
    const auto quickestMs = quickestOfThree ([] (int attempt)
    {
        auto root = tavra::test::makeSmallDeviceTree();
        SentBlocks sent;
        ThrottledValueTreeSynchroniser sync (root, sent.function(), ThrottledValueTreeSynchroniser::allChanges);

        param (root, 0).setProperty ("value", 2000 + attempt, nullptr);
        // The block is left in `sent` on purpose, which is why the next wait asks for more than
        // one.
        EXPECT_TRUE (tavra::test::pumpMessagesUntil ([&] { return sent.count() > 0; }));

        const auto start = juce::Time::getMillisecondCounterHiRes();
        param (root, 1).setProperty ("value", 3000 + attempt, nullptr);
        param (root, 0).setProperty ("value", 4000 + attempt, nullptr);   // went out in this window: held back
        EXPECT_TRUE (tavra::test::pumpMessagesUntil ([&] { return sent.count() > 1; }));
        const auto ms = juce::Time::getMillisecondCounterHiRes() - start;

        const auto blocks = sent.take();
        EXPECT_EQ (blocks.size(), 2u);
        // The block equals the record of parameter 1 alone, so the held-back change of parameter 0
        // did not travel with it.
        EXPECT_TRUE (blocks.size() == 2 && blocks[1] == propertyRecord (root, param (root, 1), "value"));

        // The held-back value follows at the window's end, and nothing after it.
        EXPECT_TRUE (tavra::test::pumpMessagesUntil ([&] { return sent.count() > 0; }));
        // Two intervals are long enough for a further window to end, so a repeated record would
        // show up in `rest`.
        tavra::test::pumpMessagesFor (2 * ThrottledValueTreeSynchroniser::flushIntervalMs);
        const auto rest = sent.take();
        EXPECT_EQ (rest.size(), 1u);
        EXPECT_TRUE (rest.size() == 1 && rest[0] == propertyRecord (root, param (root, 0), "value"));
        return ms;
    });

    RecordProperty ("quickestMs", juce::String (quickestMs, 3).toStdString());
    // The window has only just opened, so waiting for its end would take most of an interval. Half
    // of one tells the two cases apart.
    EXPECT_LT (quickestMs, ThrottledValueTreeSynchroniser::flushIntervalMs / 2.0) << quickestMs << " ms";
}

TEST (ThrottledValueTreeSynchroniser, ADraggedPropertyGoesOutAtMostOncePerWindowAndTheMirrorEndsEqual)
{
    auto root = tavra::test::makeSmallDeviceTree();
    const auto before = root.createCopy();
    auto mirror = root.createCopy();
    SentBlocks sent;
    ThrottledValueTreeSynchroniser sync (root, sent.function(), ThrottledValueTreeSynchroniser::allChanges);

    int records = 0;
    bool allApplied = true;
    // Counts against the untouched starting tree, then applies to the mirror. That works for every
    // block because the drag changes one value and no paths.
    const auto applySent = [&]
    {
        for (const auto& block : sent.take())
        {
            records += countRecords (before, block);
            allApplied = applyValueTreeChanges (mirror, block.data(), block.size()) && allApplied;
        }
    };

    // 1000 changes spread over 200 ms, as a slider drag would make them.
    const auto start = juce::Time::getMillisecondCounterHiRes();

    for (int i = 1; i <= 1000; ++i)
    {
        param (root, 0).setProperty ("value", i, nullptr);
        // The deadlines count from `start`, so i = 500 is due at 100 ms however long earlier steps
        // took, and a slow step is caught up. Pumping meanwhile lets windows end during the drag.
        tavra::test::pumpMessagesUntil ([&] { return juce::Time::getMillisecondCounterHiRes() >= start + i * 0.2; });
        applySent();
    }

    // Measured rather than taken as 200, because a loaded machine stretches the drag over more
    // windows and so allows more records.
    const auto spanMs = juce::Time::getMillisecondCounterHiRes() - start;
    // The condition applies the blocks itself, so the wait ends once the mirror holds the last
    // value.
    ASSERT_TRUE (tavra::test::pumpMessagesUntil ([&] { applySent(); return (int) param (mirror, 0)["value"] == 1000; }));
    tavra::test::pumpMessagesFor (2 * ThrottledValueTreeSynchroniser::flushIntervalMs); // nothing more may follow
    applySent();

    // The leading record, one at the end of each window the drag spans, and the last one.
    const auto limit = 2 + (int) (spanMs / ThrottledValueTreeSynchroniser::flushIntervalMs);
    // The division is cut to whole windows: with an interval of 50 ms, say, a drag of 210 ms would
    // allow 2 + 4 = 6 records.
    EXPECT_LE (records, limit) << "over " << spanMs << " ms";
    EXPECT_GE (records, 2);
    EXPECT_TRUE (allApplied);
    EXPECT_TRUE (mirror.isEquivalentTo (root));
}

TEST (ThrottledValueTreeSynchroniser, AHundredSettingsOfAPropertyInsideAnOpenWindowMakeOneRecord)
{
    auto root = tavra::test::makeSmallDeviceTree();
    SentBlocks sent;
    ThrottledValueTreeSynchroniser sync (root, sent.function(), ThrottledValueTreeSynchroniser::allChanges);

    // The first change goes out at once and opens the window.
    param (root, 0).setProperty ("value", -1, nullptr);
    ASSERT_TRUE (tavra::test::pumpMessagesUntil ([&] { return sent.count() > 0; }));
    // take() also empties the list, so the wait below sees only what comes after the opening
    // record.
    ASSERT_EQ (sent.take().size(), 1u);

    for (int i = 0; i < 100; ++i)
        param (root, 0).setProperty ("value", i, nullptr);

    ASSERT_TRUE (tavra::test::pumpMessagesUntil ([&] { return sent.count() > 0; })); // the window's end
    const auto blocks = sent.take();
    ASSERT_EQ (blocks.size(), 1u);
    EXPECT_EQ (blocks[0], propertyRecord (root, param (root, 0), "value"));
}
