// The Audio Class layer against the simulated TAVRA, through the driver binding and the simulated driver.

#include "device_server/usb/uac/ClockManager.h"
#include "device_server/usb/uac/ClockManagerImpl.h"
#include "device_server/usb/uac/PollingTimer.h"
#include "device_server/usb/uac/UacStateSynchroniser.h"
#include "device_server/usb/uac/UsbAudioDevice.h"
#include "tests/device_server/usb/FakeUsbAudioDevice.h"
#include "tests/support/usb/SimulatedTavraFixture.h"

#include <gtest/gtest.h>

using namespace UacLib;
using tavra::test::LogCapture;

namespace
{
    // Adds a clock manager to the simulated device. ClockManager is reached through a static
    // instance, so each test installs an implementation bound to its own simulator's driver and
    // removes it again afterwards.
    struct SimulatedTavra : public tavra::test::SimulatedTavraFixture
    {
        void SetUp() override
        {
            SimulatedTavraFixture::SetUp();

            // A skip or fatal failure in the base SetUp only returns from that function, so it has
            // to be checked here before the simulator is used.
            if (IsSkipped() || HasFatalFailure())
                return;

            ClockManager::getInstance()->setImplementation (std::make_unique<ClockManagerImpl> (&simulator.getDriver()));
        }

        void TearDown() override
        {
            // The implementation holds a pointer to this simulator's driver, so it goes before the
            // fixture does and the next test starts with its own.
            ClockManager::deleteInstance();
            audio.reset();
        }

        // The result of findUnit is dereferenced unchecked, so pass only entities it can find;
        // clock sources and selectors are not among them.
        UacAudioUnitBase& unit (int entity) { return *audio->findUnit (entity); }
    };
}

TEST_F (SimulatedTavra, ParsesItsEntitiesFromTheDriversConfigurationDescriptor)
{
    // An assertion rather than an expectation, because front() on an empty list below would be
    // undefined.
    ASSERT_NE (audio->findExtensionUnitsByCode (0).size(), 0u);
    EXPECT_EQ (audio->findExtensionUnitsByCode (0).front()->getName(), "SYSTEM");
    EXPECT_EQ (audio->getNumClockSources(), 5);
    EXPECT_EQ (audio->getClockSource (3)->getName(), "WORD CLOCK");
    EXPECT_NE (audio->findUnit (71), nullptr);
}

TEST_F (SimulatedTavra, ReceivesTheBytesOfEachRequest)
{
    struct Case
    {
        const char* what;
        std::function<UacStatus (SimulatedTavra&)> send;
        const char* logged;
    };

    // The cases share one device and run in order: each read after a write expects the value just
    // written. Values travel as little-endian two's complement, so -2688 (0xfffff580) is sent as
    // 80f5ffff and a two-byte read of it gives 80f5. A memory address is logged as its high byte
    // in selector and its low byte in channel, so address 1 shows as selector 0, channel 1.
    const Case cases[] {
        { "RefVol write",    [] (auto& t) { return t.unit (60).setCur32 (15, 0, -2688); },
                             "SET CUR entity=60 selector=15 channel=0 length=4 data=80f5ffff" },
        { "RefVol read",     [] (auto& t) { int16_t v; return t.unit (60).getCur16 (15, 0, v); },
                             "GET CUR entity=60 selector=15 channel=0 length=2 data=80f5" },
        { "DSP router",      [] (auto& t) { return t.unit (51).setCur8 (6, 3, 45); },
                             "SET CUR entity=51 selector=6 channel=3 length=1 data=2d" },
        { "boost write",     [] (auto& t) { return t.unit (58).setCur16 (13, 9, 2560); },
                             "SET CUR entity=58 selector=13 channel=9 length=2 data=000a" },
        { "boost read",      [] (auto& t) { int32_t v; return t.unit (58).getCur32 (13, 9, v); },
                             "GET CUR entity=58 selector=13 channel=9 length=4 data=000a0000" },
        { "mixer volume",    [] (auto& t) { return t.unit (71).setCur32 (6, 17, -2688); },
                             "SET CUR entity=71 selector=6 channel=17 length=4 data=80f5ffff" },
        { "cue bus",         [] (auto& t) { return t.unit (12).setCur32 (2, 3, -1536); },
                             "SET CUR entity=12 selector=2 channel=3 length=4 data=00faffff" },
        { "delay bypass",    [] (auto& t) { uint8_t v; return t.unit (15).getCur8 (40, 16, v); },
                             "GET CUR entity=15 selector=40 channel=16 length=1 data=01" },
        { "AES none",        [] (auto& t) { return t.unit (63).setCur32 (6, 5, -1); },
                             "SET CUR entity=63 selector=6 channel=5 length=4 data=ffffffff" },
        { "Pre PPM",         [] (auto& t) { uint8_t v[32]; return t.unit (14).getMem (0, v, 32); },
                             "GET MEM entity=14 selector=0 channel=0 length=32 data=e803d007b80ba00f88137017581b401f28231027f82ae02ec832b036983a803e" },
        { "Mixer Outputs",   [] (auto& t) { uint8_t v[12]; return t.unit (71).getMem (1, v, 12); },
                             "GET MEM entity=71 selector=0 channel=1 length=12 data=f401e803dc05d007c409b80b" },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (c.send (*this), statusOk) << c.what;
        // Only the latest request is compared, so this has to follow its own send before the next
        // case runs.
        EXPECT_EQ (last(), c.logged) << c.what;
    }
}

TEST_F (SimulatedTavra, ReportsAClosedDeviceAndAnInjectedFailure)
{
    LogCapture log;
    int32_t value = 0;

    // The failure is limited to one matching request, which lets the same read be repeated below
    // to show that the device recovers.
    ASSERT_TRUE (simulator.execute ("fail " + juce::String (id) + " request entity=60 selector=6 count=1").ok);
    EXPECT_EQ (unit (60).getCur32 (6, 0, value), statusFailed);
    // A failed read leaves the caller's value at the 0 it started with.
    EXPECT_EQ (value, 0);
    EXPECT_TRUE (log.getLines().contains ("sendRequest Failed, error code: 2"));
    EXPECT_EQ (unit (60).getCur32 (6, 0, value), statusOk);    // only one call was to fail
    EXPECT_EQ (value, 48000);

    // The value is 48000 by now, so the branch is taken and the macro is used as the body of an if
    // without braces. The wildcard below stands for the line number it logs.
    if (value != 0)
        UAC_LOG_USB_ERROR (statusFailed);
    EXPECT_TRUE (log.getLines()[log.getLines().size() - 1].matchesWildcard ("SimulatedTavraTests.cpp:* - USB Error: 2", false));

    handle->getDevice().close();
    uint8_t byte = 0;
    // The closed device is reported differently by width: the four-byte read passes on the closed
    // status, while the one-byte read returns the general failure. The log names code 5.
    EXPECT_EQ (unit (60).getCur32 (6, 0, value), statusDeviceClosed);
    EXPECT_EQ (unit (60).getCur8 (6, 0, byte), statusFailed);
    EXPECT_TRUE (log.getLines().contains ("sendRequest Failed, error code: 5"));
}

TEST_F (SimulatedTavra, BringsAFrontPanelChangeToTheHandlerOfItsUnit)
{
    auto& system = *audio->findExtensionUnitsByCode (0).front();
    // The synchroniser reads change records through control 13 of the system unit and passes each
    // to the handler registered for its unit.
    UacStateSynchroniser synchroniser (system, 13);
    std::vector<UacUnitControlId> seen;
    int32_t gain = 0;
    // A change names the unit, channel and selector but carries no value, so the handler asks the
    // device for the new gain itself.
    synchroniser.addHandler (58, 0, {}, [&] (UacUnitControlId change)
    {
        seen.push_back (change);
        unit (58).getCur32 (change.controlSelector, uint8_t (change.channel), gain);
    });

    PollingTimer timer;
    // The callback refers to the synchroniser, which is declared earlier and so outlives the
    // timer.
    timer.setPollCallback ([&] { synchroniser.poll(); });
    timer.start();

    // Gain of input 2 turned to 18 dB, and a change to a unit nobody follows.
    ASSERT_TRUE (simulator.execute ("set " + juce::String (id) + " 15 1 3 01000000").ok);
    // The bytes 00 12 00 00 are 0x1200, or 4608, which is 18 dB in steps of 1/256 dB.
    ASSERT_TRUE (simulator.execute ("set " + juce::String (id) + " 58 7 1 00120000").ok);

    EXPECT_TRUE (tavra::test::pumpMessagesUntil ([&] { return ! seen.empty(); }));
    timer.stop();

    // Both changes were queued, but unit 15 has no handler, so its record is consumed without a
    // call.
    ASSERT_EQ (seen.size(), 1u);
    EXPECT_EQ (seen[0], (UacUnitControlId { 58, 1, 7 }));
    EXPECT_EQ (gain, 18 * 256);
    EXPECT_GE (timer.getTickCount(), 2u);   // the first tick read the record queued first
}

TEST_F (SimulatedTavra, IdleClocksWakeTheMessageThreadOnlyForDueMetersAndStillBringAClockChangeToTheirListeners)
{
    struct EveryTenthCall : public PollingTimer::Listener
    {
        int calls = 0;
        void pollingTimerCallback() override       { ++calls; }
        // Counts down from 10 to 1 and starts over: after 3 calls it returns 7, after 10 calls it
        // returns 10 again. The timer can use it to leave the message thread asleep until a call
        // is due.
        int getCallsUntilDue() const override      { return 10 - calls % 10; }
    } meters;

    struct Rates : public UacClockSource::Listener
    {
        std::vector<uint32_t> seen;
        void clockSourceRateChanged (UacClockSource& source) override { seen.push_back (source.getSampleRate()); }
    } rates;

    auto& clock = *audio->getClockSource (0);
    auto& selector = *audio->getClockSelector (0);
    clock.addListener (&rates);
    LogCapture log;

    PollingTimer timer;
    timer.addListener (&clock);
    timer.addListener (&selector);
    timer.addListener (&meters);
    timer.start();

    // The first polls report what the clocks are; from then on they are idle.
    ASSERT_TRUE (tavra::test::pumpMessagesUntil ([&] { return rates.seen.size() == 1 && selector.getSelectedPin() != 0; }));
    const auto rateBefore = rates.seen[0];
    // The baselines are taken only after the first reports, so the wakes those needed are not
    // counted against the idle period. Thread ticks go on while the message thread sleeps; wakes
    // count how often it was called.
    const auto ticksBefore = timer.getThreadTickCount();
    const auto wakesBefore = timer.getWakeCount();

    // About half a second of idle ticks, however long a loaded build takes for them.
    ASSERT_TRUE (tavra::test::pumpMessagesUntil ([&] { return timer.getThreadTickCount() - ticksBefore >= 100; }));
    const auto ticks = timer.getThreadTickCount() - ticksBefore;
    const auto wakes = timer.getWakeCount() - wakesBefore;

    // For 100 ticks this allows 100 / 20 + 2 = 7 wakes; the 2 leaves room for where the
    // measurement starts and ends.
    EXPECT_LE (wakes, ticks / 20 + 2) << ticks << " ticks";   // a meter send every tenth call: every 20th tick

    // A rate change seen only by polling (no change record) reaches the listener with its log line.
    const uint32_t changed = rateBefore == 44100 ? 48000 : 44100;
    const uint8_t littleEndian[] { uint8_t (changed), uint8_t (changed >> 8), uint8_t (changed >> 16), uint8_t (changed >> 24) };
    const auto hex = juce::String::toHexString (littleEndian, 4, 0);
    // With noqueue the device queues no change record, so the listener can learn of the new rate
    // only from the clock's own poll.
    ASSERT_TRUE (simulator.execute ("set " + juce::String (id) + " " + juce::String (clock.getId()) + " 1 0 " + hex + " noqueue").ok);

    EXPECT_TRUE (tavra::test::pumpMessagesUntil ([&] { return rates.seen.size() == 2; }));
    timer.stop();
    timer.removeListener (&clock);
    timer.removeListener (&selector);

    // Exactly two entries: the polls in between, which found the same rate, must not notify the
    // listener again.
    EXPECT_EQ (rates.seen, (std::vector<uint32_t> { rateBefore, changed }));
    EXPECT_EQ (log.count ("Poll " + clock.getClockTypeName() + " SR: " + juce::String (changed)), 1);
    // The selector was polled all along but its pin did not change, so its line appears just once.
    EXPECT_EQ (log.count (juce::String (selector.getId()) + ": " + juce::String (selector.getSelectedPin())), 1);
}

TEST_F (SimulatedTavra, SelectsAClockSourceByItsName)
{
    auto& selector = *audio->getClockSelector (0);

    EXPECT_EQ (selector.selectClockSource (selector.getSourceId (3)), statusOk);
    // The source at index 3 is pin 4 on the device, as pins count from 1.
    EXPECT_EQ (simulator.execute ("get " + juce::String (id) + " 40 1 0").text, "04");

    EXPECT_EQ (ClockManager::getInstance()->setClockSource (*audio, "NO SUCH CLOCK"), statusFailed);
    // An unknown name must fail without disturbing the selection made above.
    EXPECT_EQ (simulator.execute ("get " + juce::String (id) + " 40 1 0").text, "04");
}

TEST_F (SimulatedTavra, ClockCallsOnAClosedDeviceFailWithoutReachingTheDriver)
{
    ASSERT_EQ (handle->getDevice().close(), statusOk);
    // Cleared after closing, so that the recorded calls are only those the clock manager makes
    // from here on.
    simulator.execute ("clear-calls");

    uint32_t rate = 0;
    EXPECT_EQ (ClockManager::getInstance()->setSampleRate (*audio, 96000), statusFailed);
    EXPECT_EQ (ClockManager::getInstance()->getSampleRate (*audio, rate), statusFailed);
    EXPECT_EQ (ClockManager::getInstance()->setClockSource (*audio, "WORD CLOCK"), statusFailed);
    const auto calls = simulator.execute ("calls").text;

    // The failed statuses alone would not tell a refusal in the clock manager from one in the
    // driver, so the recorded calls are searched for each function.
    for (const auto* function : { "TUSBAUDIO_SetSampleRate", "TUSBAUDIO_GetCurrentSampleRate",
                                  "TUSBAUDIO_GetSupportedClockSources", "TUSBAUDIO_SetCurrentClockSource" })
        EXPECT_EQ (calls.find (function), std::string::npos) << calls;
}

TEST_F (SimulatedTavra, SetsAndReadsTheSampleRateAndTheAsioBufferSize)
{
    uint32_t rate = 0;
    EXPECT_EQ (ClockManager::getInstance()->setSampleRate (*audio, 96000), statusOk);
    EXPECT_EQ (ClockManager::getInstance()->getSampleRate (*audio, rate), statusOk);
    EXPECT_EQ (rate, 96000u);
    EXPECT_EQ (ClockManager::getInstance()->setSampleRate (*audio, 12345), statusFailed);

    // Capturing starts after the sample rate calls, so the comparison below covers the buffer
    // calls alone. It expects one line in all, which means reading the size logs nothing.
    LogCapture log;
    int size = 0;
    EXPECT_EQ (setAsioBufferSize (512), statusOk);
    EXPECT_EQ (getAsioBufferSize (size), statusOk);
    EXPECT_EQ (size, 512);
    EXPECT_EQ (log.getLines(), juce::StringArray ("Setting ASIO Buffer to 512 samples."));

    ASSERT_TRUE (simulator.execute ("asio none").ok);
    // With no ASIO buffer in the simulator, both reading and setting must report failure.
    EXPECT_EQ (getAsioBufferSize (size), statusFailed);
    EXPECT_EQ (setAsioBufferSize (256), statusFailed);
    ASSERT_TRUE (simulator.execute ("asio 256").ok);
}

TEST_F (SimulatedTavra, AnswersEveryControlTheDeviceModelsAddressInTheWidthsTheyUse)
{
    // (entity, selector, channels, GET width, SET width); 0 means the models never make that request.
    struct Control
    {
        int entity, selector;
        std::vector<int> channels;
        size_t getWidth, setWidth;
    };

    // Both ends are included: range (0, 16) gives 17 channels.
    auto range = [] (int from, int to) { std::vector<int> v; for (int c = from; c <= to; ++c) v.push_back (c); return v; };

    // A control has several rows where its widths differ by request or channel. Selector 6 of unit
    // 51 is read as four bytes on channel 0 but written as one byte on channels 0 to 15, and
    // control 1 of entity 40 is read in both widths.
    const Control controls[] {
        // system unit: sample rate, function key, error code, reference volume, reset, reboot, renderer
        { 60, 6,   { 0 }, 4, 4 }, { 60, 16, { 0 }, 4, 4 }, { 60, 17, { 0 }, 4, 0 }, { 60, 15, { 0 }, 2, 4 },
        { 60, 9,   { 0 }, 0, 4 }, { 60, 255, { 0 }, 0, 4 }, { 60, 11, { 0 }, 4, 4 },
        // clock sources and the clock selector
        { 41, 1, { 0 }, 4, 0 }, { 41, 2, { 0 }, 1, 0 }, { 42, 1, { 0 }, 4, 0 }, { 42, 2, { 0 }, 1, 0 },
        { 43, 1, { 0 }, 4, 0 }, { 43, 2, { 0 }, 1, 0 }, { 44, 1, { 0 }, 4, 0 }, { 44, 2, { 0 }, 1, 0 },
        { 45, 1, { 0 }, 4, 0 }, { 45, 2, { 0 }, 1, 0 }, { 40, 1, { 0 }, 4, 0 }, { 40, 1, { 0 }, 1, 0 },
        // inputs
        { 58, 7, range (0, 1), 4, 4 }, { 58, 6, range (0, 1), 4, 4 }, { 58, 10, range (0, 1), 4, 4 },
        { 58, 12, range (0, 17), 4, 4 }, { 58, 13, range (0, 17), 4, 2 },
        // DSP input
        { 14, 2, { 0 }, 4, 4 }, { 14, 9, { 0 }, 1, 4 }, { 14, 13, { 0 }, 1, 4 },
        // room correction and the crossover attenuation
        { 65, 6, range (1, 16), 4, 4 }, { 65, 33, range (1, 16), 4, 4 }, { 65, 34, range (0, 16), 4, 4 },
        { 15, 12, { 0 }, 2, 4 },
        // outputs and solo
        { 15, 1, range (0, 18), 4, 4 }, { 15, 2, range (0, 18), 4, 4 }, { 15, 8, range (0, 16), 4, 4 },
        { 15, 10, { 0 }, 4, 4 }, { 15, 11, { 0 }, 4, 4 }, { 15, 40, range (1, 16), 1, 4 },
        { 70, 6, range (0, 16), 4, 4 },
        // routers
        { 51, 6, { 0 }, 4, 0 }, { 51, 6, range (0, 15), 0, 1 },
        { 54, 6, { 0, 17, 19 }, 4, 4 }, { 54, 6, { 18, 20 }, 0, 4 },
        { 63, 6, range (0, 15), 4, 4 },
        // mixer and cue bus
        { 71, 6, range (0, 71), 4, 4 }, { 71, 7, range (0, 71), 4, 2 },
        { 71, 8, range (0, 23), 4, 4 }, { 71, 9, range (0, 23), 4, 4 }, { 71, 10, range (0, 23), 4, 4 },
        { 12, 1, range (0, 6), 4, 4 }, { 12, 2, range (0, 6), 2, 4 },
        // profile manager and slots
        { 66, 6, { 0 }, 4, 4 }, { 66, 13, { 0 }, 4, 0 }, { 66, 14, { 0 }, 4, 0 }, { 66, 8, { 0 }, 0, 4 },
        { 66, 9, { 0 }, 0, 4 }, { 66, 11, { 0 }, 0, 4 }, { 66, 7, { 0 }, 0, 32 }, { 66, 15, { 0 }, 0, 32 },
        { 67, 6, range (0, 31), 32, 32 }, { 67, 7, range (0, 31), 4, 4 }, { 67, 9, range (0, 31), 4, 0 },
        { 67, 10, range (0, 31), 4, 0 },
    };

    // Clock entities are not among the units findUnit searches.
    auto entity = [this] (int id) -> UacUnitBase*
    {
        if (auto* u = audio->findUnit (id))
            return u;

        if (auto* source = audio->findClockSource (id))
            return source;

        for (int i = 0; i < audio->getNumClockSelectors(); ++i)
            if (audio->getClockSelector (i)->getId() == id)
                return audio->getClockSelector (i);

        return nullptr;
    };

    for (const auto& c : controls)
    {
        auto* u = entity (c.entity);
        // Ends the test at once, since the pointer is used for every channel below; the message
        // names the missing entity.
        ASSERT_NE (u, nullptr) << "entity " << c.entity;

        for (auto channel : c.channels)
        {
            const auto what = "entity " + std::to_string (c.entity) + " selector " + std::to_string (c.selector)
                              + " channel " + std::to_string (channel);
            // Large enough for the wider of the two requests and zeroed, so a control that is
            // never read is written as 0.
            std::vector<uint8_t> bytes (std::max (c.getWidth, c.setWidth), 0);

            // The read has to come first, because the write below sends what it left in the
            // buffer.
            if (c.getWidth > 0)
            {
                EXPECT_EQ (u->getCurBytes (uint8_t (c.selector), uint8_t (channel), bytes.data(), c.getWidth), statusOk) << what << " GET";
            }

            // A write width of 32 marks a text. The fill stops one byte short of the end, so a
            // name that is only written keeps its terminating zero.
            if (c.setWidth > 0)
            {
                // A text of its full width; numbers as the device already holds them (or 0).
                if (c.setWidth == 32)
                    std::fill (bytes.begin(), bytes.end() - 1, uint8_t ('A'));

                EXPECT_EQ (u->setCurBytes (uint8_t (c.selector), uint8_t (channel), bytes.data(), c.setWidth), statusOk) << what << " SET";
            }
        }
    }

    // Memory reads: meter banks, a channel's band records and coefficient blocks, a profile page.
    struct Memory
    {
        int entity;
        uint16_t address;
        size_t length;
    };

    // Unit 65 is read at its first and last channel: 0x0100 and 0x1000 are the band records of
    // channels 1 and 16, 21 records of 8 bytes. 0x8100 is channel 1 at rate 0 and 0x9060 channel
    // 16 at rate 3, each 20 sets of 20 bytes. For unit 66, 0x1f8f is slot 31, page 143, the last
    // page of a slot.
    const Memory reads[] {
        { 14, 0, 32 }, { 15, 0, 32 }, { 71, 0, 48 }, { 71, 1, 12 },
        { 65, 0x0100, 168 }, { 65, 0x1000, 168 }, { 65, 0x8100, 400 }, { 65, 0x9060, 400 },
        { 66, 0x0000, 256 }, { 66, 0x1f8f, 256 },
    };

    for (const auto& m : reads)
    {
        std::vector<uint8_t> bytes (m.length);
        uint32_t delivered = 0;
        // Only the status is checked, not the delivered length, because a profile page may rightly
        // come back short or empty.
        EXPECT_EQ (audio->findUnit (m.entity)->getMemWithLength (m.address, bytes.data(), m.length, delivered), statusOk)
            << "entity " << m.entity << " address " << m.address;
    }
}
