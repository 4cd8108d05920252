/*
 * Checks that blocks of change records written for one value tree bring another tree to the same
 * state, and that records which are damaged, unknown or unfit for the tree leave the rest of it
 * alone. Blocks come either from the write functions, run against a source tree, or from
 * hand-written hex. They go through applyBlock to the applier, and the tests compare its result
 * and the whole tree with an expected one. ValueTree objects are handles to shared nodes, so trees
 * that must stay independent are made with createCopy.
 */
#include "tests/support/network/ValueTreeTestTrees.h"
#include "WireBytes.h"

#include "shared/network/sync/ValueTreeChangeApplier.h"
#include "shared/network/sync/ValueTreeChangeRecords.h"

#include <gtest/gtest.h>

using namespace shared;
using tavra::test::Bytes;
using tavra::test::hexBytes;

namespace
{
    // Collects records back to back: each write call appends to the same stream, with no separator
    // or count between records.
    struct Block
    {
        juce::MemoryOutputStream out;

        Bytes bytes() const { return tavra::test::bytesOf (out); }
    };

    bool applyBlock (juce::ValueTree& root, const Bytes& bytes, ApplyMode mode = ApplyMode::allChanges,
                juce::ValueTree::Listener* excluded = nullptr)
    {
        // Exactly these bytes on the heap, so that reading past them is caught by the sanitizer.
        auto copy = std::make_unique<juce::uint8[]> (juce::jmax ((size_t) 1, bytes.size()));
        std::copy (bytes.begin(), bytes.end(), copy.get());
        // An empty block arrives as size 0 with a pointer that is not null, because at least one
        // byte was allocated.
        return applyValueTreeChanges (root, copy.get(), bytes.size(), excluded, mode);
    }

    struct CountingListener : juce::ValueTree::Listener
    {
        void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override { ++changes; }
        int changes = 0;
    };

    // Goes from the root through its first child and that child's first child to a parameter. The
    // returned handle shares the node, so setting a property on it changes the given tree.
    juce::ValueTree param (const juce::ValueTree& root, int index) { return root.getChild (0).getChild (0).getChild (index); }
}

// Each record is written straight after its change, because paths and indices hold only for the
// tree as it stands at that moment. Call the two original parameters a and b: the add gives a,
// new, b; moving 0 to 2 gives new, b, a; index 1 is then b; removing index 0 leaves b, a. The
// mirror has to pass through the same states for the later records to land on the right nodes.
TEST (ValueTreeChangeApplier, AppliesEveryRecordTypeToTheTreeTheyWereWrittenFor)
{
    auto source = tavra::test::makeSmallDeviceTree();
    auto mirror = source.createCopy();
    Block block;

    auto device = source.getChild (0).getChild (0);
    device.getChild (0).setProperty ("value", 42.5, nullptr);
    // The writer is given only the property's name and takes the value from the tree, so the
    // property must be set first.
    writePropertyChanged (source, block.out, device.getChild (0), "value");

    juce::ValueTree added ("param");
    added.setProperty ("name", "p2", nullptr).appendChild (juce::ValueTree ("range"), nullptr);
    device.addChild (added, 1, nullptr);
    writeChildAdded (source, block.out, device, 1, added);

    device.moveChild (0, 2, nullptr);
    writeChildMoved (source, block.out, device, 0, 2);

    device.getChild (1).setProperty ("value", "after the move", nullptr);
    writePropertyChanged (source, block.out, device.getChild (1), "value");

    device.removeProperty ("name", nullptr);
    writePropertyRemoved (source, block.out, device, "name");

    device.removeChild (0, nullptr);
    writeChildRemoved (source, block.out, device, 0);

    EXPECT_TRUE (applyBlock (mirror, block.bytes()));
    EXPECT_TRUE (mirror.isEquivalentTo (source)) << mirror.toXmlString();
}

TEST (ValueTreeChangeApplier, AnEmptyBlockChangesNothingAndSucceeds)
{
    auto root = tavra::test::makeSmallDeviceTree();
    const auto before = root.createCopy();
    EXPECT_TRUE (applyBlock (root, {}));
    EXPECT_TRUE (root.isEquivalentTo (before));
}

// A record that does not fit must still be read to its end, or the property record behind it would
// be misread and parameter 0 would not change.
TEST (ValueTreeChangeApplier, SkipsRecordsThatDoNotFitTheTreeAndAppliesTheRest)
{
    // Each block: a record that does not fit, then a property record on parameter 0.
    const Bytes setParam0 = hexBytes ("01 | 01 03 00 00 00 | 76 61 6C 75 65 00 | 01 05 01 63 00 00 00");

    struct Case { const char* what; const char* hex; };

    // The first case reads as type 01, a path of three levels (01 03) with indices 0, 0 and 7 (01
    // 07), the name "v" and an empty value (00). The device has two parameters, so index 2 (01 02)
    // is the first one past the end, and 81 01 is -1.
    const Case cases[] = {
        { "property on a path past the last child",   "01 | 01 03 00 00 01 07 | 76 00 | 00" },
        { "path deeper than the tree",                "01 | 01 05 00 00 00 00 00 | 76 00 | 00" },
        { "negative path index",                      "01 | 01 01 81 01 | 76 00 | 00" },
        { "remove past the last child",               "04 | 01 02 00 00 | 01 02" },
        { "remove at a negative index",               "04 | 01 02 00 00 | 81 01" },
        { "move from past the last child",            "05 | 01 02 00 00 | 01 05 | 00" },
        { "move to past the last child",              "05 | 01 02 00 00 | 00 | 01 02" },
        { "add below a missing node",                 "03 | 01 01 01 09 | 00 | 41 00 00 00" },
        { "full tree",                                "02 | 41 00 00 00" },
    };

    for (const auto& c : cases)
    {
        auto root = tavra::test::makeSmallDeviceTree();
        auto expected = root.createCopy();
        // 99 is the 63 hex in setParam0, the only change that may reach the tree.
        param (expected, 0).setProperty ("value", 99, nullptr);

        // One skipped record is enough to make the result false, even though the record after it
        // was applied.
        EXPECT_FALSE (applyBlock (root, tavra::test::concat (hexBytes (c.hex), setParam0))) << c.what;
        EXPECT_TRUE (root.isEquivalentTo (expected)) << c.what << "\n" << root.toXmlString();
    }
}

TEST (ValueTreeChangeApplier, StopsAtARecordCutShortLeavingEarlierRecordsApplied)
{
    const auto setParam0 = hexBytes ("01 | 01 03 00 00 00 | 76 61 6C 75 65 00 | 01 05 01 63 00 00 00");
    const auto setParam1 = hexBytes ("01 | 01 03 00 00 01 | 76 61 6C 75 65 00 | 01 05 01 07 00 00 00");

    // The loop ends before cut reaches the full size, so the second record is never complete. At
    // cut 0 the block is setParam0 alone, the one case that succeeds.
    for (size_t cut = 0; cut < setParam1.size(); ++cut)
    {
        auto root = tavra::test::makeSmallDeviceTree();
        auto block = tavra::test::concat (setParam0, Bytes (setParam1.begin(), setParam1.begin() + (long) cut));

        EXPECT_EQ (applyBlock (root, block), cut == 0) << cut;
        EXPECT_EQ ((int) param (root, 0)["value"], 99) << cut;
        EXPECT_EQ ((int) param (root, 1)["value"], 2) << cut;
    }
}

TEST (ValueTreeChangeApplier, StopsAtAnUnknownRecordType)
{
    auto root = tavra::test::makeSmallDeviceTree();
    const auto before = root.createCopy();
    // Apart from its type byte 07 this is the valid record for parameter 0 used above, so only the
    // type can be what stops it.
    EXPECT_FALSE (applyBlock (root, hexBytes ("07 | 01 03 00 00 00 | 76 61 6C 75 65 00 | 01 05 01 63 00 00 00")));
    EXPECT_TRUE (root.isEquivalentTo (before));
}

// A connection's receive window weighs a block by its records, read as applying reads them.
TEST (ValueTreeChangeApplier, CountsTheRecordsOfABlockUpToOneItCannotRead)
{
    const auto setParam0 = hexBytes ("01 | 01 03 00 00 00 | 76 61 6C 75 65 00 | 01 05 01 63 00 00 00");
    const auto unknown = hexBytes ("07 | 01 03 00 00 00");
    auto source = tavra::test::makeSmallDeviceTree();
    Block structure;
    // The source itself is not changed here. The records are written only to be counted, and
    // counting takes no tree.
    writeChildAdded (source, structure.out, source.getChild (0), 0, juce::ValueTree ("param"));
    writeChildRemoved (source, structure.out, source.getChild (0), 0);

    struct Case { const char* what; Bytes block; size_t records; };
    // Five bytes of setParam0 end inside its path, which announces three indices and holds two. A
    // record of unknown type has no known length, so the valid one behind it cannot be found and
    // is not counted.
    const Case cases[] = {
        { "empty", {}, 0 },
        { "one", setParam0, 1 },
        { "three", tavra::test::concat (tavra::test::concat (setParam0, setParam0), setParam0), 3 },
        { "structure", structure.bytes(), 2 },
        { "cut short", tavra::test::concat (setParam0, Bytes (setParam0.begin(), setParam0.begin() + 5)), 1 },
        { "unknown type", tavra::test::concat (tavra::test::concat (setParam0, unknown), setParam0), 1 },
    };

    for (const auto& c : cases)
    {
        auto copy = std::make_unique<juce::uint8[]> (juce::jmax ((size_t) 1, c.block.size()));
        std::copy (c.block.begin(), c.block.end(), copy.get());
        EXPECT_EQ (countChangeRecords (copy.get(), c.block.size()), c.records) << c.what;
    }
}

// Removing a property is refused as well as adding, removing and moving children. The source keeps
// its structure while the records are written, so index 1 in the last record means the same
// parameter in a mirror that skipped the others.
TEST (ValueTreeChangeApplier, PropertyOnlyModeRefusesEveryChangeOfStructure)
{
    auto source = tavra::test::makeSmallDeviceTree();
    auto device = source.getChild (0).getChild (0);
    const auto mirrorBefore = source.createCopy();
    Block block;

    writeChildAdded (source, block.out, device, 0, juce::ValueTree ("param"));
    writeChildRemoved (source, block.out, device, 0);
    writeChildMoved (source, block.out, device, 0, 1);
    writePropertyRemoved (source, block.out, device, "name");
    device.getChild (1).setProperty ("value", 77, nullptr);
    writePropertyChanged (source, block.out, device.getChild (1), "value");

    auto mirror = mirrorBefore.createCopy();
    EXPECT_FALSE (applyBlock (mirror, block.bytes(), ApplyMode::propertyChangesOnly));

    auto expected = mirrorBefore.createCopy();
    param (expected, 1).setProperty ("value", 77, nullptr);
    EXPECT_TRUE (mirror.isEquivalentTo (expected)) << mirror.toXmlString();
}

TEST (ValueTreeChangeApplier, PropertyChangesSkipTheExcludedListenerOnly)
{
    auto root = tavra::test::makeSmallDeviceTree();
    CountingListener excluded, other;
    root.addListener (&excluded);
    root.addListener (&other);

    Block block;
    auto source = root.createCopy();
    // The new value has to differ from the 2 already there, since JUCE does not notify listeners
    // when a property is set to an equal value.
    param (source, 1).setProperty ("value", 3, nullptr);
    writePropertyChanged (source, block.out, param (source, 1), "value");

    EXPECT_TRUE (applyBlock (root, block.bytes(), ApplyMode::allChanges, &excluded));
    EXPECT_EQ (excluded.changes, 0);
    EXPECT_EQ (other.changes, 1);

    root.removeListener (&excluded);
    root.removeListener (&other);
}

// The index 01 63 is 99 while the device has two children, so the new node ends up at index 2. An
// add is lenient here, unlike a remove or move past the end, which is refused.
TEST (ValueTreeChangeApplier, AddsAChildAtAnIndexPastTheEndByAppending)
{
    auto root = tavra::test::makeSmallDeviceTree();
    EXPECT_TRUE (applyBlock (root, hexBytes ("03 | 01 02 00 00 | 01 63 | 41 00 00 00")));
    EXPECT_EQ (root.getChild (0).getChild (0).getChild (2).getType().toString(), "A");
}
