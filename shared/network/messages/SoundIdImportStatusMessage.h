/*
 * Defines a message with one text field, statusText, placed after the common header.
 */
#pragma once

#include "shared/network/messages/MaronelBaseMessage.h"
#include "shared/network/messages/MessageIds.h"

namespace shared::messages
{
    /** Server to control programs: an import failed; statusText is the text to show. */
    class SoundIdImportStatusMessage : public maronel::network::MaronelBaseMessage
    {
    public:
        static constexpr juce::uint8 messageId = maronel::network::MessageIds::soundIdImportStatus;

        /* The base constructor runs first and registers the header, so a field added in this body
           always comes behind it. */
        SoundIdImportStatusMessage()
            : MaronelBaseMessage (messageId)
        {
            addStringField (&statusText);
        }

        SoundIdImportStatusMessage (const SoundIdImportStatusMessage&) = default;
        SoundIdImportStatusMessage& operator= (const SoundIdImportStatusMessage&) = default;

        /* Empty until the sender fills it in. */
        juce::String statusText;
    };
}
