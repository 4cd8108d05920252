/*
 * Checks the driver library's clock and sample rate functions against an emulated device. Each
 * test goes two ways: it changes the device's controls with text commands and reads the result
 * through the library, or sets something through the library and reads it back from the device or
 * the library. Sources have three numbers that must not be mixed up: the id that callers pass,
 * counted from 1, the unit on the device, and the pin on the selector.
 */
#include "tests/platform/usbaudio_linux/EmulatedDeviceTest.h"

#include <gmock/gmock.h>

using tavra::test::EmulatedTavraTest;

namespace
{
    /** A TAVRA on the bus, open: five clock sources (INTERNAL 41, then ADAT, AES, WORD CLOCK, AoIP) behind
        clock selector 40; the internal clock is valid and runs at 48 kHz. */
    class ClockFunctions : public EmulatedTavraTest
    {
    protected:
        std::vector<TUsbAudioClockSource> sources()
        {
            // Room for more than the five sources expected, so that a surplus one would show in
            // the count instead of being cut off.
            std::vector<TUsbAudioClockSource> records (10);
            uint32_t count = 0;
            EXPECT_EQ (driver->getSupportedClockSources (handle, (uint32_t) records.size(), records.data(), count), TSTATUS_SUCCESS);
            records.resize (count);
            return records;
        }

        static juce::String nameOf (const TUsbAudioClockSource& source)
        {
            return UacLib::UsbAudioDriver::textFromUtf16 (source.clockNameString, std::size (source.clockNameString));
        }
    };

    using SampleRates = ClockFunctions;
    using AsioFunctions = ClockFunctions;
}

TEST_F (ClockFunctions, ClockSourcesAreTheClockEntitiesWithTheirNamesPinsAndValidity)
{
    const auto records = sources();
    ASSERT_EQ (records.size(), 5u);

    juce::StringArray names;

    for (size_t i = 0; i < records.size(); ++i)
    {
        names.add (nameOf (records[i]));
        // For AES, i is 2: id 3, unit 43, pin 3.
        EXPECT_EQ (records[i].clockSourceId, i + 1);
        EXPECT_EQ (records[i].clockSourceUnitId, 41 + i);
        EXPECT_EQ (records[i].clockSelectorPinNumber, i + 1);
        EXPECT_EQ (records[i].clockIsValid, i == 0 ? 1u : 0u);
    }

    EXPECT_EQ (names.joinIntoString (","), "INTERNAL,ADAT,AES,WORD CLOCK,AoIP");
    EXPECT_EQ (records[0].sampleRateSetSupported, 1u);
}

TEST_F (ClockFunctions, ValidityFollowsTheDevicesClock)
{
    // The numbers are unit, control, channel and the value's bytes. Control 2 of a clock source is
    // its validity in USB Audio Class 2, so this makes INTERNAL invalid and the next line makes
    // AES, unit 43, valid.
    tavra->command ("set", "41 2 0 00");
    tavra->command ("set", "43 2 0 01");
    const auto records = sources();
    ASSERT_EQ (records.size(), 5u);
    EXPECT_EQ (records[0].clockIsValid, 0u);
    EXPECT_EQ (records[2].clockIsValid, 1u);
}

TEST_F (ClockFunctions, TheSelectorChoosesTheCurrentSource)
{
    TUsbAudioClockSource current {};
    ASSERT_EQ (driver->getCurrentClockSource (handle, current), TSTATUS_SUCCESS);
    EXPECT_EQ (nameOf (current), "INTERNAL");

    // Takes the source's id, not its unit: 3 is AES, and selector 40 must then hold pin 3.
    ASSERT_EQ (driver->setCurrentClockSource (handle, 3), TSTATUS_SUCCESS);
    EXPECT_EQ (tavra->command ("get", "40 1 0").text, "03") << "the selector's pin of AES";
    ASSERT_EQ (driver->getCurrentClockSource (handle, current), TSTATUS_SUCCESS);
    EXPECT_EQ (nameOf (current), "AES");

    // Ids run from 1 to 5; 6 and 0 are the nearest values outside at either end.
    EXPECT_EQ (driver->setCurrentClockSource (handle, 6), TSTATUS_INVALID_PARAMETER) << "no sixth source";
    EXPECT_EQ (driver->setCurrentClockSource (handle, 0), TSTATUS_INVALID_PARAMETER);
}

TEST_F (SampleRates, AreTheCurrentSourcesRangeAndItsFrequency)
{
    std::vector<uint32_t> rates (16);
    uint32_t count = 0;
    ASSERT_EQ (driver->getSupportedSampleRates (handle, (uint32_t) rates.size(), rates.data(), count), TSTATUS_SUCCESS);
    rates.resize (count);
    EXPECT_THAT (rates, ::testing::ElementsAre (44100, 48000, 88200, 96000));

    uint32_t rate = 0;
    ASSERT_EQ (driver->getCurrentSampleRate (handle, rate), TSTATUS_SUCCESS);
    EXPECT_EQ (rate, 48000u);

    ASSERT_EQ (driver->setSampleRate (handle, 96000), TSTATUS_SUCCESS);
    ASSERT_EQ (driver->getCurrentSampleRate (handle, rate), TSTATUS_SUCCESS);
    EXPECT_EQ (rate, 96000u);
    // The refusal is reported as a stalled request, unlike the invalid parameter that a source id
    // out of range gets.
    EXPECT_EQ (driver->setSampleRate (handle, 12345), TSTATUS_REQUEST_STALLED) << "a rate the clock does not run at";
}

TEST_F (SampleRates, ASourceWithoutARangeListsItsCurrentRate)
{
    // ADAT's frequency control has no RANGE: it runs at what comes in.
    ASSERT_EQ (driver->setCurrentClockSource (handle, 2), TSTATUS_SUCCESS);
    // Unit 42 is ADAT and control 1 its frequency, sent with the lowest byte first: 44 ac 00 00 is
    // 0x0000ac44, or 44100.
    tavra->command ("set", "42 1 0 44ac0000");

    std::vector<uint32_t> rates (16);
    uint32_t count = 0;
    ASSERT_EQ (driver->getSupportedSampleRates (handle, (uint32_t) rates.size(), rates.data(), count), TSTATUS_SUCCESS);
    rates.resize (count);
    EXPECT_THAT (rates, ::testing::ElementsAre (44100));
}

TEST_F (SampleRates, ADeviceWithOneSourceAndNoSelectorHasThatSource)
{
    // A second device beside the fixture's own at 1-2. open() notes its handle, so TearDown closes
    // both.
    plug ("1-3", { "uac2-basic" });
    const auto basic = open ("1-3");

    TUsbAudioClockSource current {};
    ASSERT_EQ (driver->getCurrentClockSource (basic, current), TSTATUS_SUCCESS);
    EXPECT_EQ (current.clockSourceUnitId, 10u);
    // Pins count from 1, so 0 tells that there is no selector. Choosing the one source, id 1,
    // still succeeds.
    EXPECT_EQ (current.clockSelectorPinNumber, 0u);
    EXPECT_EQ (driver->setCurrentClockSource (basic, 1), TSTATUS_SUCCESS);

    uint32_t rate = 0;
    ASSERT_EQ (driver->getCurrentSampleRate (basic, rate), TSTATUS_SUCCESS);
    EXPECT_EQ (rate, 48000u);
}

TEST_F (AsioFunctions, AreNotSupported)
{
    TUsbAudioAsioInstanceDetails details {};
    // Asks for instance 0 without a device handle, while the next call passes an open one; both
    // get the same answer.
    EXPECT_EQ (driver->getAsioInstanceInfo (0, details), TSTATUS_NOT_SUPPORTED);
    EXPECT_EQ (driver->setAsioBufferPreferredSize (handle, 1, 256, TUSBAUDIO_ASIO_BUFFER_APPLY_NOW), TSTATUS_NOT_SUPPORTED);
}
