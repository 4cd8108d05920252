#pragma once

#include "tests/support/RunningProgram.h"
#include "tests/support/streamdeck/HostPackage.h"

#include <juce_core/juce_core.h>

#include <chrono>
#include <map>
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

        Given the plug-in's package (usePackage), it shows each key as OpenDeck does (HostPackage): it
        flips two-state keys on key up unless the action disables it, ignores states beyond the
        manifest's, takes only the layout's items from "setFeedback" and looks pictures up in the
        package, noting every one it cannot find or draw. Property inspector pages connect to the same
        port ("registerPropertyInspector" with the context): their "setSettings" are stored and handed
        to the plug-in as "didReceiveSettings", "sendToPlugin" goes to the plug-in and the plug-in's
        "sendToPropertyInspector" to the page of its context.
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

        /** What was sent to the plug-in and waits to go out on its socket, in bytes. */
        size_t unsentBytes() const;

        /** Closes the plug-in's connection as a quitting host does (1000). */
        void closeConnection();

        static constexpr const char* pluginUUID = "A1B2C3D4E5F60718293A4B5C6D7E8F90";
        static constexpr const char* registerEvent = "registerPlugin";

        /** The words the host starts a plug-in program with: -port, -pluginUUID, -registerEvent and the
            -info JSON as one word.
        */
        std::vector<std::string> commandLine (const std::string& program) const;

        /** The plug-in program started with commandLine and the environment changes, in the package's
            folder when the host has one.
        */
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

        /** How many texts were received so far. */
        size_t receivedCount() const;

        /** Whether a text from the `from`th on (counting from 0) contains `fragment`: cheap to ask often
            while a flood of texts comes in.
        */
        bool hasReceivedSince (size_t from, const juce::String& fragment) const;

        /** Forgets what was received so far (the registration stays known). */
        void clearReceived();

        /** Shows keys by the package's manifest and layouts from now on. */
        void usePackage (const juce::File& packageFolder);

        /** The state a context's key shows, 0 until the plug-in set another. */
        int shownState (const juce::String& context) const;

        /** The picture a context's key shows for its current state: a data URL, a package file's full
            path, or the manifest's picture of that state when the plug-in set none.
        */
        juce::String shownImage (const juce::String& context) const;

        /** The layout items' values a dial shows ("image", "header", ... to their "value"). */
        std::map<juce::String, juce::String> shownFeedback (const juce::String& context) const;

        /** The layout items' background colours the plug-in set. */
        std::map<juce::String, juce::String> shownBackgrounds (const juce::String& context) const;

        /** Pictures the plug-in sent that the host could not find or draw, with the context and operation. */
        juce::StringArray undrawablePictures() const;

        /** "setFeedback" members that name no item of the action's layout (the host skips them). */
        juce::StringArray skippedFeedback() const;

        /** The settings the host holds for a context. */
        juce::var storedSettings (const juce::String& context) const;

        /** True once a property inspector page registered for the context. */
        bool waitForInspector (const juce::String& context, int timeoutMs = waitLimitMs) const;

        /** A busy host: the WebSocket handshake of every connection from now on is answered this much
            later (the host's thread waits meanwhile; under two minutes).
        */
        void answerHandshakesAfter (std::chrono::milliseconds delay);

        /** A slow host: the answers to pages' "getSettings" are made with the settings held when asked
            but sent only once released.
        */
        void holdSettingsAnswersToPages();
        void releaseSettingsAnswersToPages();

        /** The arguments the host calls a page's connectElgatoStreamDeckSocket with, as JavaScript:
            port, context, register event, the info and the action's info (JSON texts).
        */
        juce::String inspectorArguments (const juce::String& context, const juce::String& controller = "Keypad") const;

    private:
        struct Impl;
        std::unique_ptr<Impl> impl;
    };
}
