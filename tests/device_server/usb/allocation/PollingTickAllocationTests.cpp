#include "device_server/usb/uac/PollingTimer.h"
#include "device_server/usb/uac/UacStateSynchroniser.h"
#include "device_server/usb/uac/UsbAudioDevice.h"
#include "tests/support/usb/SimulatedUsbAudio.h"

#include "tests/support/CountedAllocations.h"

#include <gtest/gtest.h>

using tavra::test::allocations::madeBy;

// A device at rest is polled 200 times a second: a tick that finds its change queue empty is one read
// through the driver binding and allocates nothing, once the simulated device's request log has gone
// round (its slots then keep their room).
TEST (PollingTick, WithAnEmptyChangeQueueAllocatesNothingThroughTheDriverBinding)
{
    tavra::test::SimulatedUsbAudio simulator;
    ASSERT_TRUE (simulator.isUsable());
    auto* handle = simulator.plug ("tavra", "USB\\SIM\\TICKALLOC");
    ASSERT_NE (handle, nullptr);

    UacLib::UsbAudioDevice audio (handle);
    UacLib::UacStateSynchroniser synchroniser (*audio.findExtensionUnitsByCode (0).front(), 13);
    int records = 0;
    synchroniser.addHandler (15, 0, {}, [&] (UacLib::UacUnitControlId) { ++records; });

    UacLib::PollingTimer timer;
    timer.stop();
    synchroniser.attachTo (timer);

    for (int i = 0; i < 10500; ++i)
        timer.timerCallback();

    EXPECT_EQ (madeBy ([&] { for (int i = 0; i < 1000; ++i) timer.timerCallback(); }), 0);
    EXPECT_EQ (records, 0);

    // The ticks did read the queue, and the counting sees allocations.
    EXPECT_GT (simulator.countRequests ("USB\\SIM\\TICKALLOC", "GET CUR entity=60 selector=13"), 0);
    EXPECT_GT (madeBy ([&] { simulator.execute ("list"); }), 0);
}
