/*
 * Drives clock sources and a clock selector, parsed from a built descriptor, against a fake device
 * whose control values the tests set. A change record or a polling callback makes an entity read
 * its control again, and what changed shows up in the listener counts and the captured log lines.
 * Selecting a source takes another path: the selector turns the given id into a name and hands
 * that name to the implementation installed in the ClockManager singleton, which is deleted again
 * at the end of the test.
 */
#include "device_server/usb/uac/ClockManager.h"
#include "device_server/usb/uac/UsbAudioDevice.h"
#include "tests/device_server/usb/FakeUsbAudioDevice.h"
#include "tests/device_server/usb/UacDescriptorBuilder.h"

#include <gtest/gtest.h>

using namespace UacLib;
using tavra::test::LogCapture;
using tavra::test::FakeUsbAudioDevice;

namespace
{
    // Attribute value 3 makes 41 an INTERNAL_PROGRAMMABLE source. String indexes 10 and 11 name
    // two sources, and index 0 leaves 43 without a name.
    std::vector<uint8_t> clockedDevice()
    {
        tavra::test::UacDescriptorBuilder builder;
        builder.header (0).clockSource (41, 3, 10).clockSource (42, 0, 11).clockSource (43, 0, 0)
               .clockSelector (40, { 41, 42, 43 }).closeHeader();
        return builder.get();
    }

    struct Recorder : public UacClockSource::Listener, public UacClockSelector::Listener
    {
        int rates = 0, validities = 0, selections = 0;
        void clockSourceRateChanged (UacClockSource&) override       { ++rates; }
        void clockSourceValidityChanged (UacClockSource&) override   { ++validities; }
        void clockSelectorChanged (UacClockSelector&) override       { ++selections; }
    };

    struct NamesOnly : public ClockManagerImplBase
    {
        juce::StringArray asked;
        // Records the names in the order asked and accepts one of them, so a test sees both what
        // was passed on and how the answer comes back.
        UacStatus setClockSource (const UsbAudioDevice&, const juce::String& name) override { asked.add (name); return name == "ADAT" ? statusOk : statusFailed; }
        UacStatus setSampleRate (const UsbAudioDevice&, uint32_t) override  { return statusFailed; }
        UacStatus getSampleRate (const UsbAudioDevice&, uint32_t&) override { return statusFailed; }
        UacStatus getAsioBufferSize (int&) override                         { return statusFailed; }
        UacStatus setAsioBufferSize (int) override                          { return statusFailed; }
    };

    struct ClockFixture : public ::testing::Test
    {
        ClockFixture()
        {
            device.strings[10] = "INTERNAL";
            device.strings[11] = "ADAT";
            // Control 1 is the rate, lowest byte first: 0x80, 0xBB is 0xBB80. Control 2 is the
            // validity.
            device.setCur (41, 1, 0, { 0x80, 0xBB, 0, 0 });   // 48000
            device.setCur (41, 2, 0, { 1 });
            device.setCur (40, 1, 0, { 1 });
            audio->getClockSource (0)->addListener (&recorder);
            audio->getClockSelector (0)->addListener (&recorder);
        }

        FakeUsbAudioDevice device { clockedDevice() };
        std::unique_ptr<UsbAudioDevice> audio = device.parse();
        Recorder recorder;
        LogCapture log;
    };
}

using UacClocks = ClockFixture;

TEST_F (UacClocks, ReadRateAndValidityWhenTheDeviceReportsThem)
{
    auto& source = *audio->getClockSource (0);
    source.handleStateChange ({ 41, 0, 1 });
    source.handleStateChange ({ 41, 0, 2 });
    // Control 3 is neither rate nor validity, so both counts stay at 1 and no third log line
    // appears.
    source.handleStateChange ({ 41, 0, 3 });

    EXPECT_EQ (source.getSampleRate(), 48000u);
    EXPECT_TRUE (source.isValid());
    EXPECT_EQ (recorder.rates, 1);
    EXPECT_EQ (recorder.validities, 1);
    EXPECT_EQ (log.getLines(), juce::StringArray ({ "41 INTERNAL_PROGRAMMABLE: 48000", "41 INTERNAL_PROGRAMMABLE valid: 1" }));
}

TEST_F (UacClocks, TellListenersOnlyOfWhatChangedWhenPolled)
{
    auto& source = *audio->getClockSource (0);
    source.pollingTimerCallback();
    // Reads the same values as the first poll and so notifies nobody; the third poll finds only
    // the rate changed, which gives 2 rates and 1 validity.
    source.pollingTimerCallback();
    device.setCur (41, 1, 0, { 0x44, 0xAC, 0, 0 });   // 44100
    source.pollingTimerCallback();

    EXPECT_EQ (recorder.rates, 2);
    EXPECT_EQ (recorder.validities, 1);
    EXPECT_EQ (log.getLines().joinIntoString ("|"), "Poll INTERNAL_PROGRAMMABLE SR: 48000|Poll INTERNAL_PROGRAMMABLE validity: 1"
                                               "|Poll INTERNAL_PROGRAMMABLE SR: 44100");
}

TEST_F (UacClocks, FollowTheSelectedPinOfTheClockSelector)
{
    auto& selector = *audio->getClockSelector (0);
    selector.pollingTimerCallback();
    // Pin 1 is already known from the first poll, so only that poll and the move to pin 2 count as
    // selections.
    selector.pollingTimerCallback();
    device.setCur (40, 1, 0, { 2 });
    selector.handleStateChange ({ 40, 0, 1 });

    EXPECT_EQ (selector.getSelectedPin(), 2);
    EXPECT_EQ (recorder.selections, 2);
    EXPECT_EQ (log.getLines(), juce::StringArray ({ "40: 1", "40: 2" }));
}

TEST_F (UacClocks, SelectAClockSourceByTheNameOfItsEntity)
{
    // The manager takes ownership, so this raw pointer is good only until deleteInstance below.
    auto* names = new NamesOnly();
    ClockManager::getInstance()->setImplementation (std::unique_ptr<ClockManagerImplBase> (names));
    auto& selector = *audio->getClockSelector (0);

    // getSourceId counts from 0: index 1 is source 42, whose string is ADAT.
    EXPECT_EQ (selector.selectClockSource (selector.getSourceId (1)), statusOk);
    EXPECT_EQ (selector.selectClockSource (41), statusFailed);   // the driver does not list it
    EXPECT_EQ (selector.selectClockSource (43), statusFailed);   // no name: the driver is not asked
    EXPECT_EQ (selector.selectClockSource (99), statusFailed);   // no such clock source
    EXPECT_EQ (names->asked, juce::StringArray ({ "ADAT", "INTERNAL" }));

    ClockManager::deleteInstance();
}
