/*
 * Pins the wire format of several messages. Most tests compare a serialised message with bytes
 * written out in hex, or decode such bytes; some just check that a message survives a round trip.
 * header() supplies the start the messages share, so each expectation spells out its own fields.
 */
#include "WireBytes.h"

#include "shared/network/messages/MeterDataMessage.h"
#include "shared/network/messages/SoundIdConnectedDevicesMessage.h"
#include "shared/network/messages/SoundIdExportAbortedMessage.h"
#include "shared/network/messages/SoundIdImportProfileMessage.h"
#include "shared/network/messages/SoundIdImportStatusMessage.h"
#include "shared/network/messages/SoundIdMeasureMessage.h"
#include "shared/network/messages/ValueTreeMessage.h"

#include <gtest/gtest.h>

using namespace shared::messages;
using tavra::test::hexBytes;

namespace
{
    // The id byte stands twice, each time followed by four zero bytes; twelve more zero bytes make
    // a header of 22. The bars just separate groups for the reader.
    juce::String header (const char* idHex)
    {
        return juce::String (idHex) + " 00 00 00 00 " + idHex + " 00 00 00 00 | 00 00 00 00 00 00 00 00 | 00 00 00 00 | ";
    }
}

// A string is written as a big-endian length that counts its closing zero, then its bytes: "Room
// A" has six characters and gets length 7.
TEST (SoundIdMessages, ImportProfileNoticeHasItsGoldenBytesWithTheQuestionsTokenLast)
{
    SoundIdImportProfileMessage message;
    message.profileName = "Room A";
    message.questionToken = 0x2a;

    EXPECT_EQ (tavra::test::serialised (message),
               hexBytes (header ("6D") + "00 00 00 00 | 00 00 00 00 | 00 00 00 07 52 6F 6F 6D 20 41 00 | 00 00 00 00 | 00 00 00 2A"));

    const auto copy = message;
    EXPECT_EQ (tavra::test::serialised (copy), tavra::test::serialised (message));
}

// What is left after the last required field decides: no bytes give token 0, four are read as the
// token, and two make the decoder throw.
TEST (SoundIdMessages, AnswersWithoutTheTrailingTokenAreReadWithTokenZeroAndACutTokenIsRefused)
{
    // 109 {accepted 1, mode 0, "NAME", index 0} and 108 {1}, as a peer that knows no token sends them.
    const auto importAnswer = hexBytes (header ("6D") + "00 00 00 01 | 00 00 00 00 | 00 00 00 05 4E 41 4D 45 00 | 00 00 00 00");
    const auto answer = tavra::test::deserialised<SoundIdImportProfileMessage> (importAnswer);
    EXPECT_EQ (answer.accepted, 1);
    EXPECT_EQ (answer.importMode, 0);
    EXPECT_EQ (answer.profileName, "NAME");
    EXPECT_EQ (answer.profileIndex, 0);
    EXPECT_EQ (answer.questionToken, 0);

    const auto measure = tavra::test::deserialised<SoundIdMeasureMessage> (hexBytes (header ("6C") + "00 00 00 01"));
    EXPECT_EQ (measure.measureValue, 1);
    EXPECT_EQ (measure.questionToken, 0);

    // With the token, it is read; two bytes of one are no token.
    EXPECT_EQ (tavra::test::deserialised<SoundIdMeasureMessage> (hexBytes (header ("6C") + "00 00 00 01 | 00 00 00 09")).questionToken, 9);
    EXPECT_ANY_THROW (tavra::test::deserialised<SoundIdMeasureMessage> (hexBytes (header ("6C") + "00 00 00 01 | 00 09")));
    // Just the token is optional; a header without the measure value throws.
    EXPECT_ANY_THROW (tavra::test::deserialised<SoundIdMeasureMessage> (hexBytes (header ("6C"))));
}

TEST (SoundIdMessages, EachNoticeCarriesItsIdAndFieldsInWireOrder)
{
    SoundIdMeasureMessage measure;
    measure.measureValue = 1;
    measure.questionToken = 7;
    EXPECT_EQ (tavra::test::serialised (measure), hexBytes (header ("6C") + "00 00 00 01 | 00 00 00 07"));

    SoundIdImportStatusMessage status;
    status.statusText = "x";
    EXPECT_EQ (tavra::test::serialised (status), hexBytes (header ("6E") + "00 00 00 02 78 00"));

    // A message left at its defaults still writes its text field, as length 1 and one zero byte.
    SoundIdConnectedDevicesMessage devices;
    EXPECT_EQ (tavra::test::serialised (devices), hexBytes (header ("6F") + "00 00 00 01 00"));

    SoundIdExportAbortedMessage aborted;
    aborted.reason = "y";
    const auto decoded = tavra::test::deserialised<SoundIdExportAbortedMessage> (tavra::test::serialised (aborted));
    EXPECT_EQ (decoded.type, 112);
    EXPECT_EQ (decoded.reason, "y");
}

TEST (TreeAndMeterMessages, CarryTheirPayloadsAfterTheHeader)
{
    ValueTreeChangesMessage changes;
    // The size is passed explicitly because the payload contains a zero byte. Unlike a string, it
    // goes out with length 2 and no closing zero added.
    changes.payload = juce::MemoryBlock ("\x01\x00", 2);
    EXPECT_EQ (tavra::test::serialised (changes), hexBytes (header ("69") + "00 00 00 02 01 00"));
    EXPECT_EQ (FullValueTreeMessage().type, 104);

    DeviceMeterDataMessage meters;
    meters.nodeUid = 5;
    meters.deviceKey = 2;
    meters.meterValues = { juce::Array<juce::var> { 1 } };
    const auto decoded = tavra::test::deserialised<DeviceMeterDataMessage> (tavra::test::serialised (meters));
    EXPECT_EQ (decoded.type, 107);
    EXPECT_EQ (decoded.nodeUid, 5);
    EXPECT_EQ (decoded.deviceKey, 2);
    ASSERT_EQ (decoded.meterValues.size(), 1u);
    EXPECT_EQ (decoded.meterValues[0], juce::var (juce::Array<juce::var> { 1 }));
}
