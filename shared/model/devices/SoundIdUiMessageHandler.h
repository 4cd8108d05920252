#pragma once

#include <juce_core/juce_core.h>

namespace maronel::network
{
    class INode;
}

namespace shared
{
    /** What the control program does with the SoundID notices a device server sends it (the window
        manager implements it). The device client calls it on the message thread with the server
        node on whose connection the notice arrived.
    */
    class SoundIdUiMessageHandler
    {
    public:
        /** 108: SoundID asks for measurement mode. The answer sends the question's token back. */
        virtual void onMeasurementRequest (maronel::network::INode& serverNode, int questionToken) = 0;

        /** 109: a SoundID profile with this name is being imported. The answer sends the question's token back. */
        virtual void onImportProfileRequest (maronel::network::INode& serverNode, const juce::String& profileName, int questionToken) = 0;

        /** 110: an import failed; the text to show. */
        virtual void onImportStatus (maronel::network::INode& serverNode, const juce::String& statusText) = 0;

        /** 111: SoundID asked for the connected devices. */
        virtual void onConnectedDevices (maronel::network::INode& serverNode) = 0;

        /** 112: SoundID aborted an export, for this reason. */
        virtual void onExportAborted (maronel::network::INode& serverNode, const juce::String& reason) = 0;

    protected:
        // Not deleted through this interface.
        ~SoundIdUiMessageHandler() = default;
    };
}
