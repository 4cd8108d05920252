/*
 * Defines a message with one text field, reason, placed after the common header.
 */
#pragma once

#include "shared/network/messages/MaronelBaseMessage.h"
#include "shared/network/messages/MessageIds.h"

namespace shared::messages
{
    /** Server to control programs: SoundID aborted an export; reason is its text. */
    class SoundIdExportAbortedMessage : public maronel::network::MaronelBaseMessage
    {
    public:
        static constexpr juce::uint8 messageId = maronel::network::MessageIds::soundIdExportAborted;

        /* The id can be passed to the base before this object's members exist, because it is a
           static constant. */
        SoundIdExportAbortedMessage()
            : MaronelBaseMessage (messageId)
        {
            /* The base constructor has already registered the header fields. */
            addStringField (&reason);
        }

        SoundIdExportAbortedMessage (const SoundIdExportAbortedMessage&) = default;
        SoundIdExportAbortedMessage& operator= (const SoundIdExportAbortedMessage&) = default;

        juce::String reason;
    };
}
