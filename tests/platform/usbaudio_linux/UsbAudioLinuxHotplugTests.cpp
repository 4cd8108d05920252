/*
 * Checks that the driver signals a registered event when one of the maker's audio devices arrives
 * or leaves, and that other devices leave it quiet. The event says only that something changed, so
 * the tests wait for it and then enumerate again to learn what.
 */
#include "tests/platform/usbaudio_linux/EmulatedDeviceTest.h"

#include "platform/NotificationEvent.h"

using tavra::test::EmulatedDeviceTest;

namespace
{
    /** The library's plug-and-play event registered, as the device list registers it. */
    class HotPlug : public EmulatedDeviceTest
    {
    protected:
        void SetUp() override
        {
            EmulatedDeviceTest::SetUp();

            // A skip or fatal failure only leaves the function it occurs in, so the base set-up
            // can return here without a usable driver.
            if (IsSkipped() || HasFatalFailure())
                return;

            ASSERT_EQ (driver->registerPnpNotification (event.getNativeHandle()), TSTATUS_SUCCESS);
        }

        void TearDown() override
        {
            // Unregistered while the event still exists, since the library was given its native
            // handle. The driver is null when set-up ended early.
            if (driver != nullptr)
                driver->unregisterPnpNotification();

            EmulatedDeviceTest::TearDown();
        }

        uint32_t countAfterEnumerating()
        {
            EXPECT_EQ (driver->enumerateDevices(), TSTATUS_SUCCESS);
            return driver->getDeviceCount();
        }

        tavra::platform::NotificationEvent event;
    };

    // Long enough for a loaded machine; each wait ends as soon as the event is signalled.
    constexpr int patienceMs = tavra::test::waitLimitMs;
}

TEST_F (HotPlug, ArrivalAndDepartureOfAnAudioClassDeviceSignalTheEvent)
{
    auto tavra = plug ("1-2");
    ASSERT_TRUE (event.wait (patienceMs)) << "arrival";
    EXPECT_EQ (countAfterEnumerating(), 1u);

    tavra->unplug();
    ASSERT_TRUE (event.wait (patienceMs)) << "departure";
    EXPECT_EQ (countAfterEnumerating(), 0u);
}

TEST_F (HotPlug, TwoUnitsComeAndGoOneByOne)
{
    auto first = plug ("1-2");
    ASSERT_TRUE (event.wait (patienceMs));
    auto second = plug ("1-3", { "tavra", {}, "TAV0000002" });
    // Waiting after each plug keeps two arrivals from merging into one signal.
    ASSERT_TRUE (event.wait (patienceMs));
    EXPECT_EQ (countAfterEnumerating(), 2u);

    const auto kept = instanceIdOf (open ("1-3"));
    first->unplug();
    ASSERT_TRUE (event.wait (patienceMs));
    ASSERT_EQ (countAfterEnumerating(), 1u);

    TUsbAudioHandle handle = 0;
    // The remaining unit has moved up to index 0, and its id shows that the right one was dropped.
    ASSERT_EQ (driver->openDeviceByIndex (0, handle), TSTATUS_SUCCESS);
    EXPECT_EQ (instanceIdOf (handle), kept);
    driver->closeDevice (handle);
}

TEST_F (HotPlug, OtherDevicesSignalNothing)
{
    bus->plugOther ({ "1-4" });                                            // the TAVRA Mini: Audio Class 1 and vendor requests
    bus->plugOther ({ "1-5", 0, tavra::build::makerVendorId + 1, 0x000E }); // another vendor's
    // A passing run waits this out in full, hence a short time instead of patienceMs.
    EXPECT_FALSE (event.wait (300));

    // The event does work: an Audio Class device signals it.
    plug ("1-2");
    EXPECT_TRUE (event.wait (patienceMs));
}

TEST_F (HotPlug, NothingIsSignalledOnceUnregistered)
{
    driver->unregisterPnpNotification();
    auto tavra = plug ("1-2");
    EXPECT_FALSE (event.wait (300));

    ASSERT_EQ (driver->registerPnpNotification (event.getNativeHandle()), TSTATUS_SUCCESS);
    // The departure must be signalled even though the arrival fell into the time without a
    // registration.
    tavra->unplug();
    EXPECT_TRUE (event.wait (patienceMs));
}
