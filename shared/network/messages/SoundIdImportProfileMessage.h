#pragma once

#include "shared/network/messages/MaronelBaseMessage.h"
#include "shared/network/messages/MessageIds.h"

namespace shared::messages
{
    /** Server to control programs: a SoundID profile named profileName is being imported (the ints
        are 0). Control program to the server: the user's choice: accepted 0 cancels; otherwise
        importMode 0 creates a new profile named profileName, 1 overwrites slot profileIndex.
        questionToken names the question, as in SoundIdMeasureMessage; a peer may leave it out.
    */
    class SoundIdImportProfileMessage : public maronel::network::MaronelBaseMessage
    {
    public:
        static constexpr juce::uint8 messageId = maronel::network::MessageIds::soundIdImportProfile;

        SoundIdImportProfileMessage()
            : MaronelBaseMessage (messageId)
        {
            addInt32Field (&accepted);
            addInt32Field (&importMode);
            addStringField (&profileName);
            addInt32Field (&profileIndex);
            addOptionalInt32Field (&questionToken);
        }

        SoundIdImportProfileMessage (const SoundIdImportProfileMessage&) = default;
        SoundIdImportProfileMessage& operator= (const SoundIdImportProfileMessage&) = default;

        juce::int32 accepted = 0;
        juce::int32 importMode = 0;
        juce::String profileName;
        juce::int32 profileIndex = 0;
        juce::int32 questionToken = 0;
    };
}
