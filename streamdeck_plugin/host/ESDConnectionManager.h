#pragma once

#include "streamdeck_plugin/host/ESDBasePlugin.h"
#include "streamdeck_plugin/host/ESDConnection.h"

#include <memory>

/** The plug-in's WebSocket connection to the Stream Deck host on 127.0.0.1 (plain, unencrypted).

    run() connects, sends the registration {"event": <register event>, "uuid": <plug-in UUID>} as soon as
    the socket opens, hands every decoded host event to the plug-in on the calling thread (or the text
    undecoded, where the plug-in takes it so: ESDBasePlugin::takeUndecoded) and returns when the
    connection has ended. Messages that the decoder refuses (above ESDHostEvent::maxMessageBytes
    among them) are logged and dropped, and the connection stays; only one above maxTransportBytes,
    which the WebSocket layer will not hold, ends it (close 1009). Every end is logged with its reason.

    What is sent before the socket first opens (the plug-in's first log lines, written while it finds
    its device server) waits, up to maxEarlyMessages, and goes out right after the registration; what is
    sent once the connection has ended is dropped.

    sendMessage and close may be called from any thread while run() runs on another.
*/
class ESDConnectionManager : public ESDConnection
{
public:
    struct Arguments
    {
        int port = 0;
        juce::String pluginUUID;
        juce::String registerEvent;
        juce::String info;
    };

    ESDConnectionManager (Arguments arguments, ESDBasePlugin& plugin);
    ~ESDConnectionManager() override;

    /** Blocks until the connection has ended; false when it could not be opened at all. */
    bool run();

    /** Closes with code 1001 and "Stopping connection"; returns true when the close reported an error
        (no open connection, or the socket refused it).
    */
    bool close();

    /** Ends run() at once, without a close handshake: for a host that does not answer our close. */
    void stop();

    bool isOpen() const;

    /** Host messages refused by the decoder so far. */
    int getRefusedMessageCount() const;

    void sendMessage (const juce::var& message) override;
    size_t getUnsentBytes() const override;

    /** How many messages sent before the socket first opens wait for it; later ones are dropped. */
    static constexpr size_t maxEarlyMessages = 64;

    /** The most one message may hold in memory before the decoder refuses it. */
    static constexpr size_t maxTransportBytes = 16 * 1024 * 1024;

    /** How long the host may take to answer the WebSocket handshake. */
    static constexpr long handshakeTimeoutMs = 30000;

    static constexpr int goingAwayCode = 1001;
    static constexpr const char* closeReason = "Stopping connection";

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};
