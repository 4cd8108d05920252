#pragma once

#include "device_server/renderer/DolbyRendererClient.h"
#include "device_server/renderer/RendererBase.h"
#include "device_server/renderer/comms/discovery/DolbyArcServerDiscovery.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

/** The Dolby Atmos Renderer: its servers found on the network are the targets, a connection to one
    brings its monitoring speaker layouts.

    Threads: discovery ("DolblyARCDiscovery"), the client's connection and send threads, and one that
    makes the connections asked for, so that neither the message thread nor its caller waits on the
    network. All four sleep while nothing happens. A failed connection is reported to the listeners
    (connectFailed), with a line on standard output.

    No flood of the renderer's reaches the message thread unbounded: its notices are coalesced (see
    RendererBase), the connection thread reads on only once what the last read brought has reached the
    listeners (or readHoldMs have passed), so a renderer that sends faster is held back by TCP, and a
    renderer that sends more than maximumBytesPerSecond in a second is closed with a line in the log.
*/
class DolbyRenderer : public RendererBase
{
public:
    struct Settings
    {
        /** The DNS-SD service type the servers are browsed for. */
        std::string serviceType = "_dlb-comms-srv._tcp";

        /** The port every connection goes to, whatever port discovery saw. */
        int port = 4826;

        /** A renderer that sends more in one second is closed. What it sends that becomes notices is
            read at most one 64 KiB read per notice interval (3.2 MB a second), so only a renderer that
            floods what nothing uses comes near it.
        */
        std::size_t maximumBytesPerSecond = 8 * 1024 * 1024;
    };

    /** How long a read waits for the message thread to take what the last one brought. */
    static constexpr int readHoldMs = 1000;

    /** The settings of this process: TAVRA_RENDERER_SERVICE_TYPE and TAVRA_RENDERER_PORT when they hold
        one, else the renderer's own.
    */
    static Settings settingsFromEnvironment();

    explicit DolbyRenderer (Settings settings = settingsFromEnvironment());
    ~DolbyRenderer() override;

    void connect (const juce::String& target) override;
    bool disconnect() override;
    void getAvailableLayouts (juce::StringArray& layouts) override;
    void getTargets (juce::StringArray& targets) override;
    juce::String getActiveLayout() override;
    int getActiveLayoutIndex() override;
    void setActiveLayout (int index) override;

    /** What a received layout name is shown as: the text after the first "] " ("[3] 7.1.4" is "7.1.4"),
        empty without one; cleaned as every name from a peer.
    */
    static juce::String displayName (const std::string& received);

    /** The client, for tests that watch the link. */
    DolbyRendererClient& getClient() noexcept       { return client; }

private:
    void serverFound (const Dolby::Comms::Address& address);
    void serverLost (const Dolby::Comms::Address& address);
    void layoutsReceived (const std::vector<std::string>& names);
    void activeLayoutReceived (int index, const std::string& name);
    void linkEnded();
    bool readHandled (std::size_t numBytes);
    void runConnects();

    const Settings settings;

    std::mutex mutex;
    std::vector<Dolby::Comms::Address> targets;
    juce::StringArray layouts;
    juce::String activeLayout;
    int activeLayoutIndex = -1;
    juce::String dialled;   // the target of the connection made last

    // The connection thread's count of what the renderer sent in the current second.
    std::chrono::steady_clock::time_point secondStart;
    std::size_t bytesThisSecond = 0;

    DolbyArcServerDiscovery discovery;
    DolbyRendererClient client;
    std::thread connectionThread, sendThread;

    std::mutex connectMutex;
    std::condition_variable connectWanted;
    std::optional<juce::String> pendingTarget;
    bool stopping = false;
    std::thread connectThread;
};
