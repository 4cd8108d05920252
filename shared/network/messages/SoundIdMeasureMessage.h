#pragma once

#include "shared/network/messages/MaronelBaseMessage.h"
#include "shared/network/messages/MessageIds.h"

namespace shared::messages
{
    /** Server to control programs: SoundID asks for measurement mode (measureValue: its request).
        Control program to the server: the user's answer, 1 for OKAY and 0 for CANCEL.
        questionToken names the question: the server's prompt carries one and our control program's
        answer sends it back, so that an answer to a question that has been replaced is never taken for
        the new one's. It is the last field and a peer may leave it out (read as 0): such an answer
        is taken for the question open when it arrives.
    */
    class SoundIdMeasureMessage : public maronel::network::MaronelBaseMessage
    {
    public:
        static constexpr juce::uint8 messageId = maronel::network::MessageIds::soundIdMeasure;

        SoundIdMeasureMessage()
            : MaronelBaseMessage (messageId)
        {
            addInt32Field (&measureValue);
            addOptionalInt32Field (&questionToken);
        }

        SoundIdMeasureMessage (const SoundIdMeasureMessage&) = default;
        SoundIdMeasureMessage& operator= (const SoundIdMeasureMessage&) = default;

        juce::int32 measureValue = 0;
        juce::int32 questionToken = 0;
    };
}
