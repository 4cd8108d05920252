/*
 * Pins down the byte format of the change records in two ways: against hex written out by hand,
 * and against what JUCE's own ValueTreeSynchroniser produces for the same changes. The write
 * functions fill a memory stream whose bytes are compared whole, so an extra or missing byte fails
 * too. The last test covers the paths that say which node a record is about.
 */
#include "tests/support/network/ValueTreeTestTrees.h"
#include "WireBytes.h"

#include "shared/network/sync/BoundedValueTreeReader.h"
#include "shared/network/sync/ValueTreeChangeRecords.h"

#include <gtest/gtest.h>

using namespace shared;
using tavra::test::Bytes;
using tavra::test::bytesOf;
using tavra::test::hexBytes;

namespace
{
    /** JUCE's own synchroniser, to compare bytes with. */
    struct JuceRecorder : juce::ValueTreeSynchroniser
    {
        using juce::ValueTreeSynchroniser::ValueTreeSynchroniser;

        // JUCE calls this for each change it hears below the root. The bytes are copied because
        // its buffer lasts only for the call.
        void stateChanged (const void* data, size_t size) override
        {
            const auto* bytes = static_cast<const juce::uint8*> (data);
            records.emplace_back (bytes, bytes + size);
        }

        std::vector<Bytes> records;
    };
}

TEST (ChangeRecords, CompressedIntsHaveJucesGoldenBytes)
{
    struct Case { int value; const char* hex; };

    // The first byte gives the number of bytes that follow, with its top bit set for a negative
    // value; then comes the magnitude, lowest byte first. So 300, which is 012C hex, becomes 02 2C
    // 01, and -300 becomes 82 2C 01. The minimum int is included because its magnitude does not
    // fit in a positive int.
    const Case cases[] = {
        { 0, "00" }, { 3, "01 03" }, { 300, "02 2C 01" }, { 65536, "03 00 00 01" },
        { -1, "81 01" }, { -300, "82 2C 01" }, { std::numeric_limits<int>::min(), "84 00 00 00 80" }
    };

    for (const auto& c : cases)
    {
        juce::MemoryOutputStream out;
        // The value travels as the only index of a path, so the header puts 04 for the type and 01
        // 01 for a path of one level in front of it.
        writeChangeHeader (out, ChangeType::childRemoved, { c.value });
        EXPECT_EQ (bytesOf (out), tavra::test::concat (hexBytes ("04 01 01"), hexBytes (c.hex))) << c.value;

        const auto bytes = hexBytes (c.hex);
        maronel::network::BoundedValueTreeReader reader (bytes.data(), bytes.size());
        EXPECT_EQ (reader.readCompressedInt(), c.value);
        // The reader must use up exactly the bytes of the number, or whatever follows it in a
        // record would be misread.
        EXPECT_TRUE (reader.isExhausted());
    }
}

TEST (ChangeRecords, EachRecordTypeHasItsGoldenBytes)
{
    auto root = tavra::test::makeSmallDeviceTree();
    auto devices = root.getChild (0);
    auto device = devices.getChild (0);
    device.getChild (1).setProperty ("value", 5, nullptr);

    struct Case { const char* what; std::function<void (juce::MemoryOutputStream&)> write; const char* hex; };

    // In the first record 01 03 announces three levels and 00 00 01 01 holds the indices 0, 0 and
    // 1, starting at the root. After the name, 01 05 is the size of the value: a type byte 01 and
    // the four bytes of the int 5. The root's own path is a single 00.
    const Case cases[] = {
        { "property of a parameter", [&] (auto& out) { writePropertyChanged (root, out, device.getChild (1), "value"); },
          "01 | 01 03 | 00 00 01 01 | 76 61 6C 75 65 00 | 01 05 01 05 00 00 00" },
        { "property of the root", [&] (auto& out) { writePropertyChanged (root, out, root, "version"); },
          "01 | 00 | 76 65 72 73 69 6F 6E 00 | 01 07 05 31 2E 33 2E 35 00" },
        { "child added", [&] (auto& out) { writeChildAdded (root, out, devices, 1, juce::ValueTree ("Device")); },
          "03 | 01 01 00 | 01 01 | 44 65 76 69 63 65 00 00 00" },
        { "child removed", [&] (auto& out) { writeChildRemoved (root, out, devices, 0); },
          "04 | 01 01 00 | 00" },
        { "child moved", [&] (auto& out) { writeChildMoved (root, out, device, 0, 1); },
          "05 | 01 02 00 00 | 00 | 01 01" },
        { "property removed", [&] (auto& out) { writePropertyRemoved (root, out, device, "name"); },
          "06 | 01 02 00 00 | 6E 61 6D 65 00" },
    };

    for (const auto& c : cases)
    {
        juce::MemoryOutputStream out;
        c.write (out);
        EXPECT_EQ (bytesOf (out), hexBytes (c.hex)) << c.what;
    }
}

TEST (ChangeRecords, MatchJucesSynchroniserByteForByte)
{
    auto root = tavra::test::makeSmallDeviceTree();
    auto device = root.getChild (0).getChild (0);
    JuceRecorder juceRecorder (root);

    device.getChild (0).setProperty ("value", juce::Array<juce::var> { 1.5, "x" }, nullptr);
    juce::MemoryOutputStream property;
    writePropertyChanged (root, property, device.getChild (0), "value");

    // The new child is filled before it joins the tree, so the recorder hears one add and not the
    // steps of building it.
    juce::ValueTree added ("param");
    added.setProperty ("value", juce::int64 (1) << 40, nullptr);
    added.appendChild (juce::ValueTree ("inner"), nullptr);
    device.addChild (added, 1, nullptr);
    juce::MemoryOutputStream childAdded;
    writeChildAdded (root, childAdded, device, 1, added);

    device.moveChild (2, 0, nullptr);
    juce::MemoryOutputStream moved;
    writeChildMoved (root, moved, device, 2, 0);

    device.removeChild (1, nullptr);
    juce::MemoryOutputStream removed;
    writeChildRemoved (root, removed, device, 1);

    // Stops the test here on a wrong count, as the lines below would otherwise read past the end
    // of the records.
    ASSERT_EQ (juceRecorder.records.size(), 4u);
    EXPECT_EQ (juceRecorder.records[0], bytesOf (property));
    EXPECT_EQ (juceRecorder.records[1], bytesOf (childAdded));
    EXPECT_EQ (juceRecorder.records[2], bytesOf (moved));
    EXPECT_EQ (juceRecorder.records[3], bytesOf (removed));
}

TEST (ChangeRecords, PathRunsFromTheTreeUpToTheRootNearestLevelFirst)
{
    auto root = tavra::test::makeSmallDeviceTree();
    auto param = root.getChild (0).getChild (0).getChild (1);

    // The parameter is child 1 of the device, which is child 0 of the list, which is child 0 of
    // the root. The records hold the same indices the other way round, from the root down.
    EXPECT_EQ (getValueTreePath (param, root), (std::vector<juce::int32> { 1, 0, 0 }));
    EXPECT_TRUE (getValueTreePath (root, root).empty());
    EXPECT_EQ (getValueTreePath (param, root.getChild (0)), (std::vector<juce::int32> { 1, 0 }));
}
