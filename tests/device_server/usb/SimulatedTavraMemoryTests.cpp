// The simulated TAVRA's memory records, text controls and clock records, reached as the device
// models reach them: through the Audio Class layer, the driver binding and the simulated driver.

#include "device_server/usb/uac/UacClockSource.h"
#include "device_server/usb/uac/UsbAudioDevice.h"
#include "shared/bytes/ProfileSlotChecksum.h"
#include "tests/support/usb/SimulatedTavraFixture.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

using namespace UacLib;

namespace
{
    using Bytes = std::vector<uint8_t>;

    constexpr int roomCorrectionCode = 3, profileSlotCode = 4, profileManagerCode = 6;

    uint16_t bandRecordAddress (int channel, int band)        { return uint16_t (channel << 8 | band); }
    uint16_t coefficientAddress (int channel, int rate, int band) { return uint16_t (0x8000 | channel << 8 | rate << 5 | band); }

    struct SimulatedTavraMemory : public tavra::test::SimulatedTavraFixture
    {
        void SetUp() override
        {
            SimulatedTavraFixture::SetUp();

            if (IsSkipped() || HasFatalFailure())
                return;

            for (const auto code : { roomCorrectionCode, profileSlotCode, profileManagerCode })
                ASSERT_FALSE (audio->findExtensionUnitsByCode (code).empty()) << "extension code " << code;
        }

        UacUnitBase& unitWithCode (int code) { return *audio->findExtensionUnitsByCode (code).front(); }
        UacUnitBase& roomCorrection()        { return unitWithCode (roomCorrectionCode); }
        UacUnitBase& profileManager()        { return unitWithCode (profileManagerCode); }
        UacUnitBase& profileSlots()          { return unitWithCode (profileSlotCode); }

        /** A GET MEM as the models send it: the status and the bytes the device delivered. */
        std::pair<UacStatus, Bytes> readMemory (UacUnitBase& unit, uint16_t address, size_t length)
        {
            Bytes bytes (length, 0xee);
            uint32_t transferred = 0;
            const auto status = unit.getMemWithLength (address, bytes.data(), bytes.size(), transferred);
            bytes.resize (status == statusOk ? transferred : 0);
            return { status, bytes };
        }

        Bytes readCurBytes (UacUnitBase& unit, uint8_t selector, uint8_t channel, size_t length)
        {
            Bytes bytes (length, 0xee);
            EXPECT_EQ (unit.getCurBytes (selector, channel, bytes.data(), bytes.size()), statusOk);
            return bytes;
        }
    };
}

TEST_F (SimulatedTavraMemory, ABandRecordRoundTripsAtItsChannelAndBandAndLeavesItsNeighboursAlone)
{
    auto& unit = roomCorrection();
    const auto blockBefore = readMemory (unit, bandRecordAddress (1, 0), 168).second;
    const auto otherChannelBefore = readMemory (unit, bandRecordAddress (2, 3), 8).second;
    ASSERT_EQ (blockBefore.size(), 168u);

    // Band 3 of channel 1: parametric, 1000 Hz, +3 dB, Q 2.
    const Bytes record { 8, 0, 0xe8, 0x03, 0x00, 0x03, 0x00, 0x02 };
    ASSERT_EQ (unit.setMem (bandRecordAddress (1, 3), record.data(), record.size()), statusOk);
    EXPECT_EQ (last(), "SET MEM entity=65 selector=1 channel=3 length=8 data=0800e80300030002");

    EXPECT_EQ (readMemory (unit, bandRecordAddress (1, 3), 8), std::make_pair (statusOk, record));

    // Records 0-20 read as one block: only record 3 changed.
    auto expectedBlock = blockBefore;
    std::copy (record.begin(), record.end(), expectedBlock.begin() + 3 * 8);
    EXPECT_EQ (readMemory (unit, bandRecordAddress (1, 0), 168), std::make_pair (statusOk, expectedBlock));
    EXPECT_EQ (readMemory (unit, bandRecordAddress (2, 3), 8).second, otherChannelBefore);
}

TEST_F (SimulatedTavraMemory, BandRecordAddressesEndWithTheCrossoverSections)
{
    auto& unit = roomCorrection();

    // Channel 16's last band record and its crossover sections exist; a read from band 16 on runs
    // short at the end of the block; past record 21 the device stalls.
    EXPECT_EQ (readMemory (unit, bandRecordAddress (16, 19), 8).second.size(), 8u);
    EXPECT_EQ (readMemory (unit, bandRecordAddress (4, 21), 8).second, (Bytes { 11, 0, 100, 0, 0, 0, 0x4e, 0x01 }));
    EXPECT_EQ (readMemory (unit, bandRecordAddress (1, 16), 168).second.size(), 6u * 8);
    EXPECT_EQ (readMemory (unit, bandRecordAddress (1, 22), 8).first, statusFailed);

    // A write that would run past the last record stalls and changes nothing.
    const Bytes twoRecords (16, 0x55);
    EXPECT_EQ (unit.setMem (bandRecordAddress (1, 21), twoRecords.data(), twoRecords.size()), statusFailed);
    EXPECT_EQ (readMemory (unit, bandRecordAddress (1, 21), 8).second, (Bytes { 11, 0, 100, 0, 0, 0, 0x4e, 0x01 }));
}

TEST_F (SimulatedTavraMemory, ACoefficientSetRoundTripsAtItsChannelRateAndBandAndLeavesTheOthersAlone)
{
    auto& unit = roomCorrection();
    const Bytes passThrough { 0, 0, 0, 0x40, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 };
    Bytes set (20);

    for (size_t i = 0; i < set.size(); ++i)
        set[i] = uint8_t (0xa0 + i);

    // Channel 2, 48 kHz, band 5.
    ASSERT_EQ (unit.setMem (coefficientAddress (2, 1, 5), set.data(), set.size()), statusOk);
    EXPECT_TRUE (last().startsWith ("SET MEM entity=65 selector=130 channel=37 length=20"));
    EXPECT_EQ (readMemory (unit, coefficientAddress (2, 1, 5), 20).second, set);

    struct Neighbour { int channel, rate, band; };

    for (const auto& n : { Neighbour { 2, 1, 4 }, { 2, 1, 6 }, { 2, 0, 5 }, { 2, 2, 5 }, { 1, 1, 5 }, { 3, 1, 5 }, { 2, 3, 19 } })
        EXPECT_EQ (readMemory (unit, coefficientAddress (n.channel, n.rate, n.band), 20).second, passThrough)
            << "channel " << n.channel << " rate " << n.rate << " band " << n.band;

    // The block of a rate holds the sets of bands 0-19, 20 bytes each; band 20 of a rate is no address.
    const auto block = readMemory (unit, coefficientAddress (2, 1, 0), 400);
    ASSERT_EQ (block.first, statusOk);
    ASSERT_EQ (block.second.size(), 400u);
    EXPECT_TRUE (std::equal (set.begin(), set.end(), block.second.begin() + 5 * 20));
    EXPECT_EQ (readMemory (unit, coefficientAddress (2, 1, 20), 20).first, statusFailed);
}

TEST_F (SimulatedTavraMemory, AProfileNameWrittenShortReadsBackZeroPadded)
{
    auto& slots = profileSlots();
    const char longName[] = "A VERY LONG PROFILE NAME";
    const char shortName[] = "MY MIX";

    ASSERT_EQ (slots.setCurBytes (6, 5, longName, sizeof (longName)), statusOk);
    ASSERT_EQ (slots.setCurBytes (6, 5, shortName, sizeof (shortName)), statusOk);
    EXPECT_EQ (last(), "SET CUR entity=67 selector=6 channel=5 length=7 data=4d59204d495800");

    // Nothing of the longer name is left behind the shorter one.
    Bytes expected (32, 0);
    std::memcpy (expected.data(), shortName, std::strlen (shortName));
    EXPECT_EQ (readCurBytes (slots, 6, 5, 32), expected);

    // The other slots keep their names; a name longer than the field stalls.
    EXPECT_EQ (juce::String ((const char*) readCurBytes (slots, 6, 1, 32).data()), "MIX ROOM");
    const Bytes tooLong (33, 'X');
    EXPECT_EQ (slots.setCurBytes (6, 5, tooLong.data(), tooLong.size()), statusFailed);
    EXPECT_EQ (readCurBytes (slots, 6, 5, 32), expected);

    // The new-profile and save-to-new-profile names of the profile manager take short texts too;
    // controls of fixed width still refuse them.
    const char newName[] = "NEW";
    EXPECT_EQ (profileManager().setCurBytes (7, 0, newName, sizeof (newName)), statusOk);
    EXPECT_EQ (profileManager().setCurBytes (15, 0, newName, sizeof (newName)), statusOk);
    EXPECT_EQ (slots.setCurBytes (7, 5, newName, 2), statusFailed);
}

TEST_F (SimulatedTavraMemory, ProfilePagesGiveTheSlotPageByPageWithAShortOrEmptyLastPage)
{
    // As the export reads a slot: 256-byte pages at (slot << 8) | page until one comes back short.
    auto readSlot = [this] (int slot)
    {
        Bytes data;

        for (int page = 0; page < 144; ++page)
        {
            const auto [status, bytes] = readMemory (profileManager(), uint16_t (slot << 8 | page), 256);
            EXPECT_EQ (status, statusOk) << "slot " << slot << " page " << page;
            data.insert (data.end(), bytes.begin(), bytes.end());

            if (status != statusOk || bytes.size() != 256)
                break;
        }

        return data;
    };

    // The preset slots hold every setting of the settings units (their last page short); slots 9 and
    // 10 are given exactly one page, and a page and a part of one.
    constexpr size_t wholeSettings = 30348;
    const auto pattern = [] (size_t size)
    {
        juce::String hex;

        for (size_t i = 0; i < size; ++i)
            hex << juce::String::toHexString ((int) ((i * 7 + 1) & 0xff)).paddedLeft ('0', 2);

        return hex;
    };

    ASSERT_TRUE (simulator.execute ("set-mem " + juce::String (id) + " 66 " + juce::String (9 << 8) + " " + pattern (256)).ok);
    ASSERT_TRUE (simulator.execute ("set-mem " + juce::String (id) + " 66 " + juce::String (10 << 8) + " " + pattern (300)).ok);

    struct Slot { int slot; size_t size; };

    for (const auto& s : { Slot { 0, wholeSettings }, Slot { 1, wholeSettings }, Slot { 2, wholeSettings }, Slot { 9, 256 },
                           Slot { 10, 300 }, Slot { 11, 0 } })
    {
        const auto data = readSlot (s.slot);
        EXPECT_EQ (data.size(), s.size) << "slot " << s.slot;

        // The pages put together are the slot the device keeps a checksum of.
        int32_t checksum = 0;
        ASSERT_EQ (profileSlots().getCur32 (10, uint8_t (s.slot), checksum), statusOk);
        EXPECT_EQ (uint32_t (checksum), tavra::profileSlotChecksum (data.data(), data.size())) << "slot " << s.slot;
    }

    EXPECT_EQ (readMemory (profileManager(), uint16_t (10 << 8 | 1), 256).second.front(), uint8_t ((256 * 7 + 1) & 0xff));
    EXPECT_EQ (readMemory (profileManager(), uint16_t (0 << 8 | 144), 256).first, statusFailed);   // past the slot's pages
}

TEST_F (SimulatedTavraMemory, AClockLostOnTheDeviceShowsInTheDriversClockRecord)
{
    const auto driverHandle = handle->getDevice().getDriverHandle();

    auto internalClockRecord = [&]
    {
        std::array<TUsbAudioClockSource, 10> records {};
        uint32_t count = 0;
        EXPECT_EQ (simulator.getDriver().getSupportedClockSources (driverHandle, (uint32_t) records.size(), records.data(), count), TSTATUS_SUCCESS);
        EXPECT_GE (count, 1u);
        EXPECT_EQ (records[0].clockSourceUnitId, 41u);
        return records[0];
    };

    auto& clock = *audio->getClockSource (0);
    ASSERT_EQ (clock.getId(), 41);
    EXPECT_EQ (internalClockRecord().clockIsValid, 1u);

    ASSERT_TRUE (simulator.execute ("set " + juce::String (id) + " 41 2 0 00").ok);
    EXPECT_EQ (internalClockRecord().clockIsValid, 0u);
    clock.pollingTimerCallback();
    EXPECT_FALSE (clock.isValid());

    TUsbAudioClockSource current {};
    ASSERT_EQ (simulator.getDriver().getCurrentClockSource (driverHandle, current), TSTATUS_SUCCESS);
    EXPECT_EQ (current.clockIsValid, 0u);

    ASSERT_TRUE (simulator.execute ("set " + juce::String (id) + " 41 2 0 01").ok);
    EXPECT_EQ (internalClockRecord().clockIsValid, 1u);
    clock.pollingTimerCallback();
    EXPECT_TRUE (clock.isValid());
}

TEST_F (SimulatedTavraMemory, APanelRuleSelectsAndRecallsItsSlotAfterTheChosenRequestOnceAndQueuesTheSelectionForTheHost)
{
    auto& manager = profileManager();
    auto& settings = *audio->findUnit (15);   // a settings unit: slot 0's stored value of it comes back with slot 0
    int32_t selected = -1;

    ASSERT_EQ (manager.setCur32 (6, 0, 1), statusOk);       // the host recalls slot 1
    ASSERT_EQ (settings.setCur32 (12, 0, 5), statusOk);
    ASSERT_EQ (manager.setCur32 (8, 0, 0), statusOk);       // and saves it with a setting of 5
    ASSERT_TRUE (simulator.execute ("panel " + juce::String (id) + " select=1 after=2 direction=set entity=15").ok);
    ASSERT_EQ (manager.setCur32 (6, 0, 0), statusOk);       // the host goes to slot 0 (not a request the rule counts)

    ASSERT_EQ (settings.setCur32 (12, 0, 7), statusOk);
    ASSERT_EQ (manager.getCur32 (6, 0, selected), statusOk);
    EXPECT_EQ (selected, 0) << "selected before its request";

    // The host takes what the device queued so far; the selection's record comes after.
    auto& queue = *audio->findUnit (60);
    const auto queuedRecords = [&queue]
    {
        std::vector<Bytes> records;

        for (Bytes record (4, 0); queue.getCurBytes (13, 0, record.data(), record.size()) == statusOk && record[0] != 0xff;)
            records.push_back (record);

        return records;
    };
    queuedRecords();

    ASSERT_EQ (settings.setCur32 (12, 0, 9), statusOk);     // the second: the panel selects slot 1
    ASSERT_EQ (manager.getCur32 (6, 0, selected), statusOk);
    EXPECT_EQ (selected, 1);
    int32_t setting = 0;
    ASSERT_EQ (settings.getCur32 (12, 0, setting), statusOk);
    EXPECT_EQ (setting, 5) << "the slot was not recalled";
    const auto records = queuedRecords();
    EXPECT_NE (std::find (records.begin(), records.end(), Bytes { 6, 0, 0, 66 }), records.end()) << "the host was not told";

    // Used once.
    ASSERT_EQ (manager.setCur32 (6, 0, 0), statusOk);
    ASSERT_EQ (settings.setCur32 (12, 0, 3), statusOk);
    ASSERT_EQ (manager.getCur32 (6, 0, selected), statusOk);
    EXPECT_EQ (selected, 0);
    EXPECT_FALSE (simulator.execute ("panel " + juce::String (id) + " after=1").ok) << "a rule without its slot";
}

TEST_F (SimulatedTavraMemory, ARecallBringsBackTheSlotsSettingsAndLeavesTheMetersAsTheyMeasure)
{
    auto& manager = profileManager();
    const juce::String silence = juce::String::repeatedString ("00", 32);

    // Both meter banks (DSP input 14 and outputs 15) fall silent, then slot 1 is recalled and a profile made anew.
    for (const auto entity : { 14, 15 })
        ASSERT_TRUE (simulator.execute ("set-mem " + juce::String (id) + " " + juce::String (entity) + " 0 " + silence).ok);

    ASSERT_EQ (manager.setCur32 (6, 0, 1), statusOk);
    ASSERT_EQ (manager.setCurBytes (7, 0, "NEW ONE", 7), statusOk);

    for (const auto entity : { 14, 15 })
    {
        const auto meters = simulator.execute ("get-mem " + juce::String (id) + " " + juce::String (entity) + " 0 32");
        ASSERT_TRUE (meters.ok) << entity;
        EXPECT_TRUE (juce::String (meters.text).removeCharacters (" ").containsIgnoreCase (silence)) << "the levels of unit " << entity << " came back with a profile: " << meters.text;
    }
}
