/*
 * Pins down the bytes that items write through the archives and the errors that broken bytes
 * raise. An item has one serialize(), which serves counting, writing and reading alike, so the
 * order of its calls is the order on the wire. Expected blobs are put together separately with
 * ArchiveBytes, so a mistake shared by writer and reader still shows. Writing a value closes the
 * key opened before it, while a key around several members needs its own end().
 */
#include "device_server/renderer/comms/items/DynMetadataChannel.h"
#include "device_server/renderer/comms/items/InputSource.h"
#include "device_server/renderer/comms/items/MonitoringSpeakerLayout.h"
#include "device_server/renderer/comms/serialization/ArchiveForms.h"
#include "device_server/renderer/comms/serialization/BinaryInputArchive.h"
#include "device_server/renderer/comms/serialization/BinaryOutputArchive.h"
#include "device_server/renderer/comms/serialization/BinarySizeCalculator.h"
#include "tests/support/renderer/ArchiveBytes.h"

#include <gtest/gtest.h>

#include <optional>

using namespace Dolby::Comms;
using namespace Dolby::Comms_Serialization;
using tavra::test::ArchiveBytes;

namespace
{
    /** The text of the error reading the bytes into the item throws, or "" when it reads. */
    std::string readError (Item& item, const std::vector<std::uint8_t>& bytes)
    {
        // Turns a std::exception into its text, so a single string comparison covers both a
        // successful read and the exact error.
        try
        {
            item.readFrom (bytes.data(), bytes.size());
            return {};
        }
        catch (const std::exception& e)
        {
            return e.what();
        }
    }

    // A good blob of 31 bytes; the malformed cases cut it short or change single bytes at known
    // offsets.
    std::vector<std::uint8_t> inputSourceBytes (std::int32_t v)
    {
        return ArchiveBytes().key ("InputSource").key ("Value").i32 (v).bytes;
    }

    /** A record with an optional int32 under "Snap", as items nest them. */
    struct SnapRecord : SingleItem<200, 0>
    {
        std::optional<std::int32_t> snap;
        // Runs for writing and reading alike. field() opens and closes its own key, so the end()
        // here belongs to R. Closing a scope adds no byte to the archive.
        void serialize (Archive& a) override  { a.key ("R"); field (a, "Snap", snap); a.end(); }
        bool equals (const Item&) const override { return false; }
    };
}

TEST (ItemArchive, TheInputSourceExampleIsThirtyOneBytesInBothByteOrders)
{
    InputSource source;
    source.value = 3;

    // A key is a tag, a four-byte length and its letters; an int32 is a tag and four bytes. That
    // gives 16 for InputSource, 10 for Value and 5 for the number: 31.
    const std::vector<std::uint8_t> expected = {
        0x6B, 0, 0, 0, 0x0B, 'I', 'n', 'p', 'u', 't', 'S', 'o', 'u', 'r', 'c', 'e',
        0x6B, 0, 0, 0, 0x05, 'V', 'a', 'l', 'u', 'e',
        0x69, 0, 0, 0, 0x03 };

    EXPECT_EQ (source.serializedSize(), 31u);
    EXPECT_EQ (source.toBytes(), expected);

    std::vector<std::uint8_t> little (31);
    BinaryOutputArchive archive (little.data(), little.size(), littleEndian);
    source.serialize (archive);
    // Byte order touches the four-byte lengths and numbers: 11 turns from 0, 0, 0, 0x0B into 0x0B,
    // 0, 0, 0. Tags and letters stay as they were.
    const std::vector<std::uint8_t> littleExpected = {
        0x6B, 0x0B, 0, 0, 0, 'I', 'n', 'p', 'u', 't', 'S', 'o', 'u', 'r', 'c', 'e',
        0x6B, 0x05, 0, 0, 0, 'V', 'a', 'l', 'u', 'e',
        0x69, 0x03, 0, 0, 0 };
    EXPECT_EQ (little, littleExpected);

    InputSource read;
    BinaryInputArchive input (little.data(), little.size(), littleEndian);
    read.serialize (input);
    EXPECT_EQ (read.value, 3);
}

TEST (ItemArchive, TheLayoutExampleIsOneHundredFortyThreeBytes)
{
    MonitoringSpeakerLayout layout;
    layout.availableLayouts = { "7.1.4", "2.0" };
    layout.activeLayout = 1;
    layout.isSwitchable = true;

    const auto expected = tavra::test::exampleLayoutArchive();

    // Counted by hand, the seven keys take 28 + 21 + 9 + 9 + 9 + 17 + 17 = 110 bytes and the five
    // values the other 33.
    EXPECT_EQ (layout.serializedSize(), 143u);
    EXPECT_EQ (layout.toBytes(), expected);

    MonitoringSpeakerLayout read;
    // Filled beforehand, so a read that appended to the list would leave this entry in it and fail
    // the comparison.
    read.availableLayouts = { "old" };
    ASSERT_EQ (readError (read, expected), "");
    EXPECT_TRUE (read.equals (layout));
}

TEST (ItemArchive, AnAbsentOptionalTravelsAsItsZeroAndReadsBackAbsent)
{
    SnapRecord record;
    const auto expected = ArchiveBytes().key ("R").key ("Snap")
                              .optional (false, ArchiveBytes().i32 (0)).bytes;
    EXPECT_EQ (record.toBytes(), expected);

    // Whatever value stands beside defined = false, the member reads as absent.
    SnapRecord read;
    // Starts with a value that must vanish: neither this 9 nor the 5 in the blob may remain when
    // defined is false.
    read.snap = 9;
    ASSERT_EQ (readError (read, ArchiveBytes().key ("R").key ("Snap").optional (false, ArchiveBytes().i32 (5)).bytes), "");
    EXPECT_FALSE (read.snap.has_value());

    ASSERT_EQ (readError (read, ArchiveBytes().key ("R").key ("Snap").optional (true, ArchiveBytes().i32 (5)).bytes), "");
    EXPECT_EQ (read.snap, std::optional<std::int32_t> (5));
}

TEST (ItemArchive, AnEmptyListHasNoElementsAndEmptiesTheTarget)
{
    // A list is its size followed by that many elem keys, so after size 0 comes activeLayout
    // directly.
    const auto bytes = ArchiveBytes().key ("MonitoringSpeakerLayout")
                           .key ("availableLayouts").key ("size").u32 (0)
                           .key ("activeLayout").i32 (-1)
                           .key ("isSwitchable").boolean (0).bytes;

    EXPECT_EQ (MonitoringSpeakerLayout().toBytes(), bytes);

    MonitoringSpeakerLayout read;
    read.availableLayouts = { "5.1", "7.1" };
    read.activeLayout = 1;
    ASSERT_EQ (readError (read, bytes), "");
    EXPECT_TRUE (read.availableLayouts.empty());
    EXPECT_EQ (read.activeLayout, -1);
}

TEST (ItemArchive, ExtraBytesAfterTheLastElementAreIgnoredAndAnyNonZeroBoolIsTrue)
{
    auto bytes = ArchiveBytes().key ("MonitoringSpeakerLayout")
                     .key ("availableLayouts").key ("size").u32 (0)
                     .key ("activeLayout").i32 (-1)
                     .key ("isSwitchable").boolean (2).raw ({ 1, 2, 3 }).bytes;

    MonitoringSpeakerLayout read;
    ASSERT_EQ (readError (read, bytes), "");
    EXPECT_TRUE (read.isSwitchable);
}

TEST (ItemArchive, EveryMalformedBlobFailsWithItsText)
{
    const auto good = inputSourceBytes (3);
    // Of the 31 bytes, cutting 1 leaves three of the number's four bytes, cutting 5 ends the blob
    // right after Value, and cutting 22 leaves four of the eleven letters of InputSource.
    auto cut = [&] (size_t n) { return std::vector<std::uint8_t> (good.begin(), good.end() - (long) n); };
    // Changes a copy, so good stays whole for the other cases. Offset 1 is the top byte of the
    // first big-endian length: 0x7F makes the length huge, 0x80 sets its sign bit.
    auto withByte = [&] (size_t at, std::uint8_t v) { auto b = good; b[at] = v; return b; };

    const std::string outOfData = "Dolby::Serialization::BinaryInputArchive out of data";

    const struct
    {
        const char* what;
        std::vector<std::uint8_t> bytes;
        std::string error;
    } cases[] = {
        { "empty blob", {}, outOfData },
        { "one byte short of the last value", cut (1), outOfData },
        { "no byte left for the last tag", cut (5), outOfData },
        { "a key name running past the end", cut (22), outOfData },
        { "a key length beyond the blob", withByte (1, 0x7F), outOfData },
        { "a negative key length", withByte (1, 0x80), outOfData },
        { "int32 where uint32 is expected", ArchiveBytes().key ("MonitoringSpeakerLayout").key ("availableLayouts").key ("size").i32 (0).bytes,
          "Dolby::Serialization::BinaryInputArchive type mismatch" },
        { "a string whose length runs past the data",
          ArchiveBytes().key ("MonitoringSpeakerLayout").key ("availableLayouts").key ("size").u32 (1).key ("elem").raw ({ 's', 0, 0, 1, 0, 'a' }).bytes,
          outOfData },
        { "a negative string length",
          ArchiveBytes().key ("MonitoringSpeakerLayout").key ("availableLayouts").key ("size").u32 (1).key ("elem").raw ({ 's', 0xFF, 0xFF, 0xFF, 0xF0, 'a' }).bytes,
          outOfData },
        { "a misspelt key", ArchiveBytes().key ("InputSource").key ("Valve").i32 (3).bytes,
          "Dolby::Serialization::BinaryInputArchive key mismatch Valve vs Value" },
        { "a key name with control characters is shown cleaned",
          ArchiveBytes().key ("InputSource").key ("Va\nl\x01ue").i32 (3).bytes,
          "Dolby::Serialization::BinaryInputArchive key mismatch Va l ue vs Value" },
        { "a list longer than any layout",
          ArchiveBytes().key ("MonitoringSpeakerLayout").key ("availableLayouts").key ("size").u32 (Archive::maxElements + 1).bytes,
          "Dolby::Serialization::BinaryInputArchive too many elements" },
    };

    for (const auto& c : cases)
    {
        // New targets for each case, so members filled before a failure cannot carry over into the
        // next one.
        MonitoringSpeakerLayout layout;
        InputSource source;
        // Each blob names the item it is read into by its first key.
        Item& target = c.bytes.size() > 5 && c.bytes[5] == 'M' ? (Item&) layout : (Item&) source;
        EXPECT_EQ (readError (target, c.bytes), c.error) << c.what;
    }
}

TEST (ItemArchive, ScopesAreCheckedOnBothSidesAndBoundedWhenReading)
{
    std::uint8_t buffer[64] = {};
    BinaryOutputArchive output (buffer, sizeof (buffer), bigEndian);

    try { output.end(); FAIL(); }
    catch (const std::runtime_error& e) { EXPECT_STREQ (e.what(), "Dolby::Serialization::BinaryOutputArchive key-end pairing failed (missing key)"); }

    // The value closes A by itself, so the end() after it finds no open key and must throw.
    const auto extraEnd = ArchiveBytes().key ("A").i32 (1).bytes;
    BinaryInputArchive input (extraEnd.data(), extraEnd.size(), bigEndian);
    input.key ("A");
    std::int32_t v = 0;
    input.value (v);

    try { input.end(); FAIL(); }
    catch (const std::runtime_error& e) { EXPECT_STREQ (e.what(), "Dolby::Serialization::BinaryInputArchive key-end pairing failed (missing key)"); }

    // One key more than may be open at once. None of them gets a value, so the scopes stay open
    // until the limit is hit.
    ArchiveBytes deep;

    for (int i = 0; i <= Archive::maxOpenScopes; ++i)
        deep.key ("A");

    BinaryInputArchive nested (deep.bytes.data(), deep.bytes.size(), bigEndian);

    try
    {
        for (int i = 0; i <= Archive::maxOpenScopes; ++i)
            nested.key ("A");

        FAIL();
    }
    catch (const std::runtime_error& e) { EXPECT_STREQ (e.what(), "Dolby::Serialization::BinaryInputArchive nesting too deep"); }

    // One byte over the limit, which the constructor itself must refuse, before any key is read.
    const std::vector<std::uint8_t> huge (Archive::maxArchiveBytes + 1);

    try { BinaryInputArchive tooLarge (huge.data(), huge.size(), bigEndian); FAIL(); }
    catch (const std::runtime_error& e) { EXPECT_STREQ (e.what(), "Dolby::Serialization::BinaryInputArchive too large"); }
}

TEST (ItemArchive, OpaqueDataMustHaveTheTargetsSize)
{
    std::uint8_t payload[3] = { 7, 8, 9 };
    std::uint8_t buffer[32] = {};
    BinaryOutputArchive output (buffer, sizeof (buffer), bigEndian);
    ReferencedData written { payload, 3 };
    output.key ("O").value (written);

    std::uint8_t target[3] = {};
    ReferencedData read { target, 3 };
    BinaryInputArchive input (buffer, output.getBytesWritten(), bigEndian);
    input.key ("O").value (read);
    EXPECT_EQ (target[2], 9);

    // ReferencedData points at the caller's memory, so copying the 3 stored bytes into these 2
    // would run past the end; the sizes must agree before anything is copied.
    std::uint8_t small[2] = {};
    ReferencedData wrong { small, 2 };
    BinaryInputArchive again (buffer, output.getBytesWritten(), bigEndian);
    again.key ("O");

    try { again.value (wrong); FAIL(); }
    catch (const std::runtime_error& e) { EXPECT_STREQ (e.what(), "ReferencedData size mismatch"); }
}

TEST (ItemArchive, AnOutputBufferOneByteShortFailsAndCountingMatchesWriting)
{
    DynMetadataChannel channel (5);
    channel.samplePosition = 1234567890123ull;
    const auto size = channel.serializedSize();
    EXPECT_EQ (channel.toBytes().size(), size);

    // Sized from the count, one byte less. The count must equal the bytes written, and the missing
    // byte must lead to a throw, not to a write past the buffer.
    std::vector<std::uint8_t> small (size - 1);

    try { channel.writeTo (small.data(), small.size()); FAIL(); }
    catch (const std::runtime_error& e) { EXPECT_STREQ (e.what(), "Dolby::Serialization::BinaryOutputArchive out of data"); }
}
