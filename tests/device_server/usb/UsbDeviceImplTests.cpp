/*
 * Drives one simulated device through the real scan and driver binding: string reads, open and
 * close, control requests, and direct driver calls for clock, sample rate and ASIO. The fixture
 * plugs the device in before the first scan, keeps a pointer to the resulting object and then
 * wipes the simulator's records. Tests act on that object and check two sides, the status and data
 * it returns and the calls, handles and requests the simulator recorded. A control request needs
 * an open device, so those tests call open() first.
 */
#include "device_server/usb/uac/UsbDeviceImpl.h"
#include "device_server/usb/uac/UsbDevices.h"
#include "tests/support/usb/SimulatedUsbAudioDriver.h"

#include <gtest/gtest.h>

using namespace UacLib;
using tavra::test::LogCapture;
using tavra::test::SimulatedUsbAudioDriver;

namespace
{
    /** One simulated device, found at start, through the whole binding. */
    class UsbDeviceImplTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // Plugging comes before UsbDevices is built, because its constructor runs the first
            // scan and the device must be listed when that returns.
            uid = machine.plug ("uac2-basic", "DEVICE");
            devices = std::make_unique<UsbDevices> (machine.settings());
            ASSERT_EQ (devices->getDevices().size(), 1u);
            // The cast is to a reference, so a device of another type throws here and does not
            // leave a null pointer. The pointer owns nothing and is good as long as the UsbDevices
            // object keeps the device.
            device = &dynamic_cast<UsbDeviceImpl&> (devices->getDevices()[0]->getDevice());
            // Must come last: the scan itself calls the driver, and those calls would spoil the
            // exact counts and log positions the tests check.
            machine.execute ("clear-calls");
            machine.execute ("clear-log DEVICE");
        }

        // value holds the control selector in its high byte and the channel in its low byte:
        // 0x0202 is selector 2, channel 2. The entity goes in the high byte of wIndex, so entity
        // 10 becomes 0x0A00 = 2560. The size of data is the number of bytes asked for.
        static UacRequest get (uint8_t request, uint8_t entity, uint16_t value, size_t length)
        {
            UacRequest r;
            r.bmRequestType = UacRequest::requestTypeGet;
            r.bRequest = request;
            r.wValue = value;
            r.wIndex = (uint16_t) (entity << 8);
            r.data.assign (length, 0);
            return r;
        }

        // Reuses the address layout of get() with a length of 0, then puts the payload in; its
        // size is the length sent.
        static UacRequest set (uint8_t request, uint8_t entity, uint16_t value, std::vector<uint8_t> bytes)
        {
            auto r = get (request, entity, value, 0);
            r.bmRequestType = UacRequest::requestTypeSet;
            r.data = std::move (bytes);
            return r;
        }

        std::vector<usbaudiosim::LoggedRequest> requestLog() const { return machine.getControl().requestLog ("DEVICE"); }

        SimulatedUsbAudioDriver machine;
        LogCapture log;
        // Declared after machine and log, so it is destroyed before them, while the simulator its
        // thread and driver talk to still exists.
        std::unique_ptr<UsbDevices> devices;
        UsbDeviceImpl* device = nullptr;
        std::string uid;
    };
}

TEST_F (UsbDeviceImplTest, StringDescriptorZeroIsEmptyWithoutAnyDriverCall)
{
    EXPECT_EQ (device->getStringDescriptor (0, 0), "");
    // The device is closed here, so a read that went to the driver would show up as an open call
    // too.
    EXPECT_EQ (machine.callCount ("TUSBAUDIO_GetUsbStringDescriptorString"), 0);
    EXPECT_EQ (machine.callCount ("TUSBAUDIO_OpenDeviceByIndex"), 0);
}

TEST_F (UsbDeviceImplTest, AStringReadOnAClosedDeviceOpensItForTheReadOnlyAndLeavesItClosed)
{
    ASSERT_TRUE (device->isClosed());

    EXPECT_EQ (device->getStringDescriptor (0, 4), "Internal Clock");

    EXPECT_TRUE (device->isClosed());
    EXPECT_EQ (machine.callCount ("TUSBAUDIO_OpenDeviceByIndex"), 1);
    EXPECT_EQ (machine.callCount ("TUSBAUDIO_CloseDevice"), 1);
    // Asks the simulator itself how many handles are open; the device object could call itself
    // closed and still have leaked one.
    EXPECT_NE (machine.getControl().execute ("list").text.find ("handles=0"), std::string::npos);
}

TEST_F (UsbDeviceImplTest, AStringReadOnAnOpenDeviceKeepsItOpen)
{
    ASSERT_EQ (device->open(), statusOk);
    EXPECT_EQ (device->getStringDescriptor (0, 2), "UAC2 Test Interface");
    EXPECT_FALSE (device->isClosed());
    // The read closes the device only if it was the one to open it. Closing here would pull the
    // handle away from the caller who opened it.
    EXPECT_EQ (machine.callCount ("TUSBAUDIO_CloseDevice"), 0);
}

TEST_F (UsbDeviceImplTest, AFailedStringReadIsLoggedAndEmptyAndStillClosesTheDevice)
{
    EXPECT_EQ (device->getStringDescriptor (0, 99), ""); // the device has no string 99: it stalls
    // The handle opened for the read must be given back on the failure path as well.
    EXPECT_TRUE (device->isClosed());
    // The log prints the status as a signed 32-bit number, so the expected text needs the same
    // cast.
    EXPECT_TRUE (log.contains ("Failed to get USB string desciptor ret: " + juce::String ((int32_t) TSTATUS_REQUEST_STALLED)));
}

TEST_F (UsbDeviceImplTest, OpenAndCloseReportFailuresWithTheDriversStatus)
{
    // count=1 lets the rule hit one open and then expire, so the second open below succeeds
    // without any cleaning up.
    machine.execute ("fail DEVICE open count=1");
    EXPECT_EQ (device->open(), statusFailed);
    EXPECT_TRUE (device->isClosed());
    EXPECT_TRUE (log.contains ("Failed to open device by index ret: " + juce::String ((int32_t) TSTATUS_REQUEST_STALLED)));

    ASSERT_EQ (device->open(), statusOk);
    machine.execute ("fail DEVICE close status=error count=1");
    EXPECT_EQ (device->close(), statusFailed);
    EXPECT_TRUE (log.contains ("Failed to close device ret: " + juce::String ((int32_t) TSTATUS_REQUEST_FAILED)));
    // A failed close can be repeated: this second call succeeds and leaves the device closed.
    EXPECT_EQ (device->close(), statusOk);
    EXPECT_TRUE (device->isClosed());
}

TEST_F (UsbDeviceImplTest, OpeningAnOpenDeviceGivesItsOldDriverHandleBack)
{
    ASSERT_EQ (device->open(), statusOk);
    ASSERT_EQ (device->open(), statusOk);
    // Two successful opens leave one handle at the driver, so the first was released and not just
    // overwritten.
    EXPECT_NE (machine.getControl().execute ("list").text.find ("handles=1"), std::string::npos);
}

TEST_F (UsbDeviceImplTest, ARequestToAClosedDeviceIsRefusedWithoutReachingTheDriver)
{
    // The scan in SetUp has already logged lines, so the test compares counts and does not expect
    // an empty log. The refusal is told by the status alone.
    const auto linesBefore = log.getLines().size();
    auto request = get (UacRequest::requestCur, 10, 0x0100, 4);
    EXPECT_EQ (device->sendControlRequest (request), statusDeviceClosed);
    EXPECT_TRUE (requestLog().empty());
    EXPECT_EQ (log.getLines().size(), linesBefore);
}

TEST_F (UsbDeviceImplTest, ControlValuesOfAnyWidthTravelLittleEndianAndEveryRequestIsLogged)
{
    ASSERT_EQ (device->open(), statusOk);

    auto rate = get (UacRequest::requestCur, 10, 0x0100, 4);
    ASSERT_EQ (device->sendControlRequest (rate), statusOk);
    // 48000 is 0xBB80, so its low byte 0x80 comes first.
    EXPECT_EQ (rate.data, (std::vector<uint8_t> { 0x80, 0xbb, 0x00, 0x00 })); // 48000
    EXPECT_EQ (rate.transferred, 4u);

    // Volume counts in 1/256 dB: -5 * 256 = -1280, which is 0xFB00 as a signed 16-bit value and
    // travels as 00 fb.
    auto volume = set (UacRequest::requestCur, 11, 0x0202, { 0x00, 0xfb }); // -5 dB on channel 2
    ASSERT_EQ (device->sendControlRequest (volume), statusOk);
    EXPECT_EQ (machine.execute ("get DEVICE 11 2 2").text, "00fb");

    // No integer type is three bytes wide, so this shows that the payload passes through as plain
    // bytes and keeps its length.
    auto threeBytes = set (UacRequest::requestCur, 58, 0x0100, { 0x0a, 0x0b, 0x0c });
    ASSERT_EQ (device->sendControlRequest (threeBytes), statusOk);
    auto readBack = get (UacRequest::requestCur, 58, 0x0100, 3);
    ASSERT_EQ (device->sendControlRequest (readBack), statusOk);
    EXPECT_EQ (readBack.data, (std::vector<uint8_t> { 0x0a, 0x0b, 0x0c }));

    const auto entries = requestLog();
    // Two reads and two writes since SetUp cleared the log, in the order sent. For a read the log
    // holds the bytes the device answered, as entry 0 shows.
    ASSERT_EQ (entries.size(), 4u);
    EXPECT_EQ (entries[1].direction, "SET");
    EXPECT_EQ (entries[1].request, "CUR");
    EXPECT_EQ (entries[1].entity, 11);
    EXPECT_EQ (entries[1].selector, 2);
    EXPECT_EQ (entries[1].channel, 2);
    EXPECT_EQ (entries[1].data, "00fb");
    EXPECT_EQ (entries[0].data, "80bb0000");
}

TEST_F (UsbDeviceImplTest, AReadLongerThanTheControlGetsTheDevicesShortReply)
{
    ASSERT_EQ (device->open(), statusOk);

    auto mute = get (UacRequest::requestCur, 11, 0x0100, 4);
    ASSERT_EQ (device->sendControlRequest (mute), statusOk);
    // The mute control is one byte wide. A short reply counts as success, so a reader must go by
    // transferred and not by the size of data.
    EXPECT_EQ (mute.transferred, 1u);

    // Memory: the region of 64 bytes at offset 0 ends the reply early.
    auto meters = get (UacRequest::requestMem, 58, 60, 16);
    ASSERT_EQ (device->sendControlRequest (meters), statusOk);
    // From offset 60 the region has 64 - 60 = 4 bytes left of the 16 asked for.
    EXPECT_EQ (meters.transferred, 4u);

    auto first = get (UacRequest::requestMem, 58, 0, 4);
    ASSERT_EQ (device->sendControlRequest (first), statusOk);
    EXPECT_EQ (first.data, (std::vector<uint8_t> { 0x00, 0x10, 0x00, 0x20 }));
}

TEST_F (UsbDeviceImplTest, TheDeviceStallsWrongWidthsValuesOutsideItsRangesAndUnknownControls)
{
    ASSERT_EQ (device->open(), statusOk);

    // The request is not const because sending writes the reply and the transferred count back
    // into it; the loop below takes each case by reference for the same reason.
    struct Case { const char* what; UacRequest request; };
    // The second volume write, 00 01, is 0x0100 = 256, or +1 dB, above the 0 dB limit. The memory
    // write would end at 62 + 3 = 65, past the 64-byte region, and is refused whole.
    Case cases[] = {
        { "volume with one byte",       set (UacRequest::requestCur, 11, 0x0201, { 0x00 }) },
        { "volume above 0 dB",          set (UacRequest::requestCur, 11, 0x0201, { 0x00, 0x01 }) },
        { "read-only clock validity",   set (UacRequest::requestCur, 10, 0x0200, { 0x00 }) },
        { "a control the device lacks", get (UacRequest::requestCur, 12, 0x0100, 1) },
        { "memory past the region",     set (UacRequest::requestMem, 58, 62, { 1, 2, 3 }) },
    };

    for (auto& c : cases)
        EXPECT_EQ (device->sendControlRequest (c.request), statusFailed) << c.what;

    // Neither bad volume write may leave a trace. 0xF600 is -2560, and -2560 / 256 = -10.
    EXPECT_EQ (machine.execute ("get DEVICE 11 2 1").text, "00f6"); // unchanged: -10 dB

    // The two volume writes fail with one line: the second is counted, not written again.
    EXPECT_EQ (log.countStartingWith ("Failed to send bmRequest: "), 4);
}

TEST_F (UsbDeviceImplTest, AnInjectedFailureFailsTheMatchingRequestsWithTheLogLineAndZeros)
{
    ASSERT_EQ (device->open(), statusOk);
    machine.execute ("fail DEVICE request direction=get entity=10 selector=1 status=stall count=1");

    auto rate = get (UacRequest::requestCur, 10, 0x0100, 4);
    EXPECT_EQ (device->sendControlRequest (rate), statusFailed);
    // A failed read keeps the requested length and holds zeros, so code that reads the data
    // without checking the status gets 0 and not stale bytes.
    EXPECT_EQ (rate.data, (std::vector<uint8_t> (4, 0)));
    EXPECT_EQ (rate.transferred, 0u);
    // 161 is 0xA1, the type byte for reading from a class entity of an interface, and 2560 is
    // entity 10 shifted into the high byte.
    EXPECT_TRUE (log.contains ("Failed to send bmRequest: 161 bRequest: 1 wIndex: 2560 ret: " + juce::String ((int32_t) TSTATUS_REQUEST_STALLED)));

    auto again = get (UacRequest::requestCur, 10, 0x0100, 4);
    EXPECT_EQ (device->sendControlRequest (again), statusOk); // the rule was for one request only

    const auto entries = requestLog();
    ASSERT_EQ (entries.size(), 2u);
    // The simulator logs the failed request too, with its status, so both attempts appear.
    EXPECT_EQ (entries[0].status, TSTATUS_REQUEST_STALLED);
    EXPECT_EQ (entries[1].status, 0u);
}

TEST_F (UsbDeviceImplTest, AFrontPanelChangeQueuesTheRecordTheHostPollsFor)
{
    ASSERT_EQ (device->open(), statusOk);
    // Changes the value on the device's side, without a host request: 0xFE00 is -512, or -2 dB.
    machine.execute ("set DEVICE 11 2 1 00fe");

    auto record = get (UacRequest::requestCur, 58, 0x0D00, 4);
    ASSERT_EQ (device->sendControlRequest (record), statusOk);
    // The record names the control that changed but not its new value, so the host has to read the
    // volume afterwards, as the end of this test does.
    EXPECT_EQ (record.data, (std::vector<uint8_t> { 0x02, 0x01, 0x00, 0x0b })); // selector 2, channel 1, unit 11

    auto empty = get (UacRequest::requestCur, 58, 0x0D00, 4);
    ASSERT_EQ (device->sendControlRequest (empty), statusOk);
    // With nothing queued the request still succeeds; 0xff in the first byte is what tells a
    // poller to stop.
    EXPECT_EQ (empty.data[0], 0xff);

    auto volume = get (UacRequest::requestCur, 11, 0x0201, 2);
    ASSERT_EQ (device->sendControlRequest (volume), statusOk);
    EXPECT_EQ (volume.data, (std::vector<uint8_t> { 0x00, 0xfe }));
}

TEST_F (UsbDeviceImplTest, ClockSampleRateAndAsioRecordsComeFromTheDriver)
{
    ASSERT_EQ (device->open(), statusOk);
    // These calls go straight to the driver with the device's handle, which is a real one only
    // while the device is open.
    const auto& driver = devices->getDriver();

    // The driver is told there is room for 10 entries and reports in count how many it filled.
    TUsbAudioClockSource sources[10] {};
    uint32_t count = 0;
    ASSERT_EQ (driver.getSupportedClockSources (device->getDriverHandle(), 10, sources, count), TSTATUS_SUCCESS);
    ASSERT_EQ (count, 1u);
    EXPECT_EQ (UsbAudioDriver::textFromUtf16 (sources[0].clockNameString, 160), "Internal");
    EXPECT_EQ (driver.setCurrentClockSource (device->getDriverHandle(), 99), TSTATUS_INVALID_PARAMETER);

    uint32_t rate = 0;
    EXPECT_EQ (driver.setSampleRate (device->getDriverHandle(), 96000), TSTATUS_SUCCESS);
    EXPECT_EQ (driver.getCurrentSampleRate (device->getDriverHandle(), rate), TSTATUS_SUCCESS);
    EXPECT_EQ (rate, 96000u);
    // The bytes 00 77 01 00 read low byte first are 0x00017700 = 96000. Setting the rate through
    // the driver therefore moves the clock control that requests to entity 10 read.
    EXPECT_EQ (machine.execute ("get DEVICE 10 1 0").text, "00770100"); // the clock source follows
    EXPECT_EQ (driver.setSampleRate (device->getDriverHandle(), 12345), TSTATUS_INVALID_PARAMETER);

    TUsbAudioAsioInstanceDetails asio {};
    // The instance id has to be read first, since setting the buffer size needs it. The structure
    // is a snapshot, so it is fetched again afterwards to see the change.
    ASSERT_EQ (driver.getAsioInstanceInfo (0, asio), TSTATUS_SUCCESS);
    EXPECT_EQ (driver.setAsioBufferPreferredSize (0, asio.asioInstanceId, 128, TUSBAUDIO_ASIO_BUFFER_APPLY_NOW), TSTATUS_SUCCESS);
    ASSERT_EQ (driver.getAsioInstanceInfo (0, asio), TSTATUS_SUCCESS);
    EXPECT_EQ (asio.currentBufferSizeSamples, 128u);
    machine.execute ("asio 256");
}

TEST_F (UsbDeviceImplTest, AClosedDeviceHoldsNoDriverHandleAndClosingItAgainCallsNothing)
{
    // The scan read the identity through a handle of its own and gave it back.
    EXPECT_EQ (device->getDriverHandle(), UsbDeviceImplBase::noDriverHandle);
    // Closing a device that is not open reports success without a driver call, so callers may
    // close without checking.
    EXPECT_EQ (device->close(), statusOk);
    EXPECT_EQ (machine.callCount ("TUSBAUDIO_CloseDevice"), 0);

    ASSERT_EQ (device->open(), statusOk);
    EXPECT_NE (device->getDriverHandle(), UsbDeviceImplBase::noDriverHandle);
    ASSERT_EQ (device->close(), statusOk);
    EXPECT_EQ (device->getDriverHandle(), UsbDeviceImplBase::noDriverHandle);
    // The count stays at 1: the handle was reset by the close before, which leaves nothing to hand
    // to the driver a second time.
    EXPECT_EQ (device->close(), statusOk);
    EXPECT_EQ (machine.callCount ("TUSBAUDIO_CloseDevice"), 1);
}
