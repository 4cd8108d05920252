// The TAVRA's system model against the simulated TAVRA, through the driver binding and the simulated driver.

#include "device_server/models/tavra/TeskSystemModel.h"
#include "tests/device_server/models/tavra/TavraDeviceFixture.h"

#include <gtest/gtest.h>

using tavra::test::LogCapture;

namespace
{
    // The same two numbers also stand inside the command strings and expected requests below, so
    // they cannot be changed here alone.
    constexpr int systemUnit = 60, clockSelector = 40;

    // SetUp() does not create the model. A test may first put the device or the driver into a
    // certain state and then call build(), or construct the model itself with parts left out.
    struct SystemModel : public tavra::test::TavraDeviceFixture
    {
        void SetUp() override
        {
            TavraDeviceFixture::SetUp();

            if (IsSkipped() || HasFatalFailure())
                return;

            // Each test starts with no armed failures and an ASIO buffer of 256. One that needs
            // another size runs its own command before build().
            device ("clear-failures");
            simulator.execute ("asio 256");
        }

        void TearDown() override
        {
            // The model was given references to the device, the state and the service, so it goes
            // before the base class takes its parts down.
            model.reset();
            TavraDeviceFixture::TearDown();
        }

        void build()
        {
            model = std::make_unique<TeskSystemModel> (unitWithCode (0), deviceRecord, state, service, &commands, *audio, synchroniser.get());
            // Construction can lead to further changes that arrive later. They are handled before
            // the log is cleared, otherwise their requests would turn up in the first sets() of a
            // test.
            pollUntilIdle();
            clearRequests();
        }

        juce::ValueTree system() const        { return state.getChildWithName ("System"); }
        juce::ValueTree clockSources() const  { return system().getChildWithName ("ClockSources"); }
        // Looks by the "index" property and not by position, because child 0 is the CurClkSrc
        // parameter. Clock 0 is therefore child 1.
        juce::ValueTree clock (int index) const { return clockSources().getChildWithProperty ("index", index); }

        // Asks the driver and not the model, so a test can tell a rate that really arrived from
        // one that is merely shown. If the call fails the test is marked as failed and 0 comes
        // back.
        uint32_t driverSampleRate()
        {
            uint32_t rate = 0;
            EXPECT_EQ (simulator.getDriver().getCurrentSampleRate (handle->getDevice().getDriverHandle(), rate), TSTATUS_SUCCESS);
            return rate;
        }

        uint32_t driverClockUnit()
        {
            TUsbAudioClockSource record {};
            EXPECT_EQ (simulator.getDriver().getCurrentClockSource (handle->getDevice().getDriverHandle(), record), TSTATUS_SUCCESS);
            return record.clockSourceUnitId;
        }

        // The ASIO buffer size is asked for without a device handle, unlike the rate and the clock
        // above.
        int asioBufferSize()
        {
            int size = 0;
            EXPECT_EQ (UacLib::getAsioBufferSize (size), UacLib::statusOk);
            return size;
        }

        std::unique_ptr<TeskSystemModel> model;
    };
}

TEST_F (SystemModel, BuildsItsSubtreeInOrderFromWhatTheDeviceAndTheDriverReport)
{
    simulator.execute ("asio 100");
    // The volume travels as a signed number in steps of 1/256 dB, lowest byte first. 00f6ffff is
    // 0xfffff600, or -2560, and -2560 / 256 = -10. "noqueue" leaves no change record, so the value
    // can only come from the read at construction.
    device ("set 60 15 0 00f6ffff noqueue");     // -10 dB
    build();

    juce::StringArray children;

    // Parameters share the type "param" and are listed by name, the other nodes by type, which
    // gives one readable list for the order.
    for (const auto& child : system())
        children.add (child.hasType ("param") ? child["name"].toString() : child.getType().toString());

    EXPECT_EQ (children, juce::StringArray ({ "SR", "FnKeyModeSurnd", "intTlkBckSrc", "errCode", "RefVol", "BufferSize", "ClockSources", "ResetAll" }));
    EXPECT_EQ (state.getChild (state.getNumChildren() - 1), system());

    EXPECT_EQ ((int) value (system(), "SR"), 48000);
    EXPECT_EQ ((double) value (system(), "RefVol"), -10.0);
    EXPECT_EQ ((int) value (system(), "BufferSize"), 64);      // the table's nearest size not above 100

    // Six children: the CurClkSrc parameter first, then the five clocks.
    ASSERT_EQ (clockSources().getNumChildren(), 6);
    EXPECT_EQ (shared::tree::findChildParameter (clockSources(), "CurClkSrc"), clockSources().getChild (0));
    EXPECT_EQ ((int) value (clockSources(), "CurClkSrc"), 0);

    for (int i = 0; i < 5; ++i)
    {
        // The current, valid clock has status 2 and the others have 1, even those that are
        // available.
        EXPECT_EQ ((int) value (clock (i), "ClkStatus"), i == 0 ? 2 : 1) << "clock " << i;
        EXPECT_EQ ((int) value (clock (i), "ClkAvailable"), i == 4 ? 0 : 1) << "clock " << i;   // the AoIP clock is not valid
    }

    const auto cmds = deviceRecord.tree.getChildWithName ("CMDs");
    ASSERT_EQ (cmds.getNumChildren(), 1);
    EXPECT_EQ ((int) cmds.getChild (0)["value"], 10);
    EXPECT_EQ (cmds.getChild (0)["name"].toString(), "Reboot Device");
}

TEST_F (SystemModel, ASampleRateChosenByAClientReachesTheDeviceTheDriverAndTheClock)
{
    build();

    struct Case { int written, sent; };

    // The last two rates are not in the table and fall to the nearest one below: 50000 to 48000
    // and 200000 to 96000. Each row ends on another rate than the row before, so each write is a
    // real change.
    for (const auto& c : { Case { 96000, 96000 }, { 44100, 44100 }, { 88200, 88200 }, { 50000, 48000 }, { 200000, 96000 } })
    {
        clearRequests();
        write (system(), "SR", c.written);
        pollUntilIdle();

        // Turns the four bytes of the number as they lie in memory into hex without gaps. On a
        // little-endian machine this is the device's own order: 96000 is 0x17700 and gives
        // 00770100.
        const auto hex = juce::String::toHexString (&c.sent, 4, 0);
        // Only the first write is compared: the rate has to reach the system unit before whatever
        // else follows from the change.
        EXPECT_EQ (sets()[0], "SET CUR entity=60 selector=6 channel=0 length=4 data=" + hex) << c.written;
        EXPECT_EQ ((int) value (system(), "SR"), c.sent);
        EXPECT_EQ (driverSampleRate(), (uint32_t) c.sent);
        EXPECT_EQ (control (41, 1, 0), hex);     // the internal clock runs at the new rate
        EXPECT_EQ (control (systemUnit, 6, 0), hex);
    }
}

TEST_F (SystemModel, TheRateOfTheCurrentValidClockIsSentToTheDeviceEvenWhenUnchanged)
{
    build();

    // A report of the current clock's frequency while it is valid: forced to the system unit.
    device ("notify 41 1 0");
    pollUntilIdle();
    // 80bb0000 is 0xbb80, or 48000, the rate the system unit already has. It is sent all the same,
    // so a check for an unchanged value must not suppress it.
    EXPECT_EQ (sets().joinIntoString ("\n"), "SET CUR entity=60 selector=6 channel=0 length=4 data=80bb0000");

    // The same report of another clock, or of the current one while invalid, changes nothing.
    clearRequests();
    device ("set 42 1 0 44ac0000");
    // The clock has to become invalid before its frequency is reported, since the model decides by
    // the validity it knows at that moment.
    device ("set 41 2 0 00");
    device ("notify 41 1 0");
    pollUntilIdle();
    EXPECT_TRUE (sets().isEmpty()) << sets().joinIntoString ("\n");
    EXPECT_EQ ((int) value (clock (0), "ClkStatus"), 1);
    EXPECT_EQ ((int) value (system(), "SR"), 48000);

    // The clock valid again at a new rate: the device and the driver follow.
    device ("set 41 1 0 44ac0000 noqueue");
    // The new frequency, 0xac44 or 44100, was stored without a record. The report that the clock
    // is valid is all the model gets, so it has to fetch the rate by itself at this point.
    device ("set 41 2 0 01");
    pollUntilIdle();
    EXPECT_EQ ((int) value (system(), "SR"), 44100);
    EXPECT_EQ (driverSampleRate(), 44100u);
}

TEST_F (SystemModel, AClockChosenByAClientIsSelectedInTheDriverByThePinItIsWiredTo)
{
    build();

    struct Case { int written, index, clockUnit, pin; };

    // Clock index i is unit 41 + i and selector pin i + 1, so index 3 is unit 44 on pin 4. The
    // table has no value 2, so writing 2 selects clock 1.
    for (const auto& c : { Case { 1, 1, 42, 2 }, { 3, 3, 44, 4 }, { 2, 1, 42, 2 }, { 4, 4, 45, 5 }, { 0, 0, 41, 1 } })
    {
        write (clockSources(), "CurClkSrc", c.written);
        pollUntilIdle();

        EXPECT_EQ (model->getCurrentClockIndex(), c.index) << c.written;
        EXPECT_EQ (driverClockUnit(), (uint32_t) c.clockUnit) << c.written;
        // The selector's pin is a single byte, hence the padding to two digits.
        EXPECT_EQ (control (clockSelector, 1, 0), juce::String::toHexString (c.pin).paddedLeft ('0', 2)) << c.written;
        EXPECT_EQ ((int) value (clockSources(), "CurClkSrc"), c.index) << c.written;
    }
}

TEST_F (SystemModel, TheSelectorsOneBasedPinBecomesTheClockIndexWithoutARequestBack)
{
    build();

    struct Case { const char* pin; int index, shown; };

    // The pin counts from 1 and the index from 0, so pin 3 gives index 2. The model keeps that 2
    // while the parameter shows 1, the nearest table value below, so getCurrentClockIndex() and
    // the parameter may differ.
    for (const auto& c : { Case { "03", 2, 1 }, { "01", 0, 0 }, { "05", 4, 4 }, { "04", 3, 3 } })
    {
        clearRequests();
        device ("set 40 1 0 " + juce::String (c.pin));
        pollUntilIdle();

        EXPECT_EQ (model->getCurrentClockIndex(), c.index) << c.pin;
        EXPECT_EQ ((int) value (clockSources(), "CurClkSrc"), c.shown) << c.pin;   // the table has no value 2
        // The selector has already switched. Sending the choice back would be a needless request,
        // and for pin 3 it would even pick another clock, since the parameter shows 1.
        EXPECT_TRUE (sets().isEmpty()) << c.pin;
    }

    // Pin 0 names no clock and changes nothing.
    device ("set 40 1 0 00");
    pollUntilIdle();
    // Still the 3 that the last row, pin 4, left behind. Taking 1 from pin 0 would have given -1.
    EXPECT_EQ (model->getCurrentClockIndex(), 3);
}

TEST_F (SystemModel, WhileTheAoipClockIsValidItIsSelectedAndTheOthersAreUnavailable)
{
    build();

    // Unit 45 is the AoIP clock, index 4. Its becoming valid is enough to select it, with no
    // client involved.
    device ("set 45 2 0 01");
    pollUntilIdle();

    EXPECT_EQ ((int) value (clockSources(), "CurClkSrc"), 4);
    EXPECT_EQ (model->getCurrentClockIndex(), 4);
    EXPECT_EQ (driverClockUnit(), 45u);
    // The switch of clock must not push a sample rate to the system unit.
    EXPECT_FALSE (sets().joinIntoString ("\n").contains ("entity=60 selector=6"));

    for (int i = 0; i < 5; ++i)
        EXPECT_EQ ((int) value (clock (i), "ClkAvailable"), i == 4 ? 1 : 0) << "clock " << i;

    device ("set 45 2 0 00");
    pollUntilIdle();

    // Losing the AoIP clock makes the others available again but does not choose one of them: the
    // selection stays at 4 until someone changes it.
    EXPECT_EQ ((int) value (clockSources(), "CurClkSrc"), 4);

    for (int i = 0; i < 5; ++i)
        EXPECT_EQ ((int) value (clock (i), "ClkAvailable"), i == 4 ? 0 : 1) << "clock " << i;
}

TEST_F (SystemModel, BufferSizesReachTheDriverWithinTheTable)
{
    build();

    struct Case { int written, driver; };

    // Sizes outside the table go to its ends, 4096 to 2048 and 8 to 16, and 100 falls to 64. The
    // row with 512 has to stay last, because the refusal below expects the parameter to return to
    // it.
    for (const auto& c : { Case { 2048, 2048 }, { 16, 16 }, { 4096, 2048 }, { 8, 16 }, { 100, 64 }, { 512, 512 } })
    {
        write (system(), "BufferSize", c.written);
        // There is no polling in between: the size has reached the driver by the time write()
        // returns.
        EXPECT_EQ (asioBufferSize(), c.driver) << c.written;
        EXPECT_EQ ((int) value (system(), "BufferSize"), c.driver) << c.written;
    }

    // Without an ASIO instance the driver refuses the size: the parameter goes back and the failure is logged.
    LogCapture log;
    simulator.execute ("asio none");
    // 128 is within the table, so nothing but the driver's refusal can turn it back.
    write (system(), "BufferSize", 128);
    EXPECT_EQ ((int) value (system(), "BufferSize"), 512);
    EXPECT_EQ (refusal(), "The TAVRA refused the change of BufferSize to 128 Samples; it stays at 512 Samples.");
    EXPECT_EQ (log.getLines().joinIntoString ("\n").contains ("TeskSystemModel.cpp:"), true);
}

TEST_F (SystemModel, ControlsOfTheSystemUnitTravelInTheirEncodings)
{
    build();
    LogCapture log;

    write (system(), "RefVol", -10.5);          // whole dB only: the model's step
    write (system(), "FnKeyModeSurnd", 3);      // no mode 3: the table's value below
    // The error code and the talkback source cause no request when a client writes them, so
    // exactly two writes are expected: -10.5 goes out as -10 dB, and mode 3 as 2.
    write (system(), "errCode", 7);
    write (system(), "intTlkBckSrc", 5);
    EXPECT_EQ (sets().joinIntoString ("\n"), "SET CUR entity=60 selector=15 channel=0 length=4 data=00f6ffff\n"
                                             "SET CUR entity=60 selector=16 channel=0 length=4 data=02000000");

    device ("set 60 15 0 00f6ffff");
    // Unlike the volume, these two are plain numbers with the lowest byte first, so 05000000 is 5.
    // Mode 4 is taken as it is; only 3 is absent from the table.
    device ("set 60 17 0 05000000");
    device ("set 60 16 0 04000000");
    pollUntilIdle();

    EXPECT_EQ ((double) value (system(), "RefVol"), -10.0);
    EXPECT_EQ ((int) value (system(), "errCode"), 5);
    EXPECT_EQ ((int) value (system(), "FnKeyModeSurnd"), 4);
    EXPECT_TRUE (log.contains ("Device Error Reported: 5"));
    EXPECT_TRUE (log.contains ("Func Key Mode: 4"));
}

TEST_F (SystemModel, AFailedReadLeavesTheValuesAsTheyWere)
{
    build();
    // The device now holds 44100 while the model still shows 48000. The difference reveals whether
    // a read succeeded.
    device ("set 60 6 0 44ac0000 noqueue");

    // The sample-rate read fails once: nothing is published and nothing is written back.
    device ("fail request direction=get entity=60 selector=6 count=1");
    // The armed failure applies to one request only, so the read caused by this report fails and a
    // later one works.
    device ("notify 60 6 0");
    device ("fail request direction=get entity=41 selector=2 count=1");
    device ("notify 41 2 0");
    pollUntilIdle();

    EXPECT_EQ ((int) value (system(), "SR"), 48000);
    EXPECT_EQ ((int) value (clock (0), "ClkStatus"), 2);
    // Writing after a failed read would put the model's old 48000 over the device's 44100.
    EXPECT_TRUE (sets().isEmpty()) << sets().joinIntoString ("\n");

    // The next read succeeds.
    device ("notify 60 6 0");
    // A second report is needed to bring the new rate in.
    pollUntilIdle();
    EXPECT_EQ ((int) value (system(), "SR"), 44100);
}

TEST_F (SystemModel, ResetAllRestoresTheDevicesSettingsAndRebootBringsTheDeviceBack)
{
    build();
    // Moves one control of another unit away from 0, so that the reset has something visible to
    // undo.
    ASSERT_EQ (audio->findUnit (15)->setCur32 (10, 0, 1), UacLib::statusOk);
    EXPECT_EQ (control (15, 10, 0), "01000000");

    write (system(), "ResetAll", 1);
    // Entry 0 is the setCur32() call above, which is in the same log, so the reset is entry 1.
    EXPECT_EQ (sets()[1], "SET CUR entity=60 selector=9 channel=0 length=4 data=01000000");
    EXPECT_EQ ((int) value (system(), "ResetAll"), 1);
    EXPECT_EQ (control (15, 10, 0), "00000000");
    EXPECT_EQ (control (66, 13, 0), "01000000");     // the live settings differ from the profile now

    LogCapture log;
    // 10 is the id of the reboot command, sent here with an empty array as its payload.
    run (10, array ({}));
    EXPECT_TRUE (log.contains ("Reboot Device"));

    // The device left and came back: a fresh log, its settings kept.
    tavra::test::pumpMessagesUntil ([&] { return simulator.lastRequest (id).isEmpty(); }, 2000);
    // The wait ends after two seconds even if the device did not return, and its result is not
    // used, so the condition is checked again here.
    EXPECT_TRUE (simulator.lastRequest (id).isEmpty());
    EXPECT_EQ (control (66, 13, 0), "01000000");
}

TEST_F (SystemModel, WithoutSystemUnitSynchroniserOrRegistryOnlyTheParametersExist)
{
    // build() is not used, so nothing clears the log before the last check, which therefore covers
    // construction too.
    model = std::make_unique<TeskSystemModel> (nullptr, deviceRecord, state, service, nullptr, *audio, nullptr);

    // The eight children of the full subtree without ClockSources.
    EXPECT_EQ (system().getNumChildren(), 7);
    EXPECT_FALSE (clockSources().isValid());
    EXPECT_FALSE (deviceRecord.tree.getChildWithName ("CMDs").isValid());

    write (system(), "SR", 96000);
    write (system(), "ResetAll", 1);
    EXPECT_TRUE (sets().isEmpty());
}

TEST_F (SystemModel, AClockTheDriverRefusesToSelectIsPutBackAndTold)
{
    build();
    ASSERT_EQ ((int) value (clockSources(), "CurClkSrc"), 0);

    // The refusal lasts until "clear-failures", unlike the failures with a count.
    device ("fail clock");
    write (clockSources(), "CurClkSrc", 1);

    // The parameter is back at 0 as soon as write() returns, without any polling.
    EXPECT_EQ ((int) value (clockSources(), "CurClkSrc"), 0);
    EXPECT_EQ (refusal(), "The TAVRA refused the change of CurClkSrc to ADAT; it stays at INTERNAL.");

    device ("clear-failures");
    // The same value once more: it only gets through if the refused attempt left no trace of 1 as
    // the current clock.
    write (clockSources(), "CurClkSrc", 1);
    EXPECT_EQ ((int) value (clockSources(), "CurClkSrc"), 1);
    EXPECT_EQ (driverClockUnit(), 42u);
}

TEST_F (SystemModel, ARebootTheDeviceRefusesIsToldByName)
{
    build();
    device ("fail request direction=set entity=60 selector=255 count=1");
    run (10, array ({}));

    EXPECT_EQ (refusal(), "The TAVRA refused Reboot Device.");
    // One request and no more: a refused reboot is reported and not tried again.
    EXPECT_EQ (simulator.countRequests (id, "SET CUR entity=60 selector=255"), 1);
}
