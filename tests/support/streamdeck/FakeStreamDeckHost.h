#pragma once

#include "tests/support/RunningProgram.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <string>
#include <vector>

namespace tavra::test
{
    /** The Stream Deck host as a plug-in meets it: a WebSocket server on 127.0.0.1 and an ephemeral
        port that takes one plug-in connection, records every text the plug-in sends, sends it events and
        closes the connection. Runs on a thread of its own; every call is thread-safe.

        As the host it also starts the plug-in program with the host's command line, holds the settings
        of each placed key or dial (its context) and answers "getSettings" with "didReceiveSettings".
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

        static constexpr const char* pluginUUID = "A1B2C3D4E5F60718293A4B5C6D7E8F90";
        static constexpr const char* registerEvent = "registerPlugin";

        /** The words the host starts a plug-in program with: -port, -pluginUUID, -registerEvent and the
            -info JSON as one word.
        */
        std::vector<std::string> commandLine (const std::string& program) const;

        /** The plug-in program started with commandLine and the environment changes. */
        RunningProgram startPlugin (const std::string& program, const std::vector<std::string>& environment);

        /** True once the latest plug-in connection's first text was the registration with our UUID. */
        bool waitForRegistration (int timeoutMs = waitLimitMs) const;

        /** A key or dial placed on the deck: its action id and settings, kept for getSettings. */
        void place (const juce::String& context, const juce::String& action, const juce::var& settings);

        /** Sends an event of a placed context with its settings and the payload's other members
            (e.g. "ticks" of "dialRotate"); false without a plug-in.
        */
        bool sendEvent (const juce::String& event, const juce::String& context, const juce::var& extraPayload = {});

        /** The operations named `event` the plug-in sent so far ("setState", "setImage", "getSettings",
            "logMessage", ...), for one context when it is given.
        */
        std::vector<juce::var> operations (const juce::String& event, const juce::String& context = {}) const;

        /** Waits until the plug-in has sent `count` operations named `event` (for the context when given). */
        bool waitForOperations (const juce::String& event, size_t count, const juce::String& context = {},
                                int timeoutMs = waitLimitMs) const;

        /** Forgets what was received so far (the registration stays known). */
        void clearReceived();

    private:
        struct Impl;
        std::unique_ptr<Impl> impl;
    };
}
