/*
 * Sends audio-control requests to an emulated TAVRA and checks both ends: the status and bytes the
 * driver returns, and the request as the device logged it. The get and set helpers hide the length
 * bookkeeping and use the fixture's open handle. Failures are run from a table through one
 * parameterised test, and the last tests unplug the unit during and before a request.
 */
#include "tests/platform/usbaudio_linux/EmulatedDeviceTest.h"

#include "platform/usbaudio_linux/TUsbAudioLinuxApi.h"

#include <gmock/gmock.h>

#include <chrono>
#include <future>

using tavra::test::EmulatedTavraTest;

namespace
{
    constexpr uint32_t timeoutMs = 2000;

    class AudioControlRequests : public EmulatedTavraTest
    {
    protected:
        // The reply's size on entry is the length asked for. On return it is the length received,
        // or 0 after a failure, so a vector must be sized again before it is reused after an
        // error.
        TUsbAudioStatus get (uint8_t entity, uint8_t request, uint8_t selector, uint8_t channel, std::vector<uint8_t>& reply,
                             uint32_t timeout = timeoutMs)
        {
            uint32_t transferred = 0;
            const auto status = driver->audioControlRequestGet (handle, entity, request, selector, channel, reply.data(),
                                                                (uint32_t) reply.size(), transferred, timeout);
            // Cuts off bytes that were not received: 64 asked for and 32 transferred leaves 32.
            reply.resize (status == TSTATUS_SUCCESS ? transferred : 0);
            return status;
        }

        // Takes the data by value because the driver call gets a pointer into it. The transferred
        // length is dropped, so callers see only the status.
        TUsbAudioStatus set (uint8_t entity, uint8_t request, uint8_t selector, uint8_t channel, std::vector<uint8_t> data)
        {
            uint32_t transferred = 0;
            return driver->audioControlRequestSet (handle, entity, request, selector, channel, data.data(), (uint32_t) data.size(),
                                                   transferred, timeoutMs);
        }

        /** The device's request log, each line without its status. */
        std::vector<std::string> logged() const
        {
            std::vector<std::string> lines;

            // The status is cut off so that the tests can compare the address and data of a
            // request alone. A line without one is kept whole.
            for (const auto& line : requestsAt (*tavra))
                lines.push_back (line.upToLastOccurrenceOf (" status=", false, false).toStdString());

            return lines;
        }
    };

    // One way for a request to fail. When urbError is 0 the rule is sent to the simulator;
    // otherwise the errno is injected and the rule serves only as the test's name.
    struct Failure
    {
        const char* what;
        const char* rule;       // the simulator's fail rule, after the device; or
        int urbError;           // the errno usbfs ends the request with (what the simulator cannot say)
        TUsbAudioStatus status;
        const char* libusbError;
    };

    // Found by GoogleTest through the argument's type, so a failing case is reported by its
    // description and not as raw bytes.
    void PrintTo (const Failure& failure, std::ostream* os)   { *os << failure.what; }

    class FailedRequests : public AudioControlRequests, public ::testing::WithParamInterface<Failure> {};
}

TEST_F (AudioControlRequests, SetAndGetCurReachTheEntityControlAndChannelTheyName)
{
    // The bytes are a little-endian 32-bit value, here -1280, and the log shows them in transfer
    // order.
    ASSERT_EQ (set (15, TUSBAUDIO_REQUEST_CUR, 2, 3, { 0x00, 0xfb, 0xff, 0xff }), TSTATUS_SUCCESS);

    std::vector<uint8_t> reply (4);
    ASSERT_EQ (get (15, TUSBAUDIO_REQUEST_CUR, 2, 3, reply), TSTATUS_SUCCESS);
    EXPECT_THAT (reply, ::testing::ElementsAre (0x00, 0xfb, 0xff, 0xff));
    EXPECT_THAT (logged(), ::testing::ElementsAre ("SET CUR entity=15 selector=2 channel=3 length=4 data=00fbffff",
                                                   "GET CUR entity=15 selector=2 channel=3 length=4 data=00fbffff"));
}

TEST_F (AudioControlRequests, AChannelAbove127KeepsTheSelector)
{
    std::vector<uint8_t> reply (4);
    // Selector and channel share wValue: 6 << 8 | 200 is 0x06C8. A channel treated as signed would
    // extend to 0xFFC8 and overwrite the selector. The status is not looked at, as only the logged
    // address matters.
    get (71, TUSBAUDIO_REQUEST_CUR, 6, 200, reply);
    EXPECT_THAT (logged(), ::testing::ElementsAre (::testing::StartsWith ("GET CUR entity=71 selector=6 channel=200 length=4")));
}

TEST_F (AudioControlRequests, MemRequestsAddressTheOffsetAndMayReplyShort)
{
    // The DSP input's meter bank: 16 levels of two bytes at address 0.
    std::vector<uint8_t> reply (64);
    ASSERT_EQ (get (14, TUSBAUDIO_REQUEST_MEM, 0, 0, reply), TSTATUS_SUCCESS);
    ASSERT_EQ (reply.size(), 32u) << "the bank is 32 bytes long";
    // Levels are sent low byte first: 0xE8 | 0x03 << 8 is 1000. The sixteenth level starts at byte
    // 15 * 2 = 30.
    EXPECT_EQ (reply[0] | reply[1] << 8, 1000);
    EXPECT_EQ (reply[30] | reply[31] << 8, 16000);

    // A band record of the room correction: channel 3, band 5 at (3 << 8) | 5.
    ASSERT_EQ (set (65, TUSBAUDIO_REQUEST_MEM, 3, 5, { 8, 0, 0xe8, 0x03, 0, 0, 0, 2 }), TSTATUS_SUCCESS);
    // Read back through the simulator rather than the driver, so a wrong offset could not cancel
    // itself out.
    EXPECT_EQ (tavra->command ("get-mem", "65 0x0305 8").text, "0800e80300000002");
}

TEST_F (AudioControlRequests, RangeRepliesTheSubRangesOfAControl)
{
    std::vector<uint8_t> reply (256);
    ASSERT_EQ (get (41, TUSBAUDIO_REQUEST_RANGE, 1, 0, reply), TSTATUS_SUCCESS);
    // A count of two bytes is followed by four sub-ranges of three 4-byte values (minimum,
    // maximum, resolution): 2 + 4 * 12 = 50 bytes.
    ASSERT_EQ (reply.size(), 2u + 4 * 12);
    EXPECT_EQ (reply[0], 4);
}

TEST_F (AudioControlRequests, AChangeAtTheDeviceIsReadAndQueued)
{
    // The change is made at the simulator, so the driver has no write of its own from which it
    // could answer.
    tavra->command ("set", "15 2 0 00f6ffff");

    std::vector<uint8_t> reply (4);
    ASSERT_EQ (get (15, TUSBAUDIO_REQUEST_CUR, 2, 0, reply), TSTATUS_SUCCESS);
    EXPECT_THAT (reply, ::testing::ElementsAre (0x00, 0xf6, 0xff, 0xff));

    ASSERT_EQ (get (60, TUSBAUDIO_REQUEST_CUR, 13, 0, reply), TSTATUS_SUCCESS);
    EXPECT_THAT (reply, ::testing::ElementsAre (2, 0, 0, 15)) << "the change queue's record: selector, channel, unit";
}

TEST_F (AudioControlRequests, WrongHandlesAndArgumentsAreRefused)
{
    std::vector<uint8_t> reply (4);
    uint32_t transferred = 0;
    EXPECT_EQ (driver->audioControlRequestGet (handle + 1000, 41, 1, 1, 0, reply.data(), 4, transferred, timeoutMs), TSTATUS_INVALID_HANDLE);
    EXPECT_EQ (driver->audioControlRequestGet (handle, 41, 1, 1, 0, nullptr, 4, transferred, timeoutMs), TSTATUS_INVALID_PARAMETER);
    // Both calls are turned down before anything is sent to the device.
    EXPECT_TRUE (logged().empty());
}

TEST_P (FailedRequests, AnswerTheStatusOfTheirFailureAndAreLoggedOnce)
{
    const auto& failure = GetParam();

    if (failure.urbError != 0)
        tavra->failAudioControlRequests (failure.urbError);
    else
        ASSERT_TRUE (tavra->command ("fail", failure.rule).ok);

    // Leaves only the lines of the two failing requests to be counted.
    log.clear();
    std::vector<uint8_t> reply (4, 0xee);

    // The short time-out keeps the case without an answer brief, as it is waited out on each
    // request.
    EXPECT_EQ (get (41, TUSBAUDIO_REQUEST_CUR, 1, 0, reply, 300), failure.status);
    EXPECT_EQ (get (41, TUSBAUDIO_REQUEST_CUR, 1, 0, reply, 300), failure.status);
    // 0xA1 is a class request to an interface that reads from the device. wValue 0x0100 is
    // selector 1 and channel 0; wIndex 0x2900 is entity 41 (0x29) in the high byte and interface 0
    // in the low one.
    EXPECT_EQ (log.countStartingWith ("USB request to 1-2 failed: bmRequestType 0xA1 bRequest 1 wValue 0x0100 wIndex 0x2900: "
                                      + juce::String (failure.libusbError)), 1)
        << log.getLines().joinIntoString ("\n");

    // The device still answers once the failure is gone.
    tavra->command ("clear-failures");
    // Both kinds of failure are lifted, whichever of them this case had set.
    tavra->failAudioControlRequests (0);
    // Sized anew because the failed requests left the vector empty.
    reply.assign (4, 0);
    ASSERT_EQ (get (41, TUSBAUDIO_REQUEST_CUR, 1, 0, reply), TSTATUS_SUCCESS);
    // 0x80 | 0xBB << 8 is 48000.
    EXPECT_THAT (reply, ::testing::ElementsAre (0x80, 0xbb, 0, 0));
}

// The names come from the rules: the first 15 characters, "request status=", are cut off, so
// "request status=stall" becomes "stall". An injected errno uses its whole rule, "overflow".
// GoogleTest needs each name to be unique.
INSTANTIATE_TEST_SUITE_P (
    EveryLibusbError, FailedRequests,
    ::testing::Values (Failure { "a stall", "request status=stall", 0, TSTATUS_REQUEST_STALLED, "LIBUSB_ERROR_PIPE" },
                       Failure { "a bus error", "request status=error", 0, TSTATUS_REQUEST_FAILED, "LIBUSB_ERROR_IO" },
                       Failure { "no answer", "request status=timeout", 0, TSTATUS_TIMEOUT, "LIBUSB_ERROR_TIMEOUT" },
                       Failure { "a device that went away", "request status=gone", 0, TSTATUS_DEVICE_DISCONNECTED, "LIBUSB_ERROR_NO_DEVICE" },
                       Failure { "more data than asked for", "overflow", -EOVERFLOW, TSTATUS_REQUEST_FAILED, "LIBUSB_ERROR_OVERFLOW" }),
    [] (const auto& info) { return info.param.urbError != 0 ? std::string (info.param.rule) : std::string (info.param.rule).substr (15); });

TEST_F (AudioControlRequests, ARequestWaitingForItsAnswerEndsDisconnectedWhenTheDeviceIsUnplugged)
{
    // The device never answers; its time-out is far off, so only the unplugging can end the request.
    ASSERT_TRUE (tavra->command ("fail", "request status=timeout").ok);
    // The call blocks until the request ends, so it runs on its own thread and leaves this one
    // free to unplug the device.
    auto request = std::async (std::launch::async, [this]
    {
        std::vector<uint8_t> reply (4);
        return get (41, TUSBAUDIO_REQUEST_CUR, 1, 0, reply, 120000);
    });

    // Waits until the device has logged the request. Unplugging sooner could test a request that
    // was never pending.
    ASSERT_TRUE (tavra::test::pumpMessagesUntil ([this] { return ! requestsAt (*tavra).isEmpty(); })) << "the request never reached the device";
    tavra->unplug();

    // 30 seconds is well below the request's own 120, so a result by then was caused by the
    // unplugging.
    ASSERT_EQ (request.wait_for (std::chrono::seconds (30)), std::future_status::ready) << "the request outlived its device";
    EXPECT_EQ (request.get(), TSTATUS_DEVICE_DISCONNECTED);
}

TEST_F (AudioControlRequests, AnUnpluggedDeviceAnswersDisconnected)
{
    // Here the device is gone before either request starts, and reading and writing must both
    // report it.
    tavra->unplug();

    std::vector<uint8_t> reply (4);
    EXPECT_EQ (get (41, TUSBAUDIO_REQUEST_CUR, 1, 0, reply), TSTATUS_DEVICE_DISCONNECTED);
    EXPECT_EQ (set (15, TUSBAUDIO_REQUEST_CUR, 2, 3, { 0, 0, 0, 0 }), TSTATUS_DEVICE_DISCONNECTED);
}
