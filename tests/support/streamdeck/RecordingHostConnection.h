#pragma once

#include "streamdeck_plugin/host/ESDConnection.h"

#include <vector>

namespace tavra::test
{
    /** A host connection that keeps every operation the plug-in sends, in order, instead of sending it. */
    class RecordingHostConnection : public ESDConnection
    {
    public:
        void sendMessage (const juce::var& message) override  { messages.push_back (message); }

        /** The operations named `event`, in order. */
        std::vector<juce::var> sent (const juce::String& event) const
        {
            std::vector<juce::var> found;

            for (const auto& message : messages)
                if (message["event"].toString() == event)
                    found.push_back (message);

            return found;
        }

        int count (const juce::String& event) const  { return (int) sent (event).size(); }

        /** The states sent with "setState", in order. */
        std::vector<int> states() const
        {
            std::vector<int> found;

            for (const auto& message : sent ("setState"))
                found.push_back ((int) message["payload"]["state"]);

            return found;
        }

        void clear()  { messages.clear(); }

        std::vector<juce::var> messages;
    };
}
