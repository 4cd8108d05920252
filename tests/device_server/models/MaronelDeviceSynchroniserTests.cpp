/*
 * Drives a synchroniser against a fake device whose change queue the tests fill by hand. A direct
 * call of timerCallback() is one tick: it reads queued records up to the end or a limit, turns a
 * record's three numbers into an id and calls the handler kept for that id. One test runs the real
 * timer instead, because it checks that the timer stops. Errors go through the controls' callback
 * into a list, so a test can count the reports.
 */
#include "device_server/models/tavra_mini/MaronelDeviceSynchroniser.h"
#include "shared/model/values/ParameterModel.h"
#include "tests/support/models/FakeMaronelDevice.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

using Controls = MaronelDeviceControlsManager;
using tavra::test::FakeMaronelDevice;

namespace
{
    class SynchroniserWithFakeMini : public ::testing::Test
    {
    protected:
        FakeMaronelDevice mini;
        std::vector<std::string> errors;
        // Members are built in the order they are declared: the device must come before the
        // controls that point to it, and the controls before the synchroniser that takes them.
        Controls controls { &mini, [this] (auto*, const std::exception& e) { errors.push_back (e.what()); } };
        MaronelDeviceSynchroniser synchroniser { controls };
        std::vector<int> calls;

        MaronelDeviceSynchroniser::Handler recordCalls()
        {
            return [this] (int id) { calls.push_back (id); };
        }
    };

    // An id packs a record's three numbers, one byte each: (5, 3, 0) is 0x50300 and (5, 10, 0) is
    // 0x50A00.
    constexpr int masterVolume = 0x50300;
    constexpr int mono = 0x50A00;
}

TEST_F (SynchroniserWithFakeMini, CallsANewHandlerAtOnceAndKeepsTheFirstOfAnId)
{
    std::vector<std::string> seen;
    synchroniser.addHandler (mono, [&] (int) { seen.push_back ("first"); });
    synchroniser.addHandler (mono, [&] (int) { seen.push_back ("second"); });
    EXPECT_EQ (seen, (std::vector<std::string> { "first", "second" }));

    mini.queueChange (5, 10, 0);
    mini.queueEnd();
    synchroniser.timerCallback();

    EXPECT_EQ (seen, (std::vector<std::string> { "first", "second", "first" }));
}

TEST_F (SynchroniserWithFakeMini, DrainsTheQueueInOneTickAndDropsRecordsNobodyRegistered)
{
    synchroniser.addHandler (masterVolume, recordCalls());
    synchroniser.addHandler (0x20301, recordCalls());
    // Registering has already called both handlers; without this, those calls would be counted
    // with the tick's.
    calls.clear();

    mini.queueChange (5, 3, 0);
    mini.queueChange (2, 3, 1);
    mini.queueChange (7, 3, 0); // nobody listens
    mini.queueEnd();
    mini.queueChange (5, 3, 0); // after the end: the next tick's

    synchroniser.timerCallback();
    EXPECT_EQ (calls, (std::vector<int> { masterVolume, 0x20301 }));
    EXPECT_EQ (mini.changeReads, 4) << "three records and the end, one request each";

    synchroniser.timerCallback();
    EXPECT_EQ (calls.back(), masterVolume);
    EXPECT_EQ (mini.changeReads, 6) << "a record, then the empty reply";
}

TEST_F (SynchroniserWithFakeMini, ReadsABoundedNumberOfRecordsInOneTick)
{
    // A device whose queue never ends must not hold the message thread.
    for (int i = 0; i < MaronelDeviceSynchroniser::maxRecordsPerTick + 10; ++i)
        mini.queueChange (5, 3, 0);

    synchroniser.timerCallback();
    EXPECT_EQ (mini.changeReads, MaronelDeviceSynchroniser::maxRecordsPerTick);

    synchroniser.timerCallback();
    // The first tick left 10 records; the second reads those and the empty reply, 11 more
    // requests.
    EXPECT_EQ (mini.changeReads, MaronelDeviceSynchroniser::maxRecordsPerTick + 11);
}

TEST_F (SynchroniserWithFakeMini, SendsTheMetersAfterEachTick)
{
    int ticks = 0;
    synchroniser.setTickCallback ([&] { ++ticks; });

    synchroniser.timerCallback();
    synchroniser.timerCallback();

    EXPECT_EQ (ticks, 2);
}

TEST_F (SynchroniserWithFakeMini, StopsForGoodAtTheFirstFailedReadAndReportsItOnce)
{
    int ticks = 0;
    synchroniser.setTickCallback ([&] { ++ticks; });
    synchroniser.startTimer (MaronelDeviceSynchroniser::intervalMs);
    // A tick must have happened first, or the stopped timer below could be one that had not run at
    // all.
    ASSERT_TRUE (tavra::test::pumpMessagesUntil ([&] { return ticks > 0; }));

    mini.failing = true;
    tavra::test::pumpMessagesFor (100);

    EXPECT_FALSE (synchroniser.isTimerRunning());
    EXPECT_EQ (errors, (std::vector<std::string> { "failed to send get control request errCode: LIBUSB_ERROR_TIMEOUT" }));
}

// The read-back pattern of the models: a device change reaches the parameter silently; a failed read
// leaves the parameter as it was.
TEST_F (SynchroniserWithFakeMini, ReadBackUpdatesTheParameterSilentlyAndKeepsItWhenTheReadFails)
{
    juce::ValueTree outputs ("Outputs");
    shared::ParameterModel<float> volume (outputs, nullptr, "Vol");
    int echoes = 0;
    volume.onValueChanged = [&] (float) { ++echoes; };

    synchroniser.addHandler (masterVolume, [&] (int id) {
        if (const auto raw = controls.readValue (id, Controls::ValueWidth::bits32))
            volume.setValue (Controls::fromFixedPoint (Controls::lowSigned16 (*raw)), shared::ParameterModelBase::silent);
    });
    EXPECT_FLOAT_EQ (volume.value, -10.0f) << "read at registration";

    // Low byte first: the low 16 bits are 0xFB00, which is -1280 as a signed number, and -1280 /
    // 256 is -5. The key's last two numbers are in the other order from those of the queued record
    // (5, 3, 0).
    mini.parameters[{ 5, 0, 3 }] = { 0x00, 0xFB, 0xFF, 0xFF }; // -5 dB
    mini.queueChange (5, 3, 0);
    synchroniser.timerCallback();
    EXPECT_FLOAT_EQ (volume.value, -5.0f);
    EXPECT_FLOAT_EQ (static_cast<float> (outputs.getChild (0)["value"]), -5.0f);

    // The queue can still be read, so the handler runs; readValue() gives it nothing and it skips
    // setValue().
    mini.failingParameterReads = true;
    mini.queueChange (5, 3, 0);
    synchroniser.timerCallback();

    EXPECT_FLOAT_EQ (volume.value, -5.0f) << "a failed read must not show 0 dB";
    EXPECT_EQ (errors.size(), 1u);
    EXPECT_EQ (echoes, 0) << "read-backs are not echoed to the device";
}
