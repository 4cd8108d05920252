/*
 * Covers the path of a control request: a unit accessor packs selector, channel and entity id into
 * a UacRequest, the device sends it, and a reply is decoded into the caller's variable. The fake
 * device keeps the requests it receives, answers from values set beforehand, and can be made to
 * fail, to be closed or to be unavailable. The tests compare the bytes on the way out, the status
 * and value on the way back, the log lines, and what the refused-write handler is told.
 */
#include "device_server/usb/uac/UsbAudioDevice.h"
#include "tests/device_server/usb/FakeUsbAudioDevice.h"
#include "tests/device_server/usb/UacDescriptorBuilder.h"

#include <gtest/gtest.h>

using namespace UacLib;
using tavra::test::LogCapture;
using tavra::test::FakeUsbAudioDevice;
using tavra::test::UacDescriptorBuilder;

namespace
{
    std::vector<uint8_t> oneUnitDevice()
    {
        UacDescriptorBuilder builder;
        // Unit 60 is named by string index 7; unit 12 has no name and serves as a second address.
        builder.header (0).extensionUnit (60, 0, {}, 1, 7).featureUnit (12, 60).closeHeader();
        return builder.get();
    }

    struct Fixture : public ::testing::Test
    {
        FakeUsbAudioDevice device { oneUnitDevice() };
        std::unique_ptr<UsbAudioDevice> audio = device.parse();
        UacUnitBase& unit = *audio->findUnit (60);

        // Needs at least one recorded request, since back() on an empty vector is undefined.
        const UacRequest& last() const { return device.requests.back(); }
    };

    using Bytes = std::vector<uint8_t>;
}

using UacRequests = Fixture;

TEST_F (UacRequests, BuildTheRequestThatReachesTheDevice)
{
    // value holds the selector in its high byte and the channel in the low one; for a memory
    // request it is the offset as passed.
    struct Case
    {
        const char* what;
        std::function<UacStatus (const UacUnitBase&)> send;
        uint8_t type, request;
        uint16_t value;
        Bytes data;
    };

    // 0xA1 marks a class request to an interface that reads and 0x21 one that writes; request 1 is
    // CUR and 3 is MEM. Channel 200 is 0xC8, so selector 6 gives 0x06C8. 2560 is 0x0A00 and goes
    // out as 00 0A; -2688 is 0xFFFFF580 and goes out as 80 F5 FF FF.
    const std::vector<Case> cases {
        { "getCur8",          [] (auto& u) { uint8_t v; return u.getCur8 (2, 1, v); },          0xA1, 1, 0x0201, Bytes (1) },
        { "getCur16",         [] (auto& u) { int16_t v; return u.getCur16 (15, 0, v); },        0xA1, 1, 0x0F00, Bytes (2) },
        { "getCur32 ch 200",  [] (auto& u) { int32_t v; return u.getCur32 (6, 200, v); },       0xA1, 1, 0x06C8, Bytes (4) },
        { "getCurBytes",      [] (auto& u) { uint8_t v[32]; return u.getCurBytes (6, 31, v, 32); }, 0xA1, 1, 0x061F, Bytes (32) },
        { "getMem",           [] (auto& u) { uint8_t v[168]; return u.getMem (0x0103, v, 168); },   0xA1, 3, 0x0103, Bytes (168) },
        { "setCur8",          [] (auto& u) { return u.setCur8 (6, 3, 45); },                    0x21, 1, 0x0603, { 45 } },
        { "setCur16",         [] (auto& u) { return u.setCur16 (13, 9, 2560); },                0x21, 1, 0x0D09, { 0x00, 0x0A } },
        { "setCur32 lowest byte first", [] (auto& u) { return u.setCur32 (15, 0, -2688); },     0x21, 1, 0x0F00, { 0x80, 0xF5, 0xFF, 0xFF } },
        { "setCur32 -1",      [] (auto& u) { return u.setCur32 (6, 5, -1); },                   0x21, 1, 0x0605, { 0xFF, 0xFF, 0xFF, 0xFF } },
        { "setCurBytes",      [] (auto& u) { return u.setCurBytes (7, 0, "MY MIX", 7); },       0x21, 1, 0x0700, { 'M', 'Y', ' ', 'M', 'I', 'X', 0 } },
        { "setMem",           [] (auto& u) { const uint8_t r[] { 1, 0, 0x50, 0 }; return u.setMem (0x9073, r, 4); }, 0x21, 3, 0x9073, { 1, 0, 0x50, 0 } },
    };

    for (const auto& c : cases)
    {
        // Both stores get a reply of the right length, as the loop does not know which one a case
        // reads. The filler 0x11 differs from the zeros expected in a recorded GET.
        device.setCur (60, uint8_t (c.value >> 8), uint8_t (c.value), Bytes (c.data.size(), 0x11));
        device.setMem (60, c.value, Bytes (c.data.size(), 0x11));
        device.requests.clear();

        EXPECT_EQ (c.send (unit), statusOk) << c.what;
        ASSERT_EQ (device.requests.size(), 1u) << c.what;
        EXPECT_EQ (last().bmRequestType, c.type) << c.what;
        EXPECT_EQ (last().bRequest, c.request) << c.what;
        EXPECT_EQ (last().wValue, c.value) << c.what;
        EXPECT_EQ (last().wIndex, 60 << 8) << c.what;

        EXPECT_EQ (last().data, c.data) << c.what;   // a GET carries as many zero bytes as it reads
    }
}

TEST_F (UacRequests, DecodeRepliesLittleEndianAndSigned)
{
    // 0xFFFFF600 as 32 bits and 0xF600 as 16 bits are both -2560; read unsigned, the second would
    // be 62976.
    device.setCur (60, 2, 0, { 0x00, 0xF6, 0xFF, 0xFF });
    device.setCur (60, 15, 0, { 0x00, 0xF6 });

    int32_t value32 = 0;
    int16_t value16 = 0;
    EXPECT_EQ (unit.getCur32 (2, 0, value32), statusOk);
    EXPECT_EQ (value32, -2560);
    EXPECT_EQ (unit.getCur16 (15, 0, value16), statusOk);
    EXPECT_EQ (value16, -2560);
}

TEST_F (UacRequests, ReportAClosedDeviceAsTheOperationSays)
{
    device.closed = true;
    LogCapture log;

    // Start values other than zero, so that the zeros expected below must have been written by the
    // failed reads.
    uint8_t value8 = 7;
    int32_t value32 = 7;
    bool flag = true;
    EXPECT_EQ (unit.getCur8 (1, 0, value8), statusFailed);      // any failure becomes statusFailed
    EXPECT_EQ (unit.getCur32 (1, 0, value32), statusDeviceClosed);
    EXPECT_EQ (unit.getCurBool (1, 0, flag), statusDeviceClosed);
    EXPECT_EQ (unit.setCur32 (1, 0, 1), statusDeviceClosed);
    EXPECT_EQ (value8, 0);
    EXPECT_EQ (value32, 0);
    EXPECT_FALSE (flag);
    EXPECT_EQ (log.getLines()[0], "sendRequest Failed, error code: 5");
}

TEST_F (UacRequests, ReportADriverFailureAndLeaveZerosBehind)
{
    // The fake holds a 1 for this control, yet the failed read has to leave false.
    device.setCur (60, 1, 0, { 1 });
    device.failWith = statusFailed;
    LogCapture log;

    bool flag = true;
    int16_t value16 = 9;
    EXPECT_EQ (unit.getCurBool (1, 0, flag), statusFailed);
    EXPECT_FALSE (flag);
    EXPECT_EQ (unit.getCur16 (1, 0, value16), statusFailed);
    EXPECT_EQ (value16, 0);

    // The second failure repeats the first one's line: it is counted, not written again.
    EXPECT_EQ (log.getLines(), juce::StringArray ("sendRequest Failed, error code: 2"));
}

TEST_F (UacRequests, RefuseAnUnavailableDeviceWithoutAsking)
{
    // Differs from a closed device in its status, statusFailed instead of statusDeviceClosed, and
    // in its log line, which carries no error code.
    device.unavailable = true;
    LogCapture log;

    EXPECT_EQ (unit.setCur8 (1, 0, 1), statusFailed);
    EXPECT_TRUE (device.requests.empty());
    EXPECT_EQ (log.getLines(), juce::StringArray ("sendRequest Failed: Device not open"));
}

TEST_F (UacRequests, RefuseARequestThatCannotBeBuilt)
{
    LogCapture log;

    EXPECT_EQ (unit.sendRequest (nullptr), statusFailed);
    // 0x10000 is 65536, one more than the 16-bit length field of a control transfer can hold.
    EXPECT_EQ (unit.getRequest (1, 0, 0, 0x10000), nullptr);   // longer than a control transfer
    EXPECT_EQ (log.getLines(), juce::StringArray ("sendRequest Failed: Cannot build request"));
}

TEST_F (UacRequests, CopyOnlyWhatAShortMemoryReplyDelivered)
{
    device.setMem (60, 0x0101, { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44 });

    // The filler marks bytes nobody wrote: of 256 asked for, the 44 delivered end at index 43.
    std::vector<uint8_t> page (256, 0xEE);
    uint32_t delivered = 0;
    EXPECT_EQ (unit.getMemWithLength (0x0101, page.data(), page.size(), delivered), statusOk);
    EXPECT_EQ (delivered, 44u);
    EXPECT_EQ (page[43], 44);
    EXPECT_EQ (page[44], 0xEE);   // untouched past the reply

    LogCapture log;
    // delivered still holds 44 from the first read, so the 0 below must come from the failed one.
    device.failWith = statusFailed;
    EXPECT_EQ (unit.getMemWithLength (0x0101, page.data(), page.size(), delivered), statusFailed);
    EXPECT_EQ (delivered, 0u);
}

TEST_F (UacRequests, AddressTheEntityOfTheUnitTheyAreSentOn)
{
    // Sent on unit 12 and not on 60: the entity sits in the high byte of wIndex, giving 0x0C00.
    EXPECT_EQ (audio->findUnit (12)->setCur32 (2, 3, -1536), statusOk);
    EXPECT_EQ (last().wIndex, 12 << 8);
    EXPECT_EQ (last().wValue, 0x0203);
}

TEST_F (UacRequests, NameTheirEntityByItsStringDescriptor)
{
    device.strings[7] = "SYSTEM";
    EXPECT_EQ (unit.getName(), "SYSTEM");
    EXPECT_EQ (audio->findUnit (12)->getName(), "");   // index 0: no name, no request
}

TEST (UacStatus, LogsAModelsFailedRequestWithItsSourceFileAndLine)
{
    LogCapture log;
    // The macro has to stay on the line directly below, as the logged number is compared with
    // __LINE__ + 1.
    const int line = __LINE__ + 1;
    UAC_LOG_USB_ERROR (statusDeviceClosed);

    EXPECT_EQ (log.getLines(), juce::StringArray ("UacUnitBaseTests.cpp:" + juce::String (line) + " - USB Error: 5"));
}

TEST_F (UacRequests, AFailedWriteTellsItsDeviceWhichControlToReadAgainAndAFailedReadTellsNothing)
{
    // An entry of nullopt is a call that names no control; an empty list means no call was made.
    std::vector<std::optional<UacUnitControlId>> told;
    audio->setRefusedWriteHandler ([&] (std::optional<UacUnitControlId> control) { told.push_back (control); });
    const uint8_t record[] { 1, 2, 3, 4 };

    struct Case
    {
        const char* what;
        std::function<UacStatus()> request;
        std::vector<std::optional<UacUnitControlId>> told;
    };

    // The id lists entity, channel, selector, so setCur32 (15, 3, ...) on unit 60 is told as { 60,
    // 3, 15 }. A memory offset names no control and is told as nullopt.
    const std::vector<Case> cases {
        { "a CUR write",  [&] { return unit.setCur32 (15, 3, -2560); },         { UacUnitControlId { 60, 3, 15 } } },
        { "a text write", [&] { return unit.setCurBytes (7, 0, "MIX", 4); },   { UacUnitControlId { 60, 0, 7 } } },
        { "a MEM write",  [&] { return unit.setMem (0x0103, record, 4); },      { std::nullopt } },
        { "a read",       [&] { int32_t v; return unit.getCur32 (15, 3, v); }, {} },
    };

    for (const auto& c : cases)
    {
        told.clear();
        device.failWith = statusFailed;
        EXPECT_EQ (c.request(), statusFailed) << c.what;
        EXPECT_EQ (told, c.told) << c.what;

        told.clear();
        device.failWith = statusOk;
        c.request();
        EXPECT_TRUE (told.empty()) << c.what << ": a request that went through tells nothing";
    }
}
