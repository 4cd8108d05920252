#include "streamdeck_plugin/plugin/Plugin.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <set>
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

bool Plugin::isNeededWhole (const std::string& eventName)
{
    return eventName == "willAppear" || eventName == "didReceiveSettings";
}

bool Plugin::queueWhileLocked (Waiting&& waiting)
{
    // The newest are kept: a key placed at the end of a flood is the one the user looks at.
    const auto wasDropping = droppingEvents;
    waiting.order = ++arrivals;
    waitingBytes += waiting.bytes;

    if (waiting.name == "willDisappear")
    {
        // Going: an appearance of it that a flood dropped need not be asked again.
        disappearing[waiting.context] = waiting.order;

        if (lost.erase (waiting.context) > 0)
            lostOrder.erase (std::remove (lostOrder.begin(), lostOrder.end(), waiting.context), lostOrder.end());
    }

    // It appears again: what came before its dropped going no longer matters.
    if (waiting.name == "willAppear")
        gone.erase (waiting.context);

    auto& queue = isNeededWhole (waiting.name) ? waitingWholes : waitingEvents;

    if (queue.size() >= maximumWaitingEvents)
        dropOldestWhileLocked (queue);

    queue.push_back (std::move (waiting));

    while (waitingBytes > maximumWaitingBytes && ! (waitingEvents.empty() && waitingWholes.empty()))
        dropOldestWhileLocked (! waitingEvents.empty() ? waitingEvents : waitingWholes);

    return droppingEvents && ! wasDropping;
}

void Plugin::dropOldestWhileLocked (std::deque<Waiting>& queue)
{
    auto& oldest = queue.front();
    droppingEvents = true;

    if (oldest.name == "willDisappear")
    {
        // Still forgotten, at the message thread's next turn: a context the host says is gone must not
        // hold its place; an appearance of it waiting before is not handled.
        if (gone.size() >= 4 * maximumContexts)
            gone.erase (gone.begin());

        if (toForget.size() >= 4 * maximumContexts)
            toForget.erase (toForget.begin());

        gone[oldest.context] = oldest.order;
        toForget.emplace_back (oldest.context, oldest.order);
    }
    else if (isNeededWhole (oldest.name))
    {
        noteLostWhileLocked (oldest);
    }

    if (const auto found = disappearing.find (oldest.context); found != disappearing.end() && found->second == oldest.order)
        disappearing.erase (found);

    waitingBytes -= oldest.bytes;
    queue.pop_front();
}

void Plugin::noteLostWhileLocked (const Waiting& dropped)
{
    if (dropped.context.empty())
        return;

    // An appearance followed by its context's going is not needed.
    const auto appearance = dropped.name == "willAppear";

    if (const auto found = disappearing.find (dropped.context); appearance && found != disappearing.end() && found->second > dropped.order)
        return;

    auto [entry, isNew] = lost.try_emplace (dropped.context, Lost { dropped.action, appearance, dropped.order });
    entry->second.appearance = entry->second.appearance || appearance;
    entry->second.order = std::max (entry->second.order, dropped.order);

    if (entry->second.action.empty())
        entry->second.action = dropped.action;

    if (! isNew)
        return;

    lostOrder.push_back (dropped.context);

    // As many as the plug-in keeps: older ones would make way for the newer anyway, and are shown
    // "not live".
    if (lostOrder.size() > maximumContexts)
    {
        if (lost[lostOrder.front()].appearance)
        {
            if (notLive.size() >= maximumNotLive)
                notLive.pop_front();

            notLive.push_back (lostOrder.front());
        }

        lost.erase (lostOrder.front());
        lostOrder.pop_front();
    }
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

        if (isPressOrTurn (event.event))
        {
            if (waitingInputs.size() >= maximumWaitingInputs)
            {
                waitingInputs.pop_front();
                firstDrop = ! std::exchange (droppingEvents, true);
            }

            waitingInputs.emplace_back (++arrivals, event);
        }
        else
        {
            firstDrop = queueWhileLocked ({ event, event.event.toStdString(), event.action.toStdString(), event.context.toStdString() });
        }
    }

    queued (firstDrop);
}

bool Plugin::takeUndecoded (const juce::String& eventName, std::string& text)
{
    if (isPressOrTurn (eventName) || ! ESDHostEvent::isActionEventName (eventName))
        return false;

    {
        // Only in a flood (a queue full: this event or an older one is dropped, and decoding it first
        // would cost more than all else the connection's thread does), or for a long message.
        const std::lock_guard<std::mutex> lock (eventLock);
        const auto& queue = isNeededWhole (eventName.toStdString()) ? waitingWholes : waitingEvents;

        if (! takingEvents || (queue.size() < maximumWaitingEvents && text.size() < largeMessageBytes))
            return false;
    }

    const auto address = ESDHostEvent::peekAddress (text.data(), text.size());
    Waiting waiting { std::string(), eventName.toStdString(),
                      address ? address->action.toStdString() : std::string(),
                      address ? address->context.toStdString() : std::string() };
    waiting.bytes = text.size();
    waiting.event = std::move (text);
    text.clear();
    bool firstDrop = false;

    {
        const std::lock_guard<std::mutex> lock (eventLock);

        if (! takingEvents)
            return true;

        firstDrop = queueWhileLocked (std::move (waiting));
    }

    queued (firstDrop);
    return true;
}

void Plugin::stopTakingEvents()
{
    const std::lock_guard<std::mutex> lock (eventLock);
    takingEvents = false;
    waitingEvents.clear();
    waitingWholes.clear();
    waitingInputs.clear();
    waitingBytes = 0;
    disappearing.clear();
    lost.clear();
    lostOrder.clear();
    gone.clear();
    toForget.clear();
    notLive.clear();
}

bool Plugin::hasWaitingInputs() const
{
    const std::lock_guard<std::mutex> lock (eventLock);
    return ! waitingInputs.empty();
}

size_t Plugin::getWaitingEventCount() const
{
    const std::lock_guard<std::mutex> lock (eventLock);
    return waitingEvents.size() + waitingWholes.size() + waitingInputs.size();
}

std::optional<std::pair<Plugin::WaitingEvent, unsigned long long>> Plugin::takeNextWaiting()
{
    // Replies the host has not read yet hold back what only adds to them, never a press.
    const auto congested = connection != nullptr && connection->getUnsentBytes() > maximumUnsentBytes;
    const std::lock_guard<std::mutex> lock (eventLock);
    std::optional<std::pair<WaitingEvent, unsigned long long>> next;

    if (! waitingInputs.empty())
    {
        next.emplace (std::move (waitingInputs.front().second), waitingInputs.front().first);
        waitingInputs.pop_front();
    }
    else
    {
        while (! next && ! congested && ! (waitingEvents.empty() && waitingWholes.empty()))
        {
            // The two queues in arrival order between them.
            auto& queue = waitingEvents.empty() || (! waitingWholes.empty() && waitingWholes.front().order < waitingEvents.front().order)
                              ? waitingWholes : waitingEvents;
            auto& first = queue.front();

            if (const auto found = disappearing.find (first.context); found != disappearing.end() && found->second == first.order)
                disappearing.erase (found);

            const auto goneSince = gone.find (first.context);
            const auto wentAfter = first.name == "willAppear" && goneSince != gone.end() && goneSince->second > first.order;
            waitingBytes -= first.bytes;

            if (! wentAfter)
                next.emplace (std::move (first.event), first.order);

            queue.pop_front();
        }
    }

    if (waitingInputs.empty() && waitingEvents.empty() && waitingWholes.empty())
        droppingEvents = false;
    else if (! next && ! isTimerRunning())
        startTimer (5);

    return next;
}

std::optional<std::pair<ESDHostEvent, unsigned long long>> Plugin::takeNextEvent()
{
    while (auto next = takeNextWaiting())
    {
        if (auto* event = std::get_if<ESDHostEvent> (&next->first))
            return std::pair { std::move (*event), next->second };

        juce::String error;
        const auto& text = std::get<std::string> (next->first);

        if (auto event = ESDHostEvent::decode (text.data(), text.size(), error))
            return std::pair { std::move (*event), next->second };

        juce::Logger::writeToLog (ESDHostEvent::refusalLine (error));
    }

    return std::nullopt;
}

void Plugin::forgetGoneContexts()
{
    std::vector<std::pair<std::string, unsigned long long>> contexts;

    {
        const std::lock_guard<std::mutex> lock (eventLock);
        contexts = std::exchange (toForget, {});
    }

    for (const auto& gone : contexts)
    {
        // Named apart, not bound: a lambda below takes the name, which clang allows no structured binding.
        const auto& context = gone.first;
        const auto order = gone.second;
        ESDHostEvent disappearance;
        disappearance.event = "willDisappear";
        disappearance.context = context;
        hide (disappearance, order);
        asked.erase (context);
        toAsk.erase (std::remove_if (toAsk.begin(), toAsk.end(), [&] (const auto& entry) { return entry.first == context; }), toAsk.end());
    }
}

void Plugin::handleAsyncUpdate()
{
    const auto start = juce::Time::getMillisecondCounterHiRes();

    for (;;)
    {
        // After the presses and turns waiting, which may have come before a dropped going.
        if (! hasWaitingInputs())
            forgetGoneContexts();

        const auto event = takeNextEvent();

        if (! event)
            break;

        deliver (event->first, event->second);

        // The rest in a later turn, after what else waits for the message thread.
        if (juce::Time::getMillisecondCounterHiRes() - start >= turnBudgetMs)
        {
            triggerAsyncUpdate();
            return;
        }
    }

    askAgainForLostContexts();
}

void Plugin::askAgainForLostContexts()
{
    std::deque<std::string> notLiveNow;

    {
        const std::lock_guard<std::mutex> lock (eventLock);

        // Once the flood is over.
        if (droppingEvents || ! (waitingInputs.empty() && waitingEvents.empty() && waitingWholes.empty()))
            return;

        for (const auto& context : lostOrder)
            toAsk.emplace_back (context, lost[context]);

        lost.clear();
        lostOrder.clear();
        notLiveNow = std::exchange (notLive, {});
    }

    for (const auto& context : notLiveNow)
        if (lastEvents.count (context) == 0)
            showNotLive (context);

    // As many as the plug-in keeps.
    while (toAsk.size() > maximumContexts)
        toAsk.pop_front();

    const auto now = juce::Time::getMillisecondCounterHiRes();

    // A few at a time, so that the answers make no flood of their own; a host that does not answer
    // holds the rest back only so long.
    if (! asked.empty() && now - askedAtMs < answerWaitMs)
    {
        if (! isTimerRunning())
            startTimer (100);

        return;
    }

    asked.clear();

    while (asked.size() < contextsAskedAtOnce && ! toAsk.empty())
    {
        auto [context, entry] = std::move (toAsk.front());
        toAsk.pop_front();

        if (! device.isValid() || service == nullptr || connection == nullptr)
        {
            // Asked when the device comes, as every context waiting for it is.
            if (actions.count (context) == 0)
                deferred.emplace_back (entry.action, context);

            continue;
        }

        asked[context] = entry;
        connection->getSettings (context);
    }

    askedAtMs = now;

    if (! (asked.empty() && toAsk.empty()) && ! isTimerRunning())
        startTimer (100);
}

void Plugin::timerCallback()
{
    stopTimer();
    triggerAsyncUpdate();
}

unsigned long long Plugin::nextArrival()
{
    const std::lock_guard<std::mutex> lock (eventLock);
    return ++arrivals;
}

void Plugin::deliverHostEvent (const ESDHostEvent& event)
{
    deliver (event, nextArrival());
}

void Plugin::deliver (const ESDHostEvent& event, unsigned long long arrival)
{
    // The answer to a context asked again after a flood stands in for its lost appearance, and is as
    // old as that.
    if (const auto found = asked.find (event.context.toStdString()); found != asked.end()
        && (event.event == "didReceiveSettings" || event.event == "willAppear" || event.event == "willDisappear"))
    {
        const auto appearance = found->second.appearance && event.event == "didReceiveSettings";
        const auto lostArrival = found->second.order;
        asked.erase (found);

        if (asked.empty())
            triggerAsyncUpdate();

        if (appearance)
        {
            auto appeared = event;
            appeared.event = "willAppear";
            deliver (appeared, lostArrival);
            return;
        }
    }

    const auto context = event.context.toStdString();

    if (event.event == "willDisappear")
    {
        hide (event, arrival);
        return;
    }

    // A hidden key is unavailable until it appears again: a press on it shows the host's alert.
    if (hidden.count (context) > 0)
    {
        if (event.event != "willAppear")
        {
            if ((event.event == "keyDown" || event.event == "dialDown") && connection != nullptr)
                connection->showAlert (event.context);

            return;
        }

        forget (context);
    }

    if (auto action = getOrCreate (event.action, event.context, arrival))
    {
        touch (context, arrival);
        action->handleHostEvent (event);
    }
}

void Plugin::hide (const ESDHostEvent& event, unsigned long long arrival)
{
    const auto context = event.context.toStdString();

    if (const auto found = actions.find (context); found != actions.end())
    {
        // What the key was pressed or turned for before it went is written first; then state 0
        // whatever was sent before: the host may show another.
        const auto action = found->second;
        action->carryOutPendingMoves();
        action->forgetSentState();
        action->handleHostEvent (event);
        action->setState (0);
    }

    // Its action goes, so that a host's coming and going keys do not pile up; the context is kept as
    // unavailable, in the bound of the contexts kept.
    forget (context);

    if (makeRoomForContext (arrival))
        keep (context, arrival, true);
}

void Plugin::forget (std::string context)
{
    if (const auto found = actions.find (context); found != actions.end())
    {
        // A press that came before its key made room is still written.
        const auto action = found->second;
        actions.erase (found);
        action->carryOutPendingMoves();
    }

    forgetAge (context);
    hidden.erase (context);
    deferred.erase (std::remove_if (deferred.begin(), deferred.end(), [&] (const auto& entry) { return entry.second == context; }),
                    deferred.end());
}

void Plugin::keep (const std::string& context, unsigned long long arrival, bool isHidden)
{
    lastEvents[context] = arrival;
    (isHidden ? hiddenByAge : shownByAge).insert ({ arrival, context });

    if (isHidden)
        hidden.insert (context);
}

void Plugin::forgetAge (const std::string& context)
{
    if (const auto found = lastEvents.find (context); found != lastEvents.end())
    {
        shownByAge.erase ({ found->second, context });
        hiddenByAge.erase ({ found->second, context });
        lastEvents.erase (found);
    }
}

void Plugin::touch (const std::string& context, unsigned long long arrival)
{
    const auto found = lastEvents.find (context);

    if (found == lastEvents.end() || found->second >= arrival || hidden.count (context) > 0)
        return;

    shownByAge.erase ({ found->second, context });
    found->second = arrival;
    shownByAge.insert ({ arrival, context });
}

void Plugin::showNotLive (const std::string& context)
{
    if (connection != nullptr)
        connection->setImage (context, notLivePicture);
}

bool Plugin::makeRoomForContext (unsigned long long arrival)
{
    // The list of contexts waiting for a device has an entry per event, a few per key.
    const auto full = [this] { return lastEvents.size() >= maximumContexts || deferred.size() >= 4 * maximumContexts; };

    if (! full())
        return true;

    // One line per flood, not one per key.
    if (! std::exchange (evictedContexts, true))
        log ("Too many Stream Deck keys: the plug-in keeps the " + juce::String ((int) maximumContexts) + " with the latest events");

    while (full() && ! lastEvents.empty())
    {
        // Hidden keys first: the host shows none of them. Then the shown key longest without an event,
        // unless the new one's last event is older still.
        if (! hiddenByAge.empty())
        {
            forget (hiddenByAge.begin()->second);
            continue;
        }

        const auto oldest = *shownByAge.begin();

        if (oldest.first > arrival)
            return false;

        forget (oldest.second);
        showNotLive (oldest.second);
    }

    while (deferred.size() >= 4 * maximumContexts)
        deferred.erase (deferred.begin());

    return true;
}

std::shared_ptr<ESDWidgetAction> Plugin::GetOrCreateAction (const juce::String& actionId, const juce::String& context)
{
    const auto arrival = nextArrival();
    auto action = getOrCreate (actionId, context, arrival);

    if (action != nullptr)
        touch (context.toStdString(), arrival);

    return action;
}

std::shared_ptr<ESDWidgetAction> Plugin::getOrCreate (const juce::String& actionId, const juce::String& context, unsigned long long arrival)
{
    if (auto found = actions.find (context.toStdString()); found != actions.end())
        return found->second;

    if (! makeRoomForContext (arrival))
    {
        // Older than every key kept: it shows that it is not live rather than a state of long ago.
        showNotLive (context.toStdString());
        return {};
    }

    if (device.isValid() && service != nullptr)
        return createActions (actionId, context, arrival);

    deferred.emplace_back (actionId.toStdString(), context.toStdString());
    return {};
}

std::shared_ptr<ESDWidgetAction> Plugin::createActions (const juce::String& actionId, const juce::String& context)
{
    return createActions (actionId, context, nextArrival());
}

std::shared_ptr<ESDWidgetAction> Plugin::createActions (const juce::String& actionId, const juce::String& context, unsigned long long arrival)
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
        keep (context.toStdString(), arrival, false);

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

    // The newest contexts, as many as are kept, are made, but not those whose going waits to be
    // handled; their settings asked once per entry.
    std::set<std::string> going, made;

    {
        const std::lock_guard<std::mutex> lock (eventLock);

        for (const auto& [context, order] : disappearing)
            going.insert (context);

        for (const auto& [context, order] : gone)
            going.insert (context);
    }

    for (auto entry = waiting.rbegin(); entry != waiting.rend() && made.size() < maximumContexts; ++entry)
        if (going.count (entry->second) == 0)
            made.insert (entry->second);

    std::set<std::string> drawnNotLive;

    for (const auto& [actionId, context] : waiting)
    {
        if (made.count (context) > 0)
        {
            if (createActions (actionId, context) != nullptr && connection != nullptr)
                connection->getSettings (context);
        }
        else if (going.count (context) == 0 && drawnNotLive.insert (context).second)
        {
            showNotLive (context);
        }
    }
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

    for (const auto& [context, action] : actions)
        forgetAge (context);

    actions.clear();
    factory.reset();
}

void Plugin::log (const juce::String& text)
{
    const auto line = "Plugin.cpp: " + text;
    juce::Logger::writeToLog (line);

    if (connection != nullptr)
        connection->logMessage (line);
}
