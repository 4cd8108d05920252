#pragma once

#include <juce_core/juce_core.h>

namespace maronel::network
{
    /** The id (first payload byte) of every message type on the local network. */
    struct MessageIds
    {
        static constexpr juce::uint8 announce                 = 100;
        static constexpr juce::uint8 goodBye                  = 101;
        static constexpr juce::uint8 valueTree102             = 102; // handled by clients, sent by no program
        static constexpr juce::uint8 valueTree103             = 103; // handled by clients, sent by no program
        static constexpr juce::uint8 fullValueTree            = 104; // the whole tree, server to a new client
        static constexpr juce::uint8 valueTreeChanges         = 105; // change records, both ways
        static constexpr juce::uint8 command                  = 106;
        static constexpr juce::uint8 meterData                = 107;
        static constexpr juce::uint8 soundIdMeasure           = 108;
        static constexpr juce::uint8 soundIdImportProfile     = 109;
        static constexpr juce::uint8 soundIdImportStatus      = 110;
        static constexpr juce::uint8 soundIdConnectedDevices  = 111;
        static constexpr juce::uint8 soundIdExportAborted     = 112;
        static constexpr juce::uint8 meterRequest             = 113; // the meter groups a client takes, client to server
    };
}
