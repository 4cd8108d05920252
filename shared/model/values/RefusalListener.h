#pragma once

#include <juce_core/juce_core.h>

namespace shared
{
    /** Hears of the changes a device refused, once each, after the parameter went back to what the
        device holds (see WriteRefusalScope). The device server's notice for the user is one.
    */
    class RefusalListener
    {
    public:
        /** A refused change in words: the parameter's "name" with the value it was given and the value it
            stays at, as its value model shows them; or a command's name (no values).
        */
        struct Refusal
        {
            juce::String name;
            juce::String attempted;
            juce::String held;
            bool isCommand = false;
        };

        virtual ~RefusalListener() = default;

        virtual void changeRefused (const Refusal& refusal) = 0;
    };
}
