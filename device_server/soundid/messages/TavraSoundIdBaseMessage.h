#pragma once

#include "shared/network/messages/BaseMessage.h"

namespace Maronel::TavraSoundId
{
    /** The message types of the SoundID link. 110-112 are also types of the control programs' messages;
        the two families travel on different controllers and never meet.
    */
    enum MessageType : juce::uint8
    {
        measurementSetup = 110,
        speakerGain = 111,
        profile = 112,
        encryptedProfile = 113,
        connectedDevices = 114,
        exportAborted = 115
    };

    /** The status of a reply to SoundID Reference. */
    enum Status : juce::int32
    {
        statusOk = 0,
        statusNoDevice = 1,
        statusNoControlProgram = 2,
        statusInvalidProfile = 3,
        statusDeclined = 4
    };

    /** The 26-byte header of every SoundID message, big-endian, before the message's one body field:

            offset 0  type (uint8)
            offset 1  headerFlag (int32)     0 in what the device server sends
            offset 5  type again (uint8)     decoded into the same member, not compared
            offset 6  sequence (int32)       0 in what the device server sends
            offset 10 reservedDouble         0.0
            offset 18 status (int32)         of a reply; never read from a request
            offset 22 reservedInt (int32)    0
    */
    class TavraSoundIdBaseMessage : public maronel::network::BaseMessage
    {
    public:
        explicit TavraSoundIdBaseMessage (juce::uint8 messageType);

        static constexpr int headerSize = 26;

        juce::int32 headerFlag = 0;
        juce::int32 sequence = 0;
        double reservedDouble = 0.0;
        juce::int32 status = statusOk;
        juce::int32 reservedInt = 0;
    };
}
