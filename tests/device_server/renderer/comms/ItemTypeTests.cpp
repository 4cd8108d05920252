/*
 * Checks the item classes against the wire format: default values, equality, member order, and the
 * factory that builds an item from a type id and a channel index. A blob holds neither the id nor
 * the index, so a reader must know both beforehand; roundTrip() takes them from the item it
 * copies. Expected blobs are assembled by hand with ArchiveBytes, which catches errors that
 * writing and reading would cancel out between them.
 */
#include "device_server/renderer/comms/items/Attenuation.h"
#include "device_server/renderer/comms/items/BinauralModeChannel.h"
#include "device_server/renderer/comms/items/BinauralModeChannelMaster.h"
#include "device_server/renderer/comms/items/Downmix.h"
#include "device_server/renderer/comms/items/DynMetadataChannel.h"
#include "device_server/renderer/comms/items/FrameRate.h"
#include "device_server/renderer/comms/items/InputChannel.h"
#include "device_server/renderer/comms/items/InputChannelMaster.h"
#include "device_server/renderer/comms/items/InputSource.h"
#include "device_server/renderer/comms/items/ItemFactory.h"
#include "device_server/renderer/comms/items/MonitoringSpeakerLayout.h"
#include "device_server/renderer/comms/items/Recording.h"
#include "device_server/renderer/comms/items/RendererStatus.h"
#include "device_server/renderer/comms/items/Trims.h"
#include "tests/support/renderer/ArchiveBytes.h"

#include <gtest/gtest.h>

#include <functional>

using namespace Dolby::Comms;
using tavra::test::ArchiveBytes;

namespace
{
    /** The item read back, through the factory, from what it wrote. */
    std::unique_ptr<Item> roundTrip (const Item& item)
    {
        // create() returns nullptr for an unknown id, so the item's type must be in the factory's
        // table. The index is passed on because equals() compares it and the bytes do not carry
        // it.
        auto read = Factory::instance().create (item.typeInfo().id, (std::uint32_t) item.index);
        const auto bytes = item.toBytes();
        read->readFrom (bytes.data(), bytes.size());
        return read;
    }

    /** One item of each type with every member away from its default, optionals both present and absent. */
    std::vector<std::unique_ptr<Item>> changedItems()
    {
        std::vector<std::unique_ptr<Item>> items;

        auto attenuation = std::make_unique<Attenuation>();
        attenuation->mutes = 5;
        attenuation->attenuationDbs = -12.5f;
        items.push_back (std::move (attenuation));

        auto binaural = std::make_unique<BinauralModeChannel> (17);
        binaural->samplePosition = -4;
        binaural->value = 3;
        items.push_back (std::move (binaural));

        auto downmix = std::make_unique<Downmix>();
        downmix->fiveToTwo = 0;
        downmix->warpMode = 7;
        items.push_back (std::move (downmix));

        auto dyn = std::make_unique<DynMetadataChannel> (127);
        dyn->samplePosition = 48000;
        dyn->x = 0.25f;
        // Present with 0 by default, so the change here is to absent; samplePosition above goes
        // the other way.
        dyn->z.reset();
        dyn->zone = 4;
        items.push_back (std::move (dyn));

        auto frameRate = std::make_unique<FrameRate>();
        frameRate->value = 6;
        items.push_back (std::move (frameRate));

        auto input = std::make_unique<InputChannel> (3);
        input->role = 1;
        input->bedFormat = 12;
        input->description = "Dialog";
        input->group = "Bed";
        items.push_back (std::move (input));

        auto source = std::make_unique<InputSource>();
        source->value = 2;
        items.push_back (std::move (source));

        auto layout = std::make_unique<MonitoringSpeakerLayout>();
        layout->availableLayouts = { "2.0", "5.1", "7.1.4" };
        layout->activeLayout = 2;
        layout->isSwitchable = true;
        items.push_back (std::move (layout));

        auto trims = std::make_unique<Trims>();
        trims->samplePosition = 99;
        // Key 8 is not among the default records 3, 4 and 6, so the map grows to four.
        trims->trimRecords[8] = { 2, 0.5f, -6.0f, -4.5f, 0.25f, -0.25f };
        items.push_back (std::move (trims));

        auto status = std::make_unique<RendererStatus>();
        status->engine = 1;
        status->master = 2;
        items.push_back (std::move (status));

        auto inputMaster = std::make_unique<InputChannelMaster> (0);
        inputMaster->objectGrouping = 1;
        items.push_back (std::move (inputMaster));

        auto binauralMaster = std::make_unique<BinauralModeChannelMaster> (64);
        binauralMaster->value = 0;
        items.push_back (std::move (binauralMaster));

        auto recording = std::make_unique<Recording>();
        recording->recordingState = 1;
        // Optionals inside an optional record, one position present and the other absent.
        recording->boundedRecording = BoundedRecording { true, 100, std::nullopt };
        items.push_back (std::move (recording));

        return items;
    }
}

TEST (ItemTypes, EveryTypeRoundTripsWithDefaultAndChangedMembers)
{
    // Ids without a type give nullptr and are passed over. Index 1 suits both kinds of type, being
    // in range for channels and ignored by single items.
    for (std::uint32_t id = 0; id <= 16; ++id)
    {
        if (auto item = Factory::instance().create (id, 1))
        {
            EXPECT_TRUE (roundTrip (*item)->equals (*item)) << "default item of type " << id;
        }
    }

    for (const auto& item : changedItems())
    {
        const auto read = roundTrip (*item);
        EXPECT_TRUE (read->equals (*item)) << "changed item of type " << item->typeInfo().id;
        // Guards the check above: an equals() that returned true for everything would pass the
        // round trip, but not this.
        EXPECT_FALSE (Factory::instance().create (item->typeInfo().id, (std::uint32_t) item->index)->equals (*item))
            << "a default item of type " << item->typeInfo().id << " differs from a changed one";
    }
}

TEST (ItemTypes, TheFactoryKnowsTheTableAndBoundsChannels)
{
    // An unknown id is answered with nullptr, while a known channel type with a bad index throws,
    // so a caller has two kinds of failure to handle.
    for (const std::uint32_t id : { 0u, 9u, 11u, 16u, 255u })
        EXPECT_EQ (Factory::instance().create (id, 0), nullptr) << id;

    const std::uint32_t channelTypes[] = { 2, 4, 6, 13, 14 };

    for (const auto id : channelTypes)
    {
        // Channel types count 128, so 127 is the last valid index and 128 the first to throw.
        const auto item = Factory::instance().create (id, 127);
        ASSERT_NE (item, nullptr);
        EXPECT_EQ (item->index, 127u);
        EXPECT_EQ (item->typeInfo().count, 128u);
        EXPECT_THROW (Factory::instance().create (id, 128), Item::ChannelIndexOutOfRange) << id;
    }

    // Single types ignore the index.
    const auto layout = Factory::instance().create (8, 500);
    ASSERT_NE (dynamic_cast<MonitoringSpeakerLayout*> (layout.get()), nullptr);
    EXPECT_EQ (layout->index, 0u);
    EXPECT_EQ (layout->typeInfo().count, 1u);
}

TEST (ItemTypes, DefaultsAreThoseOfTheProtocol)
{
    DynMetadataChannel dyn;
    EXPECT_EQ (dyn.x, 0.5f);
    EXPECT_EQ (dyn.y, 0.5f);
    EXPECT_EQ (dyn.elevation, 1);
    EXPECT_FALSE (dyn.samplePosition.has_value());

    Trims trims;
    // Checked before the lookups, because [] on a map adds a missing key and would change the
    // size.
    ASSERT_EQ (trims.trimRecords.size(), 3u);
    EXPECT_EQ (trims.trimRecords[3].surroundTrimInDb, -3.0f);
    EXPECT_EQ (trims.trimRecords[4].heightTrimInDb, -3.0f);
    EXPECT_EQ (trims.trimRecords[6].heightTrimInDb, -1.5f);
    EXPECT_EQ (trims.trimRecords[6].centerTrim, 0.0f);

    EXPECT_EQ (Downmix().fiveToTwo, 1);
    EXPECT_EQ (Downmix().warpMode, 3);
    EXPECT_EQ (BinauralModeChannel().value, 2);
    EXPECT_EQ (FrameRate().value, 1);
    EXPECT_EQ (MonitoringSpeakerLayout().activeLayout, -1);
    EXPECT_FALSE (Recording().boundedRecording.has_value());
}

TEST (ItemTypes, EqualityComparesClassIndexAndMembers)
{
    Trims a, b;
    // Floats are compared with a tolerance: a difference of 1e-8 passes, one of 1e-6 does not.
    b.trimRecords[3].centerTrim += 1e-8f;
    EXPECT_TRUE (a.equals (b));
    b.trimRecords[3].centerTrim = 1e-6f;
    EXPECT_FALSE (a.equals (b));
    // Back to the defaults between steps, so that one difference at a time decides the result:
    // here the algorithm, then a record missing from the map.
    b = Trims();
    b.trimRecords[3].algorithm = 1;
    EXPECT_FALSE (a.equals (b));
    b = Trims();
    b.trimRecords.erase (6);
    EXPECT_FALSE (a.equals (b));

    // The index is the same on both sides; the differing class must be enough to make them
    // unequal.
    EXPECT_FALSE (BinauralModeChannel (1).equals (BinauralModeChannelMaster (1)));
    EXPECT_FALSE (InputChannel (1).equals (InputChannel (2)));
    EXPECT_TRUE (InputChannel (2).equals (InputChannel (2)));

    // An absent member's stored value is not compared; NaN equals nothing.
    Attenuation x, y;
    x.mutes = 4;
    x.mutes.reset();
    EXPECT_TRUE (x.equals (y));
    // Both mutes are absent and equal at this point, so the unequal result comes from the NaN.
    x.attenuationDbs = std::numeric_limits<float>::quiet_NaN();
    y.attenuationDbs = x.attenuationDbs;
    EXPECT_FALSE (x.equals (y));
}

TEST (ItemTypes, AnEmptyLayoutWithNoActiveOneReadsBack)
{
    const auto bytes = ArchiveBytes().key ("MonitoringSpeakerLayout")
                           .key ("availableLayouts").key ("size").u32 (0)
                           .key ("activeLayout").i32 (-1)
                           .key ("isSwitchable").boolean (0).bytes;
    MonitoringSpeakerLayout layout;
    // Both members start away from what the blob holds, so the empty list and the -1 must come
    // from reading.
    layout.availableLayouts = { "x" };
    layout.activeLayout = 0;
    layout.readFrom (bytes.data(), bytes.size());
    EXPECT_TRUE (layout.availableLayouts.empty());
    EXPECT_EQ (layout.activeLayout, -1);
}

TEST (ItemTypes, TheDefaultDynamicChannelEncodesItsOptionalsInOrder)
{
    // Checked byte for byte: the order of the members is the wire's contract.
    auto optF = [] (bool, float v) { return ArchiveBytes().f32 (v); };
    // SamplePosition is absent and still writes a zero; Z, Size and Snap are present with a zero,
    // so the defined flag is what tells them apart. Zone is a plain int32 without that flag. The
    // channel index 3 appears nowhere in the bytes, and the bool passed to optF has no effect.
    const auto expected = ArchiveBytes().key ("DynMetadataChannel")
                              .key ("SamplePosition").optional (false, ArchiveBytes().u64 (0))
                              .key ("X").optional (true, optF (true, 0.5f))
                              .key ("Y").optional (true, optF (true, 0.5f))
                              .key ("Z").optional (true, optF (true, 0.0f))
                              .key ("Size").optional (true, optF (true, 0.0f))
                              .key ("Snap").optional (true, ArchiveBytes().i32 (0))
                              .key ("Zone").i32 (0)
                              .key ("Elevation").optional (true, ArchiveBytes().i32 (1)).bytes;
    EXPECT_EQ (DynMetadataChannel (3).toBytes(), expected);
}

TEST (ItemTypes, TheNestedRecordingRecordEncodesInsideItsOptional)
{
    Recording recording;
    recording.boundedRecording = BoundedRecording { true, 7, std::nullopt };

    // Spelled out key by key, because the value under BoundedRecording is a record of several
    // members. They follow the value key directly, with no key for the record itself, and the two
    // positions have defined flags of their own.
    const auto expected = ArchiveBytes().key ("Recording")
                              .key ("RecordingState").optional (false, ArchiveBytes().i32 (0))
                              .key ("BoundedRecording").key ("defined").boolean (1).key ("value")
                              .key ("Enabled").boolean (1)
                              .key ("InSamplePosition").optional (true, ArchiveBytes().u64 (7))
                              .key ("OutSamplePosition").optional (false, ArchiveBytes().u64 (0)).bytes;
    EXPECT_EQ (recording.toBytes(), expected);
}

TEST (ItemTypes, TrimsEncodeTheirMapInKeyOrderAndKeepTheFirstOfTwoEqualKeys)
{
    // Puts one number into both the height and the surround trim, which is enough here because the
    // two agree in the default records.
    auto record = [] (float surround) {
        return ArchiveBytes().key ("Algorithm").i32 (0).key ("CenterTrim").f32 (0)
                   .key ("HeightTrimInDb").f32 (surround).key ("SurroundTrimInDb").f32 (surround)
                   .key ("FrontBackBalanceListener").f32 (0).key ("FrontBackBalanceOverheadFloor").f32 (0);
    };
    // A map element is elem, then key with the map key, then value with the record's members.
    auto entry = [&] (ArchiveBytes& b, std::int32_t key, float surround) {
        b.key ("elem").key ("key").i32 (key).key ("value").raw (record (surround).bytes);
    };

    ArchiveBytes expected;
    expected.key ("Trims").key ("SamplePosition").optional (false, ArchiveBytes().i64 (0))
        .key ("TrimRecords").key ("size").u32 (3);
    // Ascending keys 3, 4, 6: the writer walks the map in key order.
    entry (expected, 3, -3.0f);
    entry (expected, 4, -3.0f);
    entry (expected, 6, -1.5f);
    EXPECT_EQ (Trims().toBytes(), expected.bytes);

    ArchiveBytes twice;
    twice.key ("Trims").key ("SamplePosition").optional (false, ArchiveBytes().i64 (0))
        .key ("TrimRecords").key ("size").u32 (2);
    // Two elements under key 5, with -1 and then -2. The second is read but dropped, so one record
    // remains, and the default records 3, 4 and 6 are gone as well. Overwriting on a repeat would
    // leave -2.
    entry (twice, 5, -1.0f);
    entry (twice, 5, -2.0f);
    Trims read;
    read.readFrom (twice.bytes.data(), twice.bytes.size());
    ASSERT_EQ (read.trimRecords.size(), 1u);
    EXPECT_EQ (read.trimRecords[5].surroundTrimInDb, -1.0f);
}
