// The Audio Class layer against the simulated TAVRA, through the driver binding and the simulated driver.

#include "device_server/usb/ClockManager.h"
#include "device_server/usb/ClockManagerImpl.h"
#include "device_server/usb/PollingTimer.h"
#include "device_server/usb/UacStateSynchroniser.h"
#include "device_server/usb/UsbAudioDevice.h"
#include "tests/device_server/usb/FakeUsbAudioDevice.h"
#include "tests/device_server/usb/SimulatedUsbAudio.h"

#include <gtest/gtest.h>

using namespace UacLib;
using tavra::test::CapturingLogger;

namespace
{
    struct SimulatedTavra : public ::testing::Test
    {
        void SetUp() override
        {
            if (! simulator.isUsable())
                GTEST_SKIP() << "the simulated driver library is not built";

            handle = simulator.plug ("tavra", id);
            ASSERT_NE (handle, nullptr);
            audio = std::make_unique<UsbAudioDevice> (handle);
            ClockManager::getInstance()->setImplementation (std::make_unique<ClockManagerImpl> (&simulator.getDriver()));
        }

        void TearDown() override
        {
            ClockManager::deleteInstance();
            audio.reset();
        }

        UacAudioUnitBase& unit (int entity) { return *audio->findUnit (entity); }
        juce::String last() { return simulator.lastRequest (id); }

        std::string id = "USB\\SIM\\" + std::string (::testing::UnitTest::GetInstance()->current_test_info()->name());
        tavra::test::SimulatedUsbAudio simulator;
        UsbDeviceHandle* handle = nullptr;
        std::unique_ptr<UsbAudioDevice> audio;
    };
}

TEST_F (SimulatedTavra, ParsesItsEntitiesFromTheDriversConfigurationDescriptor)
{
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
        std::function<int (SimulatedTavra&)> send;
        const char* logged;
    };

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
                             "GET CUR entity=58 selector=13 channel=9 length=4 data=000a" },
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
        EXPECT_EQ (c.send (*this), 0) << c.what;
        EXPECT_EQ (last(), c.logged) << c.what;
    }
}

TEST_F (SimulatedTavra, ReportsAClosedDeviceAndAnInjectedFailure)
{
    CapturingLogger log;
    int32_t value = 0;

    ASSERT_TRUE (simulator.execute ("fail " + juce::String (id) + " request entity=60 selector=6 count=1").ok);
    EXPECT_EQ (unit (60).getCur32 (6, 0, value), 2);
    EXPECT_EQ (value, 0);
    EXPECT_TRUE (log.lines.contains ("sendRequest Failed, error code: 2"));
    EXPECT_EQ (unit (60).getCur32 (6, 0, value), 0);    // only one call was to fail
    EXPECT_EQ (value, 48000);

    if (value != 0)
        UAC_LOG_USB_ERROR (2);
    EXPECT_TRUE (log.lines[log.lines.size() - 1].matchesWildcard ("SimulatedTavraTests.cpp:* - USB Error: 2", false));

    handle->getDevice().close();
    uint8_t byte = 0;
    EXPECT_EQ (unit (60).getCur32 (6, 0, value), 5);
    EXPECT_EQ (unit (60).getCur8 (6, 0, byte), 2);
    EXPECT_TRUE (log.lines.contains ("sendRequest Failed, error code: 5"));
}

TEST_F (SimulatedTavra, BringsAFrontPanelChangeToTheHandlerOfItsUnit)
{
    auto& system = *audio->findExtensionUnitsByCode (0).front();
    UacStateSynchroniser synchroniser (system, 13);
    std::vector<UacUnitControlId> seen;
    int32_t gain = 0;
    synchroniser.addHandler (58, 0, {}, [&] (UacUnitControlId change)
    {
        seen.push_back (change);
        unit (58).getCur32 (change.controlSelector, uint8_t (change.channel), gain);
    });

    PollingTimer timer;
    timer.setPollCallback ([&] { synchroniser.poll(); });
    timer.start();

    // Gain of input 2 turned to 18 dB, and a change to a unit nobody follows.
    ASSERT_TRUE (simulator.execute ("set " + juce::String (id) + " 15 1 3 01000000").ok);
    ASSERT_TRUE (simulator.execute ("set " + juce::String (id) + " 58 7 1 00120000").ok);

    EXPECT_TRUE (tavra::test::pumpMessagesUntil ([&] { return ! seen.empty(); }, 2000));
    timer.stop();

    ASSERT_EQ (seen.size(), 1u);
    EXPECT_EQ (seen[0], (UacUnitControlId { 58, 1, 7 }));
    EXPECT_EQ (gain, 18 * 256);
    EXPECT_GE (timer.getTickCount(), 2u);   // the first tick read the record queued first
}

TEST_F (SimulatedTavra, SelectsAClockSourceByItsName)
{
    auto& selector = *audio->getClockSelector (0);

    EXPECT_EQ (selector.selectClockSource (selector.getSourceId (3)), 0);
    EXPECT_EQ (simulator.execute ("get " + juce::String (id) + " 40 1 0").text, "04");

    EXPECT_EQ (ClockManager::getInstance()->setClockSource (*audio, "NO SUCH CLOCK"), 2);
    EXPECT_EQ (simulator.execute ("get " + juce::String (id) + " 40 1 0").text, "04");
}

TEST_F (SimulatedTavra, SetsAndReadsTheSampleRateAndTheAsioBufferSize)
{
    uint32_t rate = 0;
    EXPECT_EQ (ClockManager::getInstance()->setSampleRate (*audio, 96000), 0);
    EXPECT_EQ (ClockManager::getInstance()->getSampleRate (*audio, rate), 0);
    EXPECT_EQ (rate, 96000u);
    EXPECT_EQ (ClockManager::getInstance()->setSampleRate (*audio, 12345), 2);

    CapturingLogger log;
    int size = 0;
    EXPECT_EQ (setAsioBufferSize (512), 0);
    EXPECT_EQ (getAsioBufferSize (size), 0);
    EXPECT_EQ (size, 512);
    EXPECT_EQ (log.lines, juce::StringArray ("Setting ASIO Buffer to 512 samples."));

    ASSERT_TRUE (simulator.execute ("asio none").ok);
    EXPECT_EQ (getAsioBufferSize (size), 2);
    EXPECT_EQ (setAsioBufferSize (256), 2);
    ASSERT_TRUE (simulator.execute ("asio 256").ok);
}
