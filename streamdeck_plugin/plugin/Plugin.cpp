#include "streamdeck_plugin/plugin/Plugin.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <utility>

Plugin::Plugin (ActionEnvironment env)
    : environment (std::move (env))
{
}

Plugin::~Plugin()
{
    stopTakingEvents();
    cancelPendingUpdate();
    stopTimer();
    actions.clear();
    factory.reset();
}

void Plugin::setConnection (ESDConnection* newConnection)
{
    connection = newConnection;
}

bool Plugin::isPressOrTurn (const juce::String& eventName)
{
    static const juce::StringArray inputs { "keyDown", "keyUp", "dialDown", "dialUp", "dialRelease", "dialRotate", "touchTap" };
    return inputs.contains (eventName);
}

template <typename Queue, typename Event>
bool Plugin::queueWhileLocked (Queue& queue, size_t bound, Event&& event)
{
    // The newest are kept: a key placed at the end of a flood is the one the user looks at.
    bool firstDrop = false;

    if (queue.size() >= bound)
    {
        queue.pop_front();
        firstDrop = ! std::exchange (droppingEvents, true);
    }

    queue.push_back (std::forward<Event> (event));
    return firstDrop;
}

void Plugin::queued (bool firstDrop)
{
    if (firstDrop)
        log ("The Stream Deck host sends events faster than they are handled: the oldest waiting are dropped");

    triggerAsyncUpdate();
}

void Plugin::handleHostEvent (const ESDHostEvent& event)
{
    if (! event.isActionEvent())
        return;

    bool firstDrop = false;

    {
        const std::lock_guard<std::mutex> lock (eventLock);

        if (! takingEvents)
            return;

        firstDrop = isPressOrTurn (event.event) ? queueWhileLocked (waitingInputs, maximumWaitingInputs, event)
                                                : queueWhileLocked (waitingEvents, maximumWaitingEvents, WaitingEvent (event));
    }

    queued (firstDrop);
}

bool Plugin::takeUndecoded (const juce::String& eventName, std::string& text)
{
    if (isPressOrTurn (eventName) || ! ESDHostEvent::isActionEventName (eventName))
        return false;

    bool firstDrop = false;

    {
        const std::lock_guard<std::mutex> lock (eventLock);

        // Only in a flood: the queue full, this event or an older one is dropped, and decoding it first
        // would cost more than all else the connection's thread does.
        if (! takingEvents || waitingEvents.size() < maximumWaitingEvents)
            return false;

        firstDrop = queueWhileLocked (waitingEvents, maximumWaitingEvents, WaitingEvent (std::move (text)));
    }

    queued (firstDrop);
    return true;
}

void Plugin::stopTakingEvents()
{
    const std::lock_guard<std::mutex> lock (eventLock);
    takingEvents = false;
    waitingEvents.clear();
    waitingInputs.clear();
}

size_t Plugin::getWaitingEventCount() const
{
    const std::lock_guard<std::mutex> lock (eventLock);
    return waitingEvents.size() + waitingInputs.size();
}

std::optional<Plugin::WaitingEvent> Plugin::takeNextWaiting()
{
    // Replies the host has not read yet hold back what only adds to them, never a press.
    const auto congested = connection != nullptr && connection->getUnsentBytes() > maximumUnsentBytes;
    const std::lock_guard<std::mutex> lock (eventLock);
    std::optional<WaitingEvent> next;

    if (! waitingInputs.empty())
    {
        next = std::move (waitingInputs.front());
        waitingInputs.pop_front();
    }
    else if (! waitingEvents.empty() && ! congested)
    {
        next = std::move (waitingEvents.front());
        waitingEvents.pop_front();
    }

    if (waitingInputs.empty() && waitingEvents.empty())
        droppingEvents = false;
    else if (! next && ! isTimerRunning())
        startTimer (5);

    return next;
}

std::optional<ESDHostEvent> Plugin::takeNextEvent()
{
    while (auto next = takeNextWaiting())
    {
        if (auto* event = std::get_if<ESDHostEvent> (&*next))
            return std::move (*event);

        juce::String error;
        const auto& text = std::get<std::string> (*next);

        if (auto event = ESDHostEvent::decode (text.data(), text.size(), error))
            return event;

        juce::Logger::writeToLog (ESDHostEvent::refusalLine (error));
    }

    return std::nullopt;
}

void Plugin::handleAsyncUpdate()
{
    const auto start = juce::Time::getMillisecondCounterHiRes();

    while (auto event = takeNextEvent())
    {
        deliverHostEvent (*event);

        // The rest in a later turn, after what else waits for the message thread.
        if (juce::Time::getMillisecondCounterHiRes() - start >= turnBudgetMs)
        {
            triggerAsyncUpdate();
            return;
        }
    }
}

void Plugin::timerCallback()
{
    stopTimer();
    triggerAsyncUpdate();
}

void Plugin::deliverHostEvent (const ESDHostEvent& event)
{
    if (auto action = GetOrCreateAction (event.action, event.context))
        action->handleHostEvent (event);

    // A key that is gone is forgotten, so that a host's coming and going keys do not pile up.
    if (event.event == "willDisappear")
        forget (event.context.toStdString());
}

void Plugin::forget (const std::string& context)
{
    actions.erase (context);
    contextsMade.erase (std::remove (contextsMade.begin(), contextsMade.end(), context), contextsMade.end());
    deferred.erase (std::remove_if (deferred.begin(), deferred.end(), [&] (const auto& entry) { return entry.second == context; }),
                    deferred.end());
}

void Plugin::makeRoomForContext()
{
    // The list of contexts waiting for a device has an entry per event, a few per key.
    const auto full = [this] { return actions.size() >= maximumContexts || deferred.size() >= 4 * maximumContexts; };

    if (! full())
        return;

    // One line per flood, not one per key.
    if (! std::exchange (evictedContexts, true))
        log ("Too many Stream Deck keys: the plug-in keeps the newest " + juce::String ((int) maximumContexts));

    while (full() && ! contextsMade.empty())
        forget (contextsMade.front());

    while (deferred.size() >= 4 * maximumContexts)
        deferred.erase (deferred.begin());
}

std::shared_ptr<ESDWidgetAction> Plugin::GetOrCreateAction (const juce::String& actionId, const juce::String& context)
{
    if (auto found = actions.find (context.toStdString()); found != actions.end())
        return found->second;

    makeRoomForContext();

    if (device.isValid() && service != nullptr)
        return createActions (actionId, context);

    deferred.emplace_back (actionId.toStdString(), context.toStdString());
    return {};
}

std::shared_ptr<ESDWidgetAction> Plugin::createActions (const juce::String& actionId, const juce::String& context)
{
    if (! device.isValid() || service == nullptr || connection == nullptr)
        return {};

    if (factory == nullptr)
        factory = std::make_unique<ActionFactory> (*connection, device, service, environment);

    auto action = factory->createAction (actionId, context);

    if (action == nullptr)
        return {};

    // A context made twice (deferred twice before the device came) keeps its first action.
    const auto [made, isNew] = actions.emplace (context.toStdString(), std::move (action));

    if (isNew)
        contextsMade.push_back (context.toStdString());

    return made->second;
}

void Plugin::deviceAdded (const juce::ValueTree& newDevice, std::shared_ptr<shared::ValueModelService> newService)
{
    log ("Device added: " + newDevice.getProperty ("name", "UNKNOWN-DEVICE").toString());

    // A device that comes while another is bound replaces it.
    if (device.isValid())
        deviceOrNodeRemoved();

    device = newDevice;
    service = std::move (newService);

    const auto waiting = std::exchange (deferred, {});

    for (const auto& [actionId, context] : waiting)
        if (createActions (actionId, context) != nullptr && connection != nullptr)
            connection->getSettings (context);
}

void Plugin::deviceOrNodeRemoved()
{
    log ("Device removed or node removed");

    for (const auto& [context, action] : actions)
    {
        // The host keeps the last picture it was sent: a key of a device gone says so.
        action->setAvailable (false);
        deferred.emplace_back (action->getActionId().toStdString(), context);
    }

    device = {};
    actions.clear();
    contextsMade.clear();
    factory.reset();
}

void Plugin::log (const juce::String& text)
{
    const auto line = "Plugin.cpp: " + text;
    juce::Logger::writeToLog (line);

    if (connection != nullptr)
        connection->logMessage (line);
}
