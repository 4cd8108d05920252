/*
 * Checks who controls a unit when its audio-control interface is free, held by the kernel's audio
 * driver or held by another program. The library claims the interface with its first request; if
 * someone else has it, requests end busy and the property flags tell which kind of holder it is.
 * What the kernel's driver holds can be taken and given back, what a program holds cannot. The two
 * fixtures differ only in whether the kernel's driver is bound when the test begins.
 */
#include "tests/platform/usbaudio_linux/EmulatedDeviceTest.h"

#include "platform/usbaudio_linux/TUsbAudioLinuxApi.h"
#include "tests/support/usb/OtherProgramUsbfsFile.h"

using tavra::test::EmulatedTavraTest;
using tavra::test::EmulatedUsbAudioDevice;
using tavra::test::EmulatedUsbBus;
using tavra::test::OtherProgramUsbfsFile;

namespace
{
    // Compared with the library's log, so a new wording there has to be repeated here.
    constexpr const char* heldByAnotherProgram = "the audio-control interface of 1-2 is held by another program";

    /** A TAVRA with a playback and a recording interface, open. */
    class TavraThatPlays : public EmulatedTavraTest
    {
    protected:
        EmulatedUsbAudioDevice::Settings getTavraSettings() const override
        {
            EmulatedUsbAudioDevice::Settings settings;
            // Together with the audio-control interface this makes three audio interfaces,
            // numbered 0, 2 and 3.
            settings.streamingInterfaces = 2;
            return settings;
        }

        // Asks the driver at each call, so a change of holder shows on a handle that is already
        // open.
        uint32_t flags()
        {
            TUsbAudioDeviceProperties properties {};
            EXPECT_EQ (driver->getDeviceProperties (handle, properties), TSTATUS_SUCCESS);
            return properties.flags;
        }

        // Serves as a probe: the tests look at the status only, not at the value. A success also
        // leaves the interface claimed by the library.
        TUsbAudioStatus readRate (TUsbAudioHandle through)
        {
            uint8_t value[4] {};
            uint32_t transferred = 0;
            return driver->audioControlRequestGet (through, 41, TUSBAUDIO_REQUEST_CUR, 1, 0, value, 4, transferred, 1000);
        }

        /** The audio interfaces the kernel's audio driver holds now. */
        std::vector<unsigned int> boundToTheAudioDriver() const
        {
            // Filled in the order of getAudioInterfaces, so the two lists can be compared
            // directly.
            std::vector<unsigned int> bound;

            for (const auto number : tavra->getAudioInterfaces())
                if (tavra->getKernelDriver (number) == EmulatedUsbAudioDevice::kernelAudioDriver)
                    bound.push_back (number);

            return bound;
        }

        std::string deviceNode() const   { return EmulatedUsbBus::getShared().getDeviceNode ("1-2"); }
    };

    /** The same TAVRA, its audio interfaces held by the kernel's USB audio driver. */
    class HeldAudioControl : public TavraThatPlays
    {
    protected:
        EmulatedUsbAudioDevice::Settings getTavraSettings() const override
        {
            // Starts from the parent's settings to keep the two streaming interfaces.
            auto settings = TavraThatPlays::getTavraSettings();
            settings.audioDriverBound = true;
            return settings;
        }
    };
}

TEST_F (HeldAudioControl, IsListedAndSaysSoAndItsRequestsReachNothing)
{
    EXPECT_EQ (flags(), TUSBAUDIO_DEVICE_FLAG_AUDIO_CONTROL_BUSY);
    EXPECT_EQ (readRate (handle), TSTATUS_AUDIO_CONTROL_BUSY);
    // The request is refused before anything is sent, so the device has logged nothing.
    EXPECT_TRUE (requestsAt (*tavra).isEmpty());
    // Listing a unit or failing a request must not detach the kernel's driver; that takes an
    // explicit call.
    EXPECT_TRUE (tavra->isAudioDriverBound());
}

TEST_F (HeldAudioControl, TakenItIsControlledUntilItIsGivenBack)
{
    ASSERT_EQ (tavra->getAudioInterfaces(), (std::vector<unsigned int> { 0, 2, 3 }));
    // Establishes that all three are bound first, otherwise the empty list after the taking would
    // prove nothing.
    ASSERT_EQ (boundToTheAudioDriver(), tavra->getAudioInterfaces());
    ASSERT_TRUE (driver->canTakeAudioControlInterface());
    ASSERT_EQ (driver->takeAudioControlInterface (handle), TSTATUS_SUCCESS);
    EXPECT_FALSE (tavra->isAudioDriverBound());
    EXPECT_TRUE (boundToTheAudioDriver().empty()) << "the card's streaming interfaces are let go with it";
    // Letting go of three interfaces counts as one disconnect.
    EXPECT_EQ (tavra->getAudioDriverDisconnects(), 1);
    EXPECT_EQ (flags(), TUSBAUDIO_DEVICE_FLAG_AUDIO_CONTROL_TAKEN);
    EXPECT_EQ (readRate (handle), TSTATUS_SUCCESS);

    // Given back, the kernel's driver probes the whole function once: a card that plays and records again.
    ASSERT_EQ (driver->returnAudioControlInterface (handle), TSTATUS_SUCCESS);
    EXPECT_EQ (boundToTheAudioDriver(), tavra->getAudioInterfaces());
    EXPECT_TRUE (tavra->isAudioDriverBound()) << "a card with its mixer and no streams";
    EXPECT_EQ (flags(), TUSBAUDIO_DEVICE_FLAG_AUDIO_CONTROL_BUSY);
    EXPECT_EQ (readRate (handle), TSTATUS_AUDIO_CONTROL_BUSY);
}

TEST_F (HeldAudioControl, StaysTakenWhileItsHandlesCloseAndOpen)
{
    ASSERT_EQ (driver->takeAudioControlInterface (handle), TSTATUS_SUCCESS);

    // A scan of the device list opens the device anew and closes what it had.
    driver->closeDevice (handle);
    // The handle just closed must not stay in the fixture's list, since a second close is refused.
    opened.clear();
    const auto reopened = open ("1-2");

    EXPECT_EQ (readRate (reopened), TSTATUS_SUCCESS);
    EXPECT_FALSE (tavra->isAudioDriverBound());
    // Still one: the interface was kept while no handle was open, not given back and taken again.
    EXPECT_EQ (tavra->getAudioDriverDisconnects(), 1);
    EXPECT_EQ (driver->returnAudioControlInterface (reopened), TSTATUS_SUCCESS);
    EXPECT_TRUE (tavra->isAudioDriverBound());
}

TEST_F (HeldAudioControl, ADeviceNoDriverHoldsIsNeverSaidToBeHeld)
{
    // Default settings bind no kernel driver, so this free unit stands beside the fixture's held
    // one and must not take on its flag.
    plug ("1-3");
    const auto free = open ("1-3");
    TUsbAudioDeviceProperties properties {};
    ASSERT_EQ (driver->getDeviceProperties (free, properties), TSTATUS_SUCCESS);
    EXPECT_EQ (properties.flags, 0u);
    EXPECT_EQ (readRate (free), TSTATUS_SUCCESS);
    EXPECT_EQ (driver->takeAudioControlInterface (free), TSTATUS_SUCCESS) << "there is nothing to take it from";
    // Giving back what was never taken succeeds as well.
    EXPECT_EQ (driver->returnAudioControlInterface (free), TSTATUS_SUCCESS);
}

TEST_F (TavraThatPlays, AnInterfaceAnotherProgramHoldsIsRefusedToItAndToUs)
{
    // The library holds the interface from its first request on: another program's claim is refused.
    ASSERT_EQ (readRate (handle), TSTATUS_SUCCESS);
    OtherProgramUsbfsFile other (deviceNode());
    ASSERT_TRUE (other.isOpen());
    // The claim returns the errno itself, 0 for success. Claims count per interface, so number 0
    // is refused while number 2 on the same node is granted.
    EXPECT_EQ (other.claim (0), EBUSY);
    EXPECT_EQ (other.claim (2), 0) << "a streaming interface nobody holds";
}

TEST_F (TavraThatPlays, WhileAnotherProgramHoldsTheInterfaceRequestsAreBusyAndSaidOnce)
{
    // The other program has to claim before the first readRate, because from that request on the
    // library would hold the interface itself.
    OtherProgramUsbfsFile other (deviceNode());
    ASSERT_EQ (other.claim (0), 0);
    log.clear();

    EXPECT_EQ (readRate (handle), TSTATUS_AUDIO_CONTROL_BUSY);
    // The repeated request gives the log message a chance to appear twice, which the count below
    // rules out.
    EXPECT_EQ (readRate (handle), TSTATUS_AUDIO_CONTROL_BUSY);
    EXPECT_EQ (driver->takeAudioControlInterface (handle), TSTATUS_AUDIO_CONTROL_BUSY) << "no driver to take it from";
    EXPECT_TRUE (requestsAt (*tavra).isEmpty());
    EXPECT_EQ (flags(), TUSBAUDIO_DEVICE_FLAG_AUDIO_CONTROL_HELD_BY_PROGRAM) << "not the kernel's driver: taking it would not help";
    EXPECT_EQ (log.count (heldByAnotherProgram), 1) << log.getLines().joinIntoString ("\n");

    // The program let it go: the interface is ours again.
    ASSERT_EQ (other.release (0), 0);
    // The same handle works again without being reopened, as the claim is tried anew with the
    // request.
    EXPECT_EQ (readRate (handle), TSTATUS_SUCCESS);
}
