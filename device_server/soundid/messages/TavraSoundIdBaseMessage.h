#pragma once

#include "shared/network/messages/MaronelBaseMessage.h"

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

    /** The 26-byte header of every SoundID message, before the message's one body field: the control
        programs' header, whose int at offset 18 carries the status of a reply (never read from a
        request), and one more int, 0. The device server sends 0 in every other header field.
    */
    class TavraSoundIdBaseMessage : public maronel::network::MaronelBaseMessage
    {
    public:
        explicit TavraSoundIdBaseMessage (juce::uint8 messageType)
            : MaronelBaseMessage (messageType)
        {
            addInt32Field (&trailingReserved);
        }

        static constexpr int headerSize = 26;

        juce::int32 getStatus() const noexcept          { return reservedInt; }
        void setStatus (juce::int32 status) noexcept    { reservedInt = status; }

        juce::int32 trailingReserved = 0;
    };
}
