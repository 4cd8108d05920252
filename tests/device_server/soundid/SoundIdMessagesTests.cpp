/*
 * Checks the byte form of the messages by writing them out and reading them back. bytesOf and
 * decoded are the two halves of a round trip, and hex turns a readable dump into bytes to compare
 * with. The first test pins the exact layout, so a change made alike in writer and reader still
 * shows; the last feeds in cut or falsified bytes and expects an exception.
 */
#include "device_server/soundid/messages/ConnectedDevicesMessage.h"
#include "device_server/soundid/messages/EncryptedProfileMessage.h"
#include "device_server/soundid/messages/ExportAbortedMessage.h"
#include "device_server/soundid/messages/MeasurementSetupMessage.h"
#include "device_server/soundid/messages/ProfileMessage.h"
#include "device_server/soundid/messages/SpeakerGainMessage.h"
#include "shared/network/messages/MaronelNetworkException.h"

#include <gtest/gtest.h>

using namespace Maronel::TavraSoundId;

namespace
{
    std::vector<juce::uint8> bytesOf (const maronel::network::BaseMessage& message)
    {
        std::vector<juce::uint8> bytes;
        auto stream = maronel::network::NetworkStream::forGrowingWrite (bytes, 1 << 20);
        message.serialise (stream);
        // Trims the vector to the bytes written, so that a comparison sees the message and nothing
        // after it.
        bytes.resize (stream.getBytesWritten());
        return bytes;
    }

    template <typename Message>
    Message decoded (const std::vector<juce::uint8>& bytes)
    {
        // Starts from a default message, so a changed field matches only if deserialise read it.
        // Exceptions pass through to the caller.
        Message message;
        auto stream = maronel::network::NetworkStream::forReading (bytes.data(), bytes.size());
        message.deserialise (stream);
        return message;
    }

    std::vector<juce::uint8> hex (const juce::String& text)
    {
        std::vector<juce::uint8> bytes;

        // Taking out a bar leaves two spaces side by side and so an empty token, which would add a
        // stray 0 byte if it were not skipped.
        for (const auto& token : juce::StringArray::fromTokens (text.removeCharacters ("|"), " ", ""))
            if (token.isNotEmpty())
                bytes.push_back ((juce::uint8) token.getHexValue32());

        return bytes;
    }
}

TEST (SoundIdMessages, AReplyHasTheTwentySixByteHeaderWithItsStatusInTheSixthField)
{
    MeasurementSetupMessage reply;
    reply.setStatus (statusNoControlProgram);
    reply.value = 1;

    // The header fields are 1, 4, 1, 4, 8, 4 and 4 bytes wide, high byte first. The type 0x6E
    // stands twice, and the value follows the header.
    EXPECT_EQ (bytesOf (reply), hex ("6E | 00 00 00 00 | 6E | 00 00 00 00 | 00 00 00 00 00 00 00 00 | 00 00 00 02 | 00 00 00 00 | 00 00 00 01"));
    EXPECT_EQ (TavraSoundIdBaseMessage::headerSize, 26);

    ExportAbortedMessage aborted;
    aborted.text = "x";
    // The text's length word counts the closing zero: "x" gives 2, then 78 00.
    EXPECT_EQ (bytesOf (aborted), hex ("73 | 00 00 00 00 | 73 | 00 00 00 00 | 00 00 00 00 00 00 00 00 | 00 00 00 00 | 00 00 00 00 | 00 00 00 02 78 00"));
}

TEST (SoundIdMessages, EachTypeReadsBackWhatItCarries)
{
    juce::String large;

    for (int i = 0; i < 7000; ++i)
        large << "[1.0, -1.8, 0.81]";   // about the size of a large profile (120 KB)

    ProfileMessage profile;
    profile.text = large;
    EXPECT_EQ (decoded<ProfileMessage> (bytesOf (profile)).text, large);

    EncryptedProfileMessage encrypted;
    encrypted.block = juce::MemoryBlock ("\x00\x01\xff", 3);
    const auto block = decoded<EncryptedProfileMessage> (bytesOf (encrypted));
    EXPECT_EQ (block.block, encrypted.block);
    EXPECT_EQ (block.type, 113);

    SpeakerGainMessage gains;
    gains.text = "{\"masterVolume\": -20.0}";
    gains.setStatus (statusNoDevice);
    const auto readGains = decoded<SpeakerGainMessage> (bytesOf (gains));
    EXPECT_EQ (readGains.text, gains.text);
    EXPECT_EQ (readGains.getStatus(), statusNoDevice);

    ConnectedDevicesMessage devices;
    devices.text = "{\"connectedDevices\": [\"A1\"]}";
    EXPECT_EQ (decoded<ConnectedDevicesMessage> (bytesOf (devices)).text, devices.text);
}

TEST (SoundIdMessages, APayloadShorterThanItsFieldsIsRefused)
{
    ProfileMessage profile;
    profile.text = "{}";
    auto bytes = bytesOf (profile);

    // Cuts at 1 and 25 end inside the 26-byte header; the last one drops the final payload byte.
    for (size_t cut : { size_t { 1 }, size_t { 25 }, bytes.size() - 1 })
    {
        const std::vector<juce::uint8> shorter (bytes.begin(), bytes.begin() + (std::ptrdiff_t) cut);
        EXPECT_THROW (decoded<ProfileMessage> (shorter), maronel::network::MaronelNetworkException) << cut;
    }

    // A length word that claims more than the payload holds.
    bytes[TavraSoundIdBaseMessage::headerSize] = 0x7f;
    EXPECT_THROW (decoded<ProfileMessage> (bytes), maronel::network::MaronelNetworkException);
}
