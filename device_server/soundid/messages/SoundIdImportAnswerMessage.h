#pragma once

#include "shared/network/messages/SoundIdImportProfileMessage.h"

#include <juce_core/juce_core.h>

/** A control program's answer to an import question (109), read also in the form without the
    question's token (accepted, mode, name, index). Such an answer names no question (token 0), so it
    reaches the handler and is logged as ignored instead of being dropped unread. An answer that is
    shorter still is logged and dropped.
*/
class SoundIdImportAnswerMessage : public shared::messages::SoundIdImportProfileMessage
{
public:
    void deserialise (maronel::network::NetworkStream& stream) override
    {
        try
        {
            SoundIdImportProfileMessage::deserialise (stream);
            return;
        }
        catch (const std::exception&) {}

        struct WithoutToken : maronel::network::MaronelBaseMessage
        {
            WithoutToken() : MaronelBaseMessage (messageId)
            {
                addInt32Field (&accepted);
                addInt32Field (&importMode);
                addStringField (&profileName);
                addInt32Field (&profileIndex);
            }

            juce::int32 accepted = 0, importMode = 0, profileIndex = 0;
            juce::String profileName;
        } answer;

        stream.rewind();

        try
        {
            answer.deserialise (stream);
        }
        catch (const std::exception&)
        {
            juce::Logger::writeToLog ("SoundID import answer dropped from connection " + juce::String (stream.connectionId) + ": it cannot be read");
            throw;
        }

        address = answer.address;
        connectionId = answer.connectionId;
        transport = answer.transport;
        accepted = answer.accepted;
        importMode = answer.importMode;
        profileName = answer.profileName;
        profileIndex = answer.profileIndex;
        questionToken = 0;
    }
};
