/*
 * Checks how change records queued by a device reach the handlers registered for the unit they
 * name. poll reads one record from the queue control of unit 60 and hands it on, deliver takes a
 * record directly, and readBackLater postpones one to the message loop. Registering with channels
 * and selectors makes the synchroniser call a handler for those controls at once, and an overflow
 * record does so again. The recorder handlers append a letter and the control id to one shared
 * list, which therefore shows order as well as number.
 */
#include "device_server/usb/uac/UacStateSynchroniser.h"
#include "tests/device_server/usb/FakeUsbAudioDevice.h"
#include "tests/device_server/usb/UacDescriptorBuilder.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

using namespace UacLib;
using tavra::test::LogCapture;
using tavra::test::FakeUsbAudioDevice;

namespace
{
    std::vector<uint8_t> systemUnitDevice()
    {
        tavra::test::UacDescriptorBuilder builder;
        builder.header (0).extensionUnit (60, 0, {}, 1).closeHeader();
        return builder.get();
    }

    struct SynchroniserFixture : public ::testing::Test
    {
        // Unit and selector have to match those given to the synchroniser below, or poll would
        // read a control the fake does not treat as the queue.
        SynchroniserFixture() { device.setChangeQueue (60, 13); }

        FakeUsbAudioDevice device { systemUnitDevice() };
        std::unique_ptr<UsbAudioDevice> audio = device.parse();
        // Refers to a unit owned by audio, so it is declared after audio and destroyed before it.
        UacStateSynchroniser synchroniser { *audio->findUnit (60), 13 };
        std::vector<std::pair<char, UacUnitControlId>> calls;

        UacStateSynchroniser::Handler recorder (char name)
        {
            return [this, name] (UacUnitControlId id) { calls.push_back ({ name, id }); };
        }
    };
}

using UacStateSynchroniserTest = SynchroniserFixture;

TEST_F (UacStateSynchroniserTest, ReadsEveryChannelAndSelectorAtOnceWhenAHandlerIsAdded)
{
    synchroniser.addHandler (40, 2, { 2, 1 }, recorder ('a'));

    // Channels form the outer loop, from 0, and selectors the inner one in the order given, not
    // sorted.
    const std::vector<UacUnitControlId> expected { { 40, 0, 2 }, { 40, 0, 1 }, { 40, 1, 2 }, { 40, 1, 1 } };
    ASSERT_EQ (calls.size(), expected.size());

    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ (calls[i].second, expected[i]) << i;
}

TEST_F (UacStateSynchroniserTest, DeliversOneRecordPerPollToTheHandlersOfItsUnitInRegistrationOrder)
{
    // With 0 channels nothing is read on registration, so calls holds only what poll delivers.
    synchroniser.addHandler (58, 0, {}, recorder ('a'));
    synchroniser.addHandler (15, 0, {}, recorder ('x'));
    synchroniser.addHandler (58, 0, {}, recorder ('b'));

    device.queueChange (0x3A, 1, 0x0D);
    // Channel 300 does not fit in one byte, so this record shows that the channel is decoded
    // wider.
    device.queueChange (15, 300, 2);
    synchroniser.poll();

    ASSERT_EQ (calls.size(), 2u);
    EXPECT_EQ (calls[0].first, 'a');
    EXPECT_EQ (calls[1].first, 'b');
    EXPECT_EQ (calls[0].second, (UacUnitControlId { 58, 1, 13 }));

    synchroniser.poll();
    ASSERT_EQ (calls.size(), 3u);
    EXPECT_EQ (calls[2], (std::pair<char, UacUnitControlId> { 'x', { 15, 300, 2 } }));

    // The queue is read like any control: selector 13 in the high byte of wValue, entity 60 in
    // that of wIndex, four bytes per record.
    const auto& read = device.requests.back();
    EXPECT_EQ (read.wValue, 13 << 8);
    EXPECT_EQ (read.wIndex, 60 << 8);
    EXPECT_EQ (read.data.size(), 4u);
}

TEST_F (UacStateSynchroniserTest, DropsEmptyQueueAnswersRecordsForNobodyAndFailedReads)
{
    synchroniser.addHandler (58, 0, {}, recorder ('a'));

    synchroniser.poll();                       // 0xFF: empty
    device.queueChange (99, 0, 1);             // nobody registered unit 99
    synchroniser.poll();

    device.queueChange (58, 0, 1);
    device.failWith = statusFailed;
    {
        LogCapture quiet;
        synchroniser.poll();
    }

    EXPECT_TRUE (calls.empty());
    device.failWith = statusOk;
    synchroniser.poll();                       // still queued: a failed read loses nothing
    EXPECT_EQ (calls.size(), 1u);
}

TEST_F (UacStateSynchroniserTest, IgnoresAQueueRecordMarkedEmptyWhateverItsOtherBytes)
{
    synchroniser.addHandler (58, 0, {}, recorder ('a'));
    // Unit 58 has a handler, so only the selector value 0xFF can keep it from being called.
    device.queueChange (58, 0, 0xFF);

    synchroniser.poll();
    EXPECT_TRUE (calls.empty());
}

TEST_F (UacStateSynchroniserTest, LetsAHandlerRegisterAnotherWithoutCallingItForTheSameRecord)
{
    synchroniser.addHandler (58, 0, {}, [this] (UacUnitControlId)
    {
        calls.push_back ({ 'a', {} });
        // Adds to the registrations while the record is being handed out. With 0 channels 'b' is
        // not called on registration either, so the one call is that of 'a'.
        synchroniser.addHandler (58, 0, {}, recorder ('b'));
    });

    device.queueChange (58, 0, 1);
    synchroniser.poll();
    ASSERT_EQ (calls.size(), 1u);
}

TEST_F (UacStateSynchroniserTest, AnOverflowRecordMakesEveryRegistrationReadAllItRegisteredForInRegistrationOrder)
{
    std::vector<char> readBacks;
    synchroniser.addHandler (40, 2, { 2, 1 }, recorder ('a'));
    synchroniser.addHandler (71, 0, {}, recorder ('m'), [&] { readBacks.push_back ('m'); });   // reads its own controls
    synchroniser.addHandler (54, 0, { 6 }, recorder ('r'));                                    // nothing to read back
    synchroniser.addHandler (15, 1, { 9 }, recorder ('b'));
    // Drops the calls made on registration. readBacks is not cleared, so its single 'm' below also
    // shows that a read-back function is not run then.
    calls.clear();

    LogCapture log;
    device.queueChange (0, 0, UacStateSynchroniser::overflowMarker);
    device.queueChange (15, 0, 9);
    synchroniser.poll();

    const std::vector<std::pair<char, UacUnitControlId>> expected {
        { 'a', { 40, 0, 2 } }, { 'a', { 40, 0, 1 } }, { 'a', { 40, 1, 2 } }, { 'a', { 40, 1, 1 } }, { 'b', { 15, 0, 9 } }
    };
    EXPECT_EQ (calls, expected);
    EXPECT_EQ (readBacks, std::vector<char> { 'm' });
    EXPECT_EQ (log.count ("Change queue overflowed: reading every registered control back"), 1);

    // The overflow record is no change of unit 0; the record after it is delivered as usual.
    calls.clear();
    synchroniser.poll();
    EXPECT_EQ (calls, (std::vector<std::pair<char, UacUnitControlId>> { { 'b', { 15, 0, 9 } } }));
    EXPECT_EQ (readBacks.size(), 1u);
}

TEST_F (UacStateSynchroniserTest, AReadBackCallsOnlyTheRegistrationsThatWereThereWhenItBegan)
{
    bool registerAnother = false;
    synchroniser.addHandler (40, 1, { 2 }, [&] (UacUnitControlId id)
    {
        calls.push_back ({ 'a', id });

        // The flag is still false during the read made on registration and is reset on first use,
        // so 'b' is added once, in the middle of the read-back.
        if (std::exchange (registerAnother, false))
            synchroniser.addHandler (41, 1, { 3 }, recorder ('b'));
    });
    calls.clear();
    registerAnother = true;

    // The selector alone marks an overflow: unit 7 and channel 300 have no registration and do not
    // matter.
    synchroniser.deliver ({ 7, 300, UacStateSynchroniser::overflowMarker });

    // 'a' read back, registering 'b', which reads its control at once and is not read back again.
    EXPECT_EQ (calls, (std::vector<std::pair<char, UacUnitControlId>> { { 'a', { 40, 0, 2 } }, { 'b', { 41, 0, 3 } } }));
}

TEST_F (UacStateSynchroniserTest, AControlToReadAgainIsDeliveredOnceTheCurrentCallIsOverAndOnceHoweverOftenItWasAsked)
{
    synchroniser.addHandler (15, 0, {}, recorder ('a'));

    synchroniser.readBackLater ({ 15, 3, 1 });
    synchroniser.readBackLater ({ 15, 3, 1 });
    synchroniser.readBackLater ({ 15, 4, 1 });
    EXPECT_TRUE (calls.empty());

    ASSERT_TRUE (tavra::test::pumpMessagesUntil ([&] { return calls.size() >= 2; }));
    // Gives a duplicate delivery time to arrive; without it the size check could pass too early.
    tavra::test::pumpMessagesFor (50);

    ASSERT_EQ (calls.size(), 2u);
    EXPECT_EQ (calls[0].second, (UacUnitControlId { 15, 3, 1 }));
    EXPECT_EQ (calls[1].second, (UacUnitControlId { 15, 4, 1 }));
    EXPECT_TRUE (device.requests.empty()) << "the synchroniser reads nothing itself";
}
