#include "device_server/usb/uac/PollingTimer.h"
#include "device_server/usb/uac/UacStateSynchroniser.h"
#include "device_server/usb/uac/UsbAudioDevice.h"
#include "tests/support/usb/SimulatedUsbAudio.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

namespace
{
    // Allocations made by the thread that counts, while it counts.
    thread_local bool counting = false;
    thread_local long allocations = 0;

    void* allocate (std::size_t size)
    {
        if (counting)
            ++allocations;

        if (auto* p = std::malloc (size == 0 ? 1 : size))
            return p;

        throw std::bad_alloc();
    }
}

void* operator new (std::size_t size)                                   { return allocate (size); }
void* operator new[] (std::size_t size)                                 { return allocate (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept   { try { return allocate (size); } catch (...) { return nullptr; } }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept { try { return allocate (size); } catch (...) { return nullptr; } }
void operator delete (void* p) noexcept                                 { std::free (p); }
void operator delete[] (void* p) noexcept                               { std::free (p); }
void operator delete (void* p, std::size_t) noexcept                    { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept                  { std::free (p); }

namespace
{
    template <typename Function>
    long allocationsOf (Function&& function)
    {
        allocations = 0;
        counting = true;
        function();
        counting = false;
        return allocations;
    }
}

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

    EXPECT_EQ (allocationsOf ([&] { for (int i = 0; i < 1000; ++i) timer.timerCallback(); }), 0);
    EXPECT_EQ (records, 0);

    // The ticks did read the queue, and the counting sees allocations.
    EXPECT_GT (simulator.countRequests ("USB\\SIM\\TICKALLOC", "GET CUR entity=60 selector=13"), 0);
    EXPECT_GT (allocationsOf ([&] { simulator.execute ("list"); }), 0);
}
