#pragma once

#include "streamdeck_plugin/actions/ActionFactory.h"
#include "streamdeck_plugin/host/ESDBasePlugin.h"

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <memory>
#include <string>
#include <utility>
#include <vector>

/** The plug-in as the host connection meets it: finds the action of each placed key or dial (its
    context), making it from its action id over the current device, and hands it the host's events.

    Events come on the connection's thread and wait, in arrival order, for the message thread, which
    takes all that wait in one turn; everything else runs on the message thread. At most
    maximumWaitingEvents wait: beyond that the connection's thread waits for room, so a host is read no
    faster than its events are handled. Without a device, a context an event names is noted (the
    event is dropped) and its action is made when the device arrives, with its settings asked of the
    host again. When the device or its server goes, the keys show that they are unavailable and every
    action goes back to that list. A context that disappears is forgotten; at most maximumContexts are
    kept: a further one takes the place of the one made longest ago (logged once), which is made again
    should its key send another event.
*/
class Plugin : public ESDBasePlugin,
               private juce::AsyncUpdater
{
public:
    static constexpr size_t maximumWaitingEvents = 256;

    /** Far more keys and dials than the hosts' devices show at once. */
    static constexpr size_t maximumContexts = 512;

    Plugin (ActionEnvironment environment = {});
    ~Plugin() override;

    /** Where operations and host log lines go (not owned); set before the connection runs. */
    void setConnection (ESDConnection* connection);

    /** Connection thread: queues the event for the message thread, waiting while the queue is full. */
    void handleHostEvent (const ESDHostEvent& event) override;

    /** Any thread: later events are dropped and a connection thread waiting for room goes on (before
        the connection is closed or ends, so that it is never held up by events nobody will handle).
    */
    void stopTakingEvents();

    /** Message thread: the event delivered to its action, made when needed. */
    void deliverHostEvent (const ESDHostEvent& event);

    std::shared_ptr<ESDWidgetAction> GetOrCreateAction (const juce::String& actionId, const juce::String& context);
    std::shared_ptr<ESDWidgetAction> createActions (const juce::String& actionId, const juce::String& context);

    void deviceAdded (const juce::ValueTree& device, std::shared_ptr<shared::ValueModelService> service);
    void deviceOrNodeRemoved();

    /** A line for the program's log and the host's ("Plugin.cpp: " and the text). */
    void log (const juce::String& text);

    const std::vector<std::pair<std::string, std::string>>& getDeferred() const noexcept   { return deferred; }
    size_t getActionCount() const noexcept     { return actions.size(); }
    bool hasDevice() const noexcept            { return device.isValid(); }

private:
    void handleAsyncUpdate() override;
    void makeRoomForContext();
    void forget (const std::string& context);

    std::mutex eventLock;
    std::condition_variable eventTaken;
    std::deque<ESDHostEvent> waitingEvents;     // guarded by eventLock
    bool takingEvents = true;                   // guarded by eventLock
    bool evictedContexts = false;
    std::deque<std::string> contextsMade;       // the actions' contexts, oldest first

    ActionEnvironment environment;
    ESDConnection* connection = nullptr;
    std::vector<std::pair<std::string, std::string>> deferred;
    std::map<std::string, std::shared_ptr<ESDWidgetAction>> actions;
    juce::ValueTree device;
    std::shared_ptr<shared::ValueModelService> service;
    std::unique_ptr<ActionFactory> factory;

    JUCE_DECLARE_NON_COPYABLE (Plugin)
};
