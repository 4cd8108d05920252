#include "platform/usbaudio/TUsbAudioApi.h"
#include "platform/usbaudio_sim/UsbAudioSimControl.h"

#include "tests/support/CountedAllocations.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

using tavra::test::allocations::madeBy;

// The driver's requests are what a device's polling and meters make all the time: once the device's
// request log has gone round, answering them allocates nothing, through the exported functions and the
// simulator alike.
TEST (SimulatedDriverRequests, AllocateNothingOnceTheRequestLogHasGoneRound)
{
    auto control = usbaudiosim::Control::inProcess (USBAUDIO_SIM_LIBRARY);
    ASSERT_TRUE (control.isUsable());
    ASSERT_TRUE (control.execute ("unplug all").ok);
    ASSERT_FALSE (control.plug ("tavra").empty());

    auto* library = ::dlopen (USBAUDIO_SIM_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE (library, nullptr);
    auto* enumerate = reinterpret_cast<decltype (TUSBAUDIO_EnumerateDevices)*> (::dlsym (library, "TUSBAUDIO_EnumerateDevices"));
    auto* open = reinterpret_cast<decltype (TUSBAUDIO_OpenDeviceByIndex)*> (::dlsym (library, "TUSBAUDIO_OpenDeviceByIndex"));
    auto* get = reinterpret_cast<decltype (TUSBAUDIO_AudioControlRequestGet)*> (::dlsym (library, "TUSBAUDIO_AudioControlRequestGet"));
    auto* set = reinterpret_cast<decltype (TUSBAUDIO_AudioControlRequestSet)*> (::dlsym (library, "TUSBAUDIO_AudioControlRequestSet"));
    ASSERT_TRUE (enumerate != nullptr && open != nullptr && get != nullptr && set != nullptr);

    ASSERT_EQ (enumerate(), TSTATUS_SUCCESS);
    TUsbAudioHandle handle = 0;
    ASSERT_EQ (open (0, &handle), TSTATUS_SUCCESS);

    uint8_t buffer[256] {};
    uint32_t transferred = 0;
    int failures = 0;

    // The change queue, a clock's rate, a block of DSP memory and a level write, as the server makes them.
    auto requests = [&]
    {
        failures += get (handle, 60, TUSBAUDIO_REQUEST_CUR, 13, 0, buffer, 4, &transferred, 1000) != TSTATUS_SUCCESS;
        failures += get (handle, 45, TUSBAUDIO_REQUEST_CUR, 1, 0, buffer, 4, &transferred, 1000) != TSTATUS_SUCCESS;
        failures += get (handle, 66, TUSBAUDIO_REQUEST_MEM, 0, 0, buffer, sizeof (buffer), &transferred, 1000) != TSTATUS_SUCCESS;
        const int32_t level = -20 * 256;
        failures += set (handle, 15, TUSBAUDIO_REQUEST_CUR, 2, 0, &level, 4, &transferred, 1000) != TSTATUS_SUCCESS;
    };

    // Round the log (10000 requests) once: its slots take their room then.
    for (int i = 0; i < 2600; ++i)
        requests();

    ASSERT_EQ (failures, 0);
    EXPECT_EQ (madeBy ([&] { for (int i = 0; i < 1000; ++i) requests(); }), 0);
    EXPECT_EQ (failures, 0);

    // The counting sees allocations: a control command allocates its reply.
    EXPECT_GT (madeBy ([&] { control.execute ("list"); }), 0);

    control.execute ("unplug all");
    ::dlclose (library);
}
