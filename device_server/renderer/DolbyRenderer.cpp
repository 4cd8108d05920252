/*
 * Follows a renderer over the network on behalf of the listeners. Discovery fills the target list;
 * connect() only leaves a target for the dial thread, which opens the link and subscribes to the
 * layouts. What arrives comes through the client's callbacks on the connection thread, updates the
 * state under the mutex and is then posted as a notice. The connection thread waits for those
 * notices before it reads on, so the destructor has to stop them before it stops the client and
 * joins the threads.
 */
#include "device_server/renderer/DolbyRenderer.h"

#include "device_server/renderer/comms/client/ServerPort.h"
#include "shared/network/messages/ReceivedText.h"

#include <iostream>

DolbyRenderer::Settings DolbyRenderer::settingsFromEnvironment()
{
    Settings s;
    s.port = Dolby::Comms::serverPort();

    // Tests run renderers side by side, each under a type of its own.
    const auto type = juce::SystemStats::getEnvironmentVariable ("TAVRA_RENDERER_SERVICE_TYPE", {});

    // "_test._tcp" passes; an unset variable or text of another shape leaves the default type in
    // place.
    if (type.startsWithChar ('_') && type.endsWith ("._tcp") && type.length() < 64)
        s.serviceType = type.toStdString();

    return s;
}

DolbyRenderer::DolbyRenderer (Settings rendererSettings)
    : RendererBase ("DOLBY ATMOS RENDERER", true, true),
      settings (std::move (rendererSettings)),
      discovery ([this] (const Dolby::Comms::Address& a) { serverFound (a); },
                 [this] (const Dolby::Comms::Address& a) { serverLost (a); },
                 settings.serviceType),
      client ([this] (const std::vector<std::string>& names) { layoutsReceived (names); },
              [this] (int index, const std::string& name) { activeLayoutReceived (index, name); },
              [this] { linkEnded(); },
              [this] (std::size_t numBytes) { return readHandled (numBytes); })
{
    // The threads start in the body, once every member exists: runConnects uses connectMutex,
    // connectWanted and stopping, which are declared after the client.
    connectionThread = std::thread ([this] { juce::Thread::setCurrentThreadName ("Renderer Link"); client.runConnection(); });
    sendThread = std::thread ([this] { juce::Thread::setCurrentThreadName ("Renderer Send"); client.runSend(); });
    connectThread = std::thread ([this] { runConnects(); });
    discovery.startThread();
}

DolbyRenderer::~DolbyRenderer()
{
    // A connection thread held back until the message thread takes a notice would never let go.
    stopNotices();

    {
        // Set under the lock, so that the dial thread cannot miss it between testing its condition
        // and going to sleep.
        const std::lock_guard<std::mutex> lock (connectMutex);
        stopping = true;
    }

    connectWanted.notify_all();
    client.disconnect();
    client.waitUntilDisconnected();

    // Ends a wait for an answer as well.
    client.stop();
    // Joined only after client.stop(), since the dial thread may be inside waitForStatus(). The
    // members that discovery's callbacks use are declared before it and so outlive it.
    connectThread.join();
    connectionThread.join();
    sendThread.join();
}

juce::String DolbyRenderer::displayName (const std::string& received)
{
    const auto text = maronel::network::decodeReceivedUtf8 (received.data(), received.size());
    // In "[3] 7.1.4" the marker is at 2, so the text from 4 on, "7.1.4", is kept.
    const auto marker = text.indexOf ("] ");
    return marker < 0 ? juce::String() : maronel::network::cleanPeerName (text.substring (marker + 2));
}

void DolbyRenderer::connect (const juce::String& target)
{
    {
        const std::lock_guard<std::mutex> lock (connectMutex);
        // There is one slot, not a queue: a second target chosen before the dial thread wakes
        // replaces the first, which is then never dialled.
        pendingTarget = target;
    }

    connectWanted.notify_all();
}

void DolbyRenderer::runConnects()
{
    juce::Thread::setCurrentThreadName ("Renderer Dial");

    for (;;)
    {
        juce::String target;

        {
            std::unique_lock<std::mutex> lock (connectMutex);
            connectWanted.wait (lock, [this] { return stopping || pendingTarget.has_value(); });

            // Tested before the target, so a connection still asked for at the end is dropped.
            if (stopping)
                return;

            // Emptying the slot keeps the same request from being dialled again on the next turn.
            // The lock ends with this block, so connect() never waits for a dial in progress.
            target = *std::exchange (pendingTarget, std::nullopt);
        }

        // A link still closing (another target was just chosen) is let go first, so that the new target
        // is the one dialled. One open or being opened stays; the subscription below goes to it.
        if (client.getConnectionState() == Dolby::Comms::Client::ConnectionState::closing)
            client.waitUntilDisconnected();

        if (client.connect ({ target.toStdString(), settings.port }))
        {
            {
                const std::lock_guard<std::mutex> lock (mutex);
                dialled = target;
            }

            // Any status but 1 counts as a failure: the listeners are told, nothing is subscribed,
            // and the thread waits for the next target.
            if (client.waitForStatus() != 1)
            {
                std::cout << "Exiting with error on step: " << "Checking Connect response" << std::endl;
                postToListeners (Notice::connectFailed, [target] (Listener& l) { l.connectFailed (target); });
                continue;
            }
        }

        client.subscribe (Dolby::Comms::MonitoringSpeakerLayout::typeId);
    }
}

// Message thread only, as the listeners are called directly. The lock is released first because a
// listener may call a getter, which takes the same mutex. With the list already empty, linkEnded()
// has nothing left to announce.
bool DolbyRenderer::disconnect()
{
    {
        const std::lock_guard<std::mutex> lock (mutex);
        layouts.clear();
    }

    callListeners ([] (Listener& l) { l.availableLayoutsChanged ({}); });
    return client.disconnect();
}

void DolbyRenderer::getAvailableLayouts (juce::StringArray& result)
{
    const std::lock_guard<std::mutex> lock (mutex);
    result = layouts;
}

void DolbyRenderer::getTargets (juce::StringArray& result)
{
    const std::lock_guard<std::mutex> lock (mutex);

    // Only the host is given; the discovered port is not needed, as connections go to
    // settings.port.
    for (const auto& t : targets)
        result.add (t.host);
}

juce::String DolbyRenderer::getActiveLayout()
{
    const std::lock_guard<std::mutex> lock (mutex);
    return activeLayout;
}

int DolbyRenderer::getActiveLayoutIndex()
{
    const std::lock_guard<std::mutex> lock (mutex);
    return activeLayoutIndex;
}

void DolbyRenderer::setActiveLayout (int index)
{
    {
        const std::lock_guard<std::mutex> lock (mutex);

        // Tested against the list shown to the user, which is empty when the renderer does not
        // allow switching or the link has ended, even though the client still keeps its last item.
        if (index < 0 || index >= layouts.size())
            return;
    }

    const auto last = client.getLastLayout();

    if (! last.has_value() || (std::size_t) index >= last->availableLayouts.size())
        return;

    // The request is the renderer's own last item with only the position changed. The local state
    // stays as it is until the renderer reports its new state.
    auto request = *last;
    request.activeLayout = index;
    client.setMonitoringSpeakerLayout (request);
}

void DolbyRenderer::serverFound (const Dolby::Comms::Address& address)
{
    {
        const std::lock_guard<std::mutex> lock (mutex);
        // An address found twice is listed twice, and each loss removes one entry.
        targets.push_back (address);
    }

    postToListeners (Notice::targetFound, [host = juce::String (address.host)] (Listener& l) { l.targetFound (host); });
}

void DolbyRenderer::serverLost (const Dolby::Comms::Address& address)
{
    {
        const std::lock_guard<std::mutex> lock (mutex);
        const auto found = std::find_if (targets.begin(), targets.end(), [&] (const auto& t)
                                         { return t.host == address.host && t.port == address.port; });

        if (found != targets.end())
            targets.erase (found);
    }

    postToListeners (Notice::targetLost, [host = juce::String (address.host)] (Listener& l) { l.targetLost (host); });
}

void DolbyRenderer::layoutsReceived (const std::vector<std::string>& names)
{
    juce::StringArray shown;

    // A name without the marker is added as an empty string, so positions here match those in the
    // renderer's item, which setActiveLayout() relies on.
    for (const auto& n : names)
        shown.add (displayName (n));

    {
        const std::lock_guard<std::mutex> lock (mutex);

        // An item that leaves the shown names as they were causes no notice.
        if (shown == layouts)
            return;

        layouts = shown;

        // With position 4 active and a new list of three, the position becomes -1 until the
        // renderer names an active layout again.
        if (activeLayoutIndex >= layouts.size())
            activeLayoutIndex = -1;
    }

    postToListeners (Notice::availableLayouts, [shown] (Listener& l) { l.availableLayoutsChanged (shown); });
}

void DolbyRenderer::activeLayoutReceived (int index, const std::string& name)
{
    // Listeners get the whole cleaned name, while getActiveLayout() returns only the part after
    // the marker.
    const auto received = maronel::network::cleanPeerName (maronel::network::decodeReceivedUtf8 (name.data(), name.size()));

    {
        const std::lock_guard<std::mutex> lock (mutex);
        activeLayout = displayName (name);
        activeLayoutIndex = index;
    }

    postToListeners (Notice::activeLayout, [received] (Listener& l) { l.activeLayoutChanged (received); });
}

void DolbyRenderer::linkEnded()
{
    // The next connection's count starts afresh.
    bytesThisSecond = 0;

    {
        const std::lock_guard<std::mutex> lock (mutex);

        if (layouts.isEmpty())
            return;

        layouts.clear();
    }

    // An empty list replaces a list that has not been announced yet.
    postToListeners (Notice::availableLayouts, [] (Listener& l) { l.availableLayoutsChanged ({}); });
}

bool DolbyRenderer::readHandled (std::size_t numBytes)
{
    const auto now = std::chrono::steady_clock::now();

    // The count runs in fixed windows: the first read a second or more after the window began
    // opens a new one.
    if (now - secondStart >= std::chrono::seconds (1))
    {
        secondStart = now;
        bytesThisSecond = 0;
    }

    bytesThisSecond += numBytes;

    // Exactly the limit still passes: with the default of 8388608 bytes, 128 full reads of 65536
    // are accepted and the 129th within the window closes the link.
    if (bytesThisSecond > settings.maximumBytesPerSecond)
    {
        juce::String target;

        {
            const std::lock_guard<std::mutex> lock (mutex);
            target = dialled;
        }

        juce::Logger::writeToLog ("Renderer: closing the link to " + maronel::network::cleanPeerName (target) + ": more than "
                                  + juce::String ((juce::int64) settings.maximumBytesPerSecond) + " bytes in a second");
        return false;
    }

    // What this read brought is applied before the renderer is read again.
    waitUntilNoticesDelivered (readHoldMs);
    return true;
}
