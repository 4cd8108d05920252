/*
 * These tests run the controls manager against a fake device and compare the exact bytes, lengths
 * and commands that cross between them. They also separate three ways of getting no value: no
 * device at all, a request that throws, and a reply that is too short, of which only the throwing
 * one reaches the error handler. Two argument orders are in play: typed calls and the fake's keys
 * take type, instance, parameter id, while packed addresses take type, parameter id, instance.
 */
#include "device_server/models/tavra_mini/MaronelDeviceControlsManager.h"
#include "tests/support/models/FakeMaronelDevice.h"

#include <gtest/gtest.h>

using Controls = MaronelDeviceControlsManager;
using tavra::test::FakeMaronelDevice;

namespace
{
    // The text is copied because the exception is only lent to the handler for the call. The
    // device pointer is kept for comparison and not owned.
    struct ReportedError
    {
        MaronelDevices::MaronelDevice* device;
        std::string text;
    };

    class ControlsManagerWithFakeMini : public ::testing::Test
    {
    protected:
        Controls::ErrorHandler recordErrors()
        {
            return [this] (MaronelDevices::MaronelDevice* d, const std::exception& e) { errors.push_back ({ d, e.what() }); };
        }

        // The order matters: the manager is given the device's address and a handler that writes
        // to errors, so both must be constructed before it and outlive it.
        FakeMaronelDevice mini;
        std::vector<ReportedError> errors;
        Controls controls { &mini, recordErrors() };
    };
}

TEST (MaronelDeviceControlsManager, PacksAddressesAsTypeParameterIdInstance)
{
    struct Case { std::uint8_t type, parameterId, instance; int packed; };

    // Type sits above bit 16, parameter id in bits 8 to 15 and instance in the low byte. For the
    // SUB row, 56 is 0x38, so 2, 56, 2 gives 0x23802.
    const Case cases[] = {
        { 5, 3, 0, 0x50300 },  // master volume
        { 5, 10, 0, 0x50A00 }, // mono
        { 7, 4, 0, 0x70400 },  // profile manager ready
        { 2, 56, 2, 0x23802 }, // SUB delay on
        { 6, 0, 31, 0x6001F }, // last profile slot's name
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (Controls::packId (c.type, c.parameterId, c.instance), c.packed);
        EXPECT_EQ (Controls::unpackId (c.packed), (Controls::Address { c.type, c.parameterId, c.instance }));
    }
}

TEST (MaronelDeviceControlsManager, ConvertsFixedPointValuesRoundingHalvesAwayFromZero)
{
    // Values are scaled by 256: 10.01 becomes 2562.56 and rounds to 2563. The two halves below
    // round to 1 and -1, and NaN gives 0 instead of an undefined conversion.
    EXPECT_EQ (Controls::toFixedPoint (10.01), 2563);
    EXPECT_EQ (Controls::toFixedPoint (-10.0), -2560);
    EXPECT_EQ (Controls::toFixedPoint (0.5 / 256.0), 1);
    EXPECT_EQ (Controls::toFixedPoint (-0.5 / 256.0), -1);
    EXPECT_EQ (Controls::toFixedPoint (std::numeric_limits<double>::quiet_NaN()), 0);

    EXPECT_FLOAT_EQ (Controls::fromFixedPoint (2563), 10.01171875f);
    EXPECT_EQ (Controls::lowSigned16 (-2560), -2560);
    // The low half, 0xF600, is 62976 unsigned; less 65536 it is -2560. The bit above it is
    // ignored.
    EXPECT_EQ (Controls::lowSigned16 (0x0001F600), -2560) << "only the low 16 bits count";
}

TEST_F (ControlsManagerWithFakeMini, ReadsTypedValuesLittleEndian)
{
    // Low byte first: 0x00, 0x19 reads as 0x1900, which is 6400.
    mini.parameters[{ 5, 0, 0 }] = { 0x00, 0x19 };

    EXPECT_EQ (controls.getParameterValue16 (5, 0, 0), 6400);
    EXPECT_EQ (controls.getParameterValue32 (5, 0, 3), -2560);
    EXPECT_EQ (controls.getParameterValue16 (2, 1, 3), 2563) << "R's delay";
    EXPECT_EQ (controls.getParameterValue (2, 2, 56), 1) << "SUB's delay on";
    EXPECT_EQ (controls.getParameterValue (7, 0, 4), 1);

    EXPECT_EQ (controls.readValue (0x50300, Controls::ValueWidth::bits32), -2560);
    // 0x20301 is type 2, parameter 3, instance 1, the same value that the typed call above reads
    // as (2, 1, 3).
    EXPECT_EQ (controls.readValue (0x20301, Controls::ValueWidth::bits16), 2563);
    // One entry per read, in call order: the width asked for decides how many bytes are requested.
    EXPECT_EQ (mini.readLengths, (std::vector<int> { 2, 4, 2, 1, 1, 4, 2 }));
    EXPECT_TRUE (errors.empty());
}

TEST_F (ControlsManagerWithFakeMini, WritesTypedValuesLittleEndian)
{
    controls.setParameterValue (5, 0, 3, -2560);
    // -2.5 times 256 is -640, or 0xFFFFFD80, sent as 80 FD FF FF. writeValue sends four bytes,
    // although this type's delay was read as 16 bits above.
    controls.writeValue (0x20201, Controls::toFixedPoint (-2.5));
    controls.setParameterValue8 (2, 2, 56, 0);
    controls.writeValue8 (0x50600, 7);

    const std::string name = "MIX ROOM";
    std::vector<std::uint8_t> text (name.begin(), name.end());
    // The closing zero is part of the data here: the caller adds it and counts it in the length.
    text.push_back (0);
    controls.setParameter (6, 3, 0, text.data(), static_cast<int> (text.size()));

    EXPECT_EQ (mini.parameter ({ 5, 0, 3 }), (std::vector<std::uint8_t> { 0x00, 0xF6, 0xFF, 0xFF }));
    EXPECT_EQ (mini.parameter ({ 2, 1, 2 }), (std::vector<std::uint8_t> { 0x80, 0xFD, 0xFF, 0xFF }));
    EXPECT_EQ (mini.parameter ({ 2, 2, 56 }), (std::vector<std::uint8_t> { 0 }));
    EXPECT_EQ (mini.parameter ({ 5, 0, 6 }), (std::vector<std::uint8_t> { 7 }));
    EXPECT_EQ (mini.parameter ({ 6, 3, 0 }), text);
    EXPECT_TRUE (errors.empty());
}

TEST_F (ControlsManagerWithFakeMini, ReadsTextsAsLongAsTheStringOr256BytesAndCutsThemToTheReply)
{
    std::string slotName (31, ' ');
    EXPECT_EQ (controls.getParameter (6, 0, 0, slotName), 31);
    EXPECT_EQ (mini.readLengths.back(), 31);

    std::string serial;
    // An empty string asks for 256 bytes and is then cut to the 32 that arrived. The serial is
    // shorter still, so the comparison goes through c_str(), which stops at the first zero byte.
    EXPECT_EQ (controls.getParameter (0, 0, 1, serial), 32);
    EXPECT_EQ (mini.readLengths.back(), 256);
    EXPECT_EQ (serial.size(), 32u);
    EXPECT_EQ (serial.c_str(), std::string ("TM0001234"));

    std::vector<std::uint8_t> bytes;
    EXPECT_EQ (controls.getParameterBytes (2, 0, 3, bytes), 2);
    EXPECT_EQ (bytes, (std::vector<std::uint8_t> { 0x03, 0x0A }));
}

TEST_F (ControlsManagerWithFakeMini, SendsCommandsAndReadsMetersAndChangeRecords)
{
    const std::uint8_t slot[] = { 4 };
    controls.sendCommand (6, slot, 1);
    ASSERT_EQ (mini.commands.size(), 1u);
    EXPECT_EQ (mini.commands[0].first, 6);

    std::vector<std::uint16_t> post (3);
    controls.getMeterLevels (1, post);
    EXPECT_EQ (post, (std::vector<std::uint16_t> { 1, 2, 3 }));

    mini.queueChange (5, 3, 0);
    std::vector<std::uint8_t> records;
    EXPECT_EQ (controls.getChangeRecords (records), 4);
    // The record's order differs from the arguments of queueChange: parameter id 3 comes first and
    // type 5 last.
    EXPECT_EQ (records, (std::vector<std::uint8_t> { 3, 0, 0, 5 }));

    // Reading takes the records away. An empty queue gives 0 and clears the vector, unlike the -1
    // of a read that could not be made.
    EXPECT_EQ (controls.getChangeRecords (records), 0);
    EXPECT_TRUE (records.empty());
}

TEST (MaronelDeviceControlsManager, DoesNothingAndReportsNothingWithoutADevice)
{
    int errors = 0;
    Controls controls (nullptr, [&] (auto*, const auto&) { ++errors; });

    std::string text = "kept";
    std::vector<std::uint8_t> records (4, 9);
    std::vector<std::uint16_t> levels { 5, 6 };

    EXPECT_EQ (controls.getParameterValue (5, 0, 1), 0);
    EXPECT_EQ (controls.getParameterValue16 (5, 0, 0), 0);
    EXPECT_EQ (controls.getParameterValue32 (5, 0, 3), 0);
    EXPECT_FALSE (controls.readValue (0x50300, Controls::ValueWidth::bits32).has_value());
    // Texts and records answer -1, since 0 would be a valid length, and the caller's buffers keep
    // what they held.
    EXPECT_EQ (controls.getParameter (6, 0, 0, text), -1);
    EXPECT_EQ (text, "kept");
    EXPECT_EQ (controls.getChangeRecords (records), -1);
    controls.getMeterLevels (0, levels);
    EXPECT_EQ (levels, (std::vector<std::uint16_t> { 5, 6 }));
    controls.setParameterValue (5, 0, 3, 1);
    controls.sendCommand (6, nullptr, 0);

    EXPECT_EQ (errors, 0);
}

TEST_F (ControlsManagerWithFakeMini, HandsEveryFailedRequestToTheErrorHandlerAndReturnsTheNeutralResult)
{
    mini.failing = true;

    std::string text;
    std::vector<std::uint8_t> bytes { 1, 2 };
    std::vector<std::uint8_t> records;
    std::vector<std::uint16_t> levels { 5, 6 };

    EXPECT_EQ (controls.getParameterValue (5, 0, 1), 0);
    EXPECT_EQ (controls.getParameterValue16 (5, 0, 0), 0);
    EXPECT_EQ (controls.getParameterValue32 (5, 0, 3), 0);
    EXPECT_EQ (controls.getParameter (6, 0, 0, text), -1);
    EXPECT_EQ (controls.getParameterBytes (6, 0, 0, bytes), -1);
    EXPECT_EQ (controls.getChangeRecords (records), -1);
    controls.getMeterLevels (1, levels);
    controls.setParameterValue (5, 0, 3, 1);
    controls.setParameterValue8 (2, 0, 56, 1);
    controls.sendCommand (6, nullptr, 0);

    EXPECT_TRUE (text.empty()) << "a failed read leaves the string as it was";
    EXPECT_EQ (bytes, (std::vector<std::uint8_t> { 1, 2 }));
    EXPECT_EQ (levels, (std::vector<std::uint16_t> { 5, 6 }));

    ASSERT_EQ (errors.size(), 10u) << "one report per failed request";
    EXPECT_EQ (errors[0].device, &mini);
    // Index 2 is the third call above, the 32-bit read. Reports come in call order, so adding a
    // request before it shifts these indexes.
    EXPECT_EQ (errors[2].text, "getParameterValue() type=5 instance=0 parameterId=3 failed: LIBUSB_ERROR_TIMEOUT");
    EXPECT_EQ (errors[5].text, "failed to send get control request errCode: LIBUSB_ERROR_TIMEOUT");
}

TEST_F (ControlsManagerWithFakeMini, TakesAShortReplyForNoValue)
{
    // Replies are cut to one byte. That is too little for the 32-bit and 16-bit reads, but
    // completes the 8-bit one, whose result holds 0 rather than being empty.
    mini.shortReplies = 1;

    EXPECT_FALSE (controls.readValue (0x50300, Controls::ValueWidth::bits32).has_value());
    EXPECT_EQ (controls.getParameterValue16 (2, 1, 3), 0) << "not half a value";
    EXPECT_EQ (controls.readValue (0x50100, Controls::ValueWidth::bits8), 0) << "one byte is a whole byte value";
    EXPECT_TRUE (errors.empty()) << "the device answered: nothing threw";
}
