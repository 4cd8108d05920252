#include "tests/platform/usbaudio_linux/EmulatedDeviceTest.h"

#include "platform/usbaudio_linux/TUsbAudioLinuxApi.h"

using tavra::test::EmulatedTavraTest;
using tavra::test::EmulatedUsbAudioDevice;

namespace
{
    /** A TAVRA whose audio-control interface the kernel's USB audio driver holds, open. */
    class HeldAudioControl : public EmulatedTavraTest
    {
    protected:
        EmulatedUsbAudioDevice::Settings getTavraSettings() const override
        {
            EmulatedUsbAudioDevice::Settings settings;
            settings.audioDriverBound = true;
            return settings;
        }

        uint32_t flags()
        {
            TUsbAudioDeviceProperties properties {};
            EXPECT_EQ (driver->getDeviceProperties (handle, properties), TSTATUS_SUCCESS);
            return properties.flags;
        }

        TUsbAudioStatus readRate (TUsbAudioHandle through)
        {
            uint8_t value[4] {};
            uint32_t transferred = 0;
            return driver->audioControlRequestGet (through, 41, TUSBAUDIO_REQUEST_CUR, 1, 0, value, 4, transferred, 1000);
        }
    };
}

TEST_F (HeldAudioControl, IsListedAndSaysSoAndItsRequestsReachNothing)
{
    EXPECT_EQ (flags(), TUSBAUDIO_DEVICE_FLAG_AUDIO_CONTROL_BUSY);
    EXPECT_EQ (readRate (handle), TSTATUS_AUDIO_CONTROL_BUSY);
    EXPECT_TRUE (requestsAt (*tavra).isEmpty());
    EXPECT_TRUE (tavra->isAudioDriverBound());
}

TEST_F (HeldAudioControl, TakenItIsControlledUntilItIsGivenBack)
{
    ASSERT_TRUE (driver->canTakeAudioControlInterface());
    ASSERT_EQ (driver->takeAudioControlInterface (handle), TSTATUS_SUCCESS);
    EXPECT_FALSE (tavra->isAudioDriverBound());
    EXPECT_EQ (tavra->getAudioDriverDisconnects(), 1);
    EXPECT_EQ (flags(), TUSBAUDIO_DEVICE_FLAG_AUDIO_CONTROL_TAKEN);
    EXPECT_EQ (readRate (handle), TSTATUS_SUCCESS);

    ASSERT_EQ (driver->returnAudioControlInterface (handle), TSTATUS_SUCCESS);
    EXPECT_TRUE (tavra->isAudioDriverBound());
    EXPECT_EQ (flags(), TUSBAUDIO_DEVICE_FLAG_AUDIO_CONTROL_BUSY);
    EXPECT_EQ (readRate (handle), TSTATUS_AUDIO_CONTROL_BUSY);
}

TEST_F (HeldAudioControl, StaysTakenWhileItsHandlesCloseAndOpen)
{
    ASSERT_EQ (driver->takeAudioControlInterface (handle), TSTATUS_SUCCESS);

    // A scan of the device list opens the device anew and closes what it had.
    driver->closeDevice (handle);
    opened.clear();
    const auto reopened = open ("1-2");

    EXPECT_EQ (readRate (reopened), TSTATUS_SUCCESS);
    EXPECT_FALSE (tavra->isAudioDriverBound());
    EXPECT_EQ (tavra->getAudioDriverDisconnects(), 1);
    EXPECT_EQ (driver->returnAudioControlInterface (reopened), TSTATUS_SUCCESS);
    EXPECT_TRUE (tavra->isAudioDriverBound());
}

TEST_F (HeldAudioControl, ADeviceNoDriverHoldsIsNeverSaidToBeHeld)
{
    plug ("1-3");
    const auto free = open ("1-3");
    TUsbAudioDeviceProperties properties {};
    ASSERT_EQ (driver->getDeviceProperties (free, properties), TSTATUS_SUCCESS);
    EXPECT_EQ (properties.flags, 0u);
    EXPECT_EQ (readRate (free), TSTATUS_SUCCESS);
    EXPECT_EQ (driver->takeAudioControlInterface (free), TSTATUS_SUCCESS) << "there is nothing to take it from";
    EXPECT_EQ (driver->returnAudioControlInterface (free), TSTATUS_SUCCESS);
}
