#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

namespace tavra::test
{
    /** The Stream Deck host as a plug-in meets it: a WebSocket server on 127.0.0.1 and an ephemeral
        port that takes one plug-in connection, records every text the plug-in sends, sends it events and
        closes the connection. Runs on a thread of its own; every call is thread-safe.
    */
    class FakeStreamDeckHost
    {
    public:
        FakeStreamDeckHost();
        ~FakeStreamDeckHost();

        int getPort() const;

        bool isConnected() const;

        /** Every text received so far, in order. */
        std::vector<juce::String> received() const;

        /** The received texts read as JSON (void for text that is not). */
        std::vector<juce::var> receivedMessages() const;

        /** The close code and reason the plug-in sent, 0 and empty until it closed. */
        int getCloseCode() const;
        juce::String getCloseReason() const;

        /** Sends text (or binary data) to the connected plug-in; false without one. */
        bool send (const juce::String& text);
        bool sendBinary (const juce::MemoryBlock& data);

        /** Closes the plug-in's connection as a quitting host does (1000). */
        void closeConnection();

    private:
        struct Impl;
        std::unique_ptr<Impl> impl;
    };
}
