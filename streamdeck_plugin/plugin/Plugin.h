#pragma once

#include "streamdeck_plugin/actions/ActionFactory.h"
#include "streamdeck_plugin/host/ESDBasePlugin.h"

#include "shared/network/dispatch/MessageThreadTimer.h"

#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

/** The plug-in as the host connection meets it: finds the action of each placed key or dial (its
    context), making it from its action id over the current device, and hands it the host's events.

    Events come on the connection's thread, which never waits for the message thread: a host is read as
    fast as it sends. They wait in three queues, each in arrival order and each holding at most its
    bound: the presses and turns of keys and dials; what a context needs to become whole (its
    appearance, willAppear, and the host's settings answers, didReceiveSettings); and the rest
    (disappearance, property inspectors). Beyond a bound the oldest waiting event of that queue is
    dropped, with one log line per flood; the texts waiting undecoded hold at most maximumWaitingBytes
    in all, beyond which the oldest go too, the rest before the appearances and answers. A dropped
    appearance of a context that is not going (no willDisappear of it waits behind) or a dropped answer
    is noted, and once the queues are empty again the plug-in asks the host for those contexts'
    settings, a few at a time (getSettings): the answer to a lost appearance is handled as one. A
    dropped willDisappear still forgets its context.
    While a queue is full, and for any message above largeMessageBytes, events come as their text
    undecoded (takeUndecoded), so that a flood, or a key's long settings, costs the connection's thread
    one pass over its bytes; they are decoded when taken. The message thread takes the presses and turns
    first, the others in arrival order, and takes events for at most turnBudgetMs in one turn, so that
    its replies, timers and the device server's messages go on during a flood; while more than
    maximumUnsentBytes wait to go out to the host, it takes only presses and turns. Its timers, and the
    widgets', sleep while none runs (SleepingWidgetTimer).
    Everything else runs on the message thread. Without a device, a context an event names is noted (the
    event is dropped) and its action is made when the device arrives, with its settings asked of the
    host again (the newest maximumContexts of them). When the device or its server goes, the keys show
    that they are unavailable and every action goes back to that list. A context that disappears gets
    state 0 and loses its action, but is kept as unavailable: a press on it shows the host's alert until
    it appears again. At most maximumContexts are kept, hidden ones among them: a further one takes the
    place of a hidden one, else of the shown one longest without an event, by the events' arrival (logged
    once); a context asked again after a flood counts from its dropped event, so that the newest keys are
    the ones kept. A key not kept shows the package's "not live" picture (notLivePicture) rather than a
    state the device may no longer hold, and is made again from the device's tree should its key send
    another event; so are keys whose appearance a flood dropped beyond those asked again, and those
    not made at a device's arrival. An action holds only the settings members the actions read
    (ESDWidgetAction::heldSettings).
*/
class Plugin : public ESDBasePlugin,
               private juce::AsyncUpdater,
               private maronel::network::MessageThreadTimer
{
public:
    /** Waiting appearance, settings and inspector events; a profile switch shows a few dozen keys. */
    static constexpr size_t maximumWaitingEvents = 256;

    /** Waiting presses and turns: far more than hands make while one turn of the message thread runs. */
    static constexpr size_t maximumWaitingInputs = 256;

    /** The texts waiting undecoded, in all: a flood of keys with long settings stays this small. */
    static constexpr size_t maximumWaitingBytes = 8 * 1024 * 1024;

    /** A message this long is taken undecoded even outside a flood. */
    static constexpr size_t largeMessageBytes = 4096;

    /** Contexts asked again for their settings at a time, after a flood; and how long their answers are
        waited for before the next are asked.
    */
    static constexpr size_t contextsAskedAtOnce = 16;
    static constexpr double answerWaitMs = 2000.0;

    static constexpr double turnBudgetMs = 4.0;
    static constexpr size_t maximumUnsentBytes = 4 * 1024 * 1024;

    /** Far more keys and dials than the hosts' devices show at once. */
    static constexpr size_t maximumContexts = 512;

    /** Keys whose appearance a flood dropped beyond those asked again, to be shown "not live". */
    static constexpr size_t maximumNotLive = 16 * maximumContexts;

    /** What a key the plug-in does not keep shows, for every state: a package picture. */
    static constexpr const char* notLivePicture = "imgs/key_icons/not_live";

    Plugin (ActionEnvironment environment = {});
    ~Plugin() override;

    /** Where operations and host log lines go (not owned); set before the connection runs. */
    void setConnection (ESDConnection* connection);

    /** Connection thread: queues the event for the message thread, dropping the oldest of its queue when
        that is full; never waits.
    */
    void handleHostEvent (const ESDHostEvent& event) override;

    /** Connection thread: while the queue of appearance, settings and inspector events is full, takes
        such an event's text undecoded, dropping the oldest waiting; it is decoded when its turn comes
        (and refused then with a log line, as the connection refuses).
    */
    bool takeUndecoded (const juce::String& eventName, std::string& text) override;

    /** Any thread: waiting and later events are dropped (before the connection is closed or ends). */
    void stopTakingEvents();

    /** Message thread: the event delivered to its action, made when needed. */
    void deliverHostEvent (const ESDHostEvent& event);

    /** The context's action, made when needed (its last event now). */
    std::shared_ptr<ESDWidgetAction> GetOrCreateAction (const juce::String& actionId, const juce::String& context);
    std::shared_ptr<ESDWidgetAction> createActions (const juce::String& actionId, const juce::String& context);

    void deviceAdded (const juce::ValueTree& device, std::shared_ptr<shared::ValueModelService> service);
    void deviceOrNodeRemoved();

    /** A line for the program's log and the host's ("Plugin.cpp: " and the text). */
    void log (const juce::String& text);

    const std::vector<std::pair<std::string, std::string>>& getDeferred() const noexcept   { return deferred; }
    size_t getActionCount() const noexcept     { return actions.size(); }
    bool hasDevice() const noexcept            { return device.isValid(); }

    /** Events waiting for the message thread, of both queues. */
    size_t getWaitingEventCount() const;

private:
    void handleAsyncUpdate() override;
    void timerCallback() override;

    /** A decoded event, or the text of one taken undecoded. */
    using WaitingEvent = std::variant<ESDHostEvent, std::string>;

    struct Waiting
    {
        WaitingEvent event;
        std::string name, action, context;
        size_t bytes = 0;           // of the text, while undecoded
        unsigned long long order = 0;
    };

    /** A context whose appearance or settings answer a flood dropped. */
    struct Lost
    {
        std::string action;
        bool appearance = false;
        unsigned long long order = 0;   // of the newest event dropped
    };

    bool queueWhileLocked (Waiting&& waiting);
    void dropOldestWhileLocked (std::deque<Waiting>& queue);
    void noteLostWhileLocked (const Waiting& dropped);
    void queued (bool firstDrop);
    std::optional<std::pair<WaitingEvent, unsigned long long>> takeNextWaiting();
    std::optional<std::pair<ESDHostEvent, unsigned long long>> takeNextEvent();
    unsigned long long nextArrival();
    void deliver (const ESDHostEvent& event, unsigned long long arrival);
    std::shared_ptr<ESDWidgetAction> getOrCreate (const juce::String& actionId, const juce::String& context, unsigned long long arrival);
    std::shared_ptr<ESDWidgetAction> createActions (const juce::String& actionId, const juce::String& context, unsigned long long arrival);
    static bool isPressOrTurn (const juce::String& eventName);
    static bool isNeededWhole (const std::string& eventName);
    bool hasWaitingInputs() const;
    void forgetGoneContexts();
    void askAgainForLostContexts();
    bool makeRoomForContext (unsigned long long arrival);
    void keep (const std::string& context, unsigned long long arrival, bool isHidden);
    void touch (const std::string& context, unsigned long long arrival);
    void forgetAge (const std::string& context);
    void showNotLive (const std::string& context);
    // By value: callers pass names held in the containers this erases from.
    void forget (std::string context);
    void hide (const ESDHostEvent& disappearance, unsigned long long arrival);

    mutable std::mutex eventLock;
    std::deque<std::pair<unsigned long long, ESDHostEvent>> waitingInputs;   // guarded by eventLock: with their arrival
    std::deque<Waiting> waitingWholes;           // guarded by eventLock: appearances and settings answers
    std::deque<Waiting> waitingEvents;           // guarded by eventLock: the rest
    size_t waitingBytes = 0;                     // guarded by eventLock
    unsigned long long arrivals = 0;             // guarded by eventLock
    std::map<std::string, unsigned long long> disappearing;   // guarded by eventLock: context -> its last waiting willDisappear
    std::map<std::string, Lost> lost;            // guarded by eventLock
    std::deque<std::string> lostOrder;           // guarded by eventLock: oldest first
    std::map<std::string, unsigned long long> gone;   // guarded by eventLock: context -> its dropped willDisappear, while not seen again
    std::vector<std::pair<std::string, unsigned long long>> toForget;   // guarded by eventLock: the same, for the message thread
    std::deque<std::string> notLive;             // guarded by eventLock: contexts to show "not live", oldest first
    bool takingEvents = true;                   // guarded by eventLock
    bool droppingEvents = false;                // guarded by eventLock: until the queues are empty again
    bool evictedContexts = false;
    std::map<std::string, unsigned long long> lastEvents;          // kept contexts (actions and hidden) -> arrival of their last event
    std::set<std::pair<unsigned long long, std::string>> shownByAge, hiddenByAge;   // the same, oldest first

    std::deque<std::pair<std::string, Lost>> toAsk;   // lost contexts not asked again yet
    std::map<std::string, Lost> asked;                 // asked again, not answered yet
    double askedAtMs = 0.0;

    ActionEnvironment environment;
    ESDConnection* connection = nullptr;
    std::vector<std::pair<std::string, std::string>> deferred;
    std::map<std::string, std::shared_ptr<ESDWidgetAction>> actions;
    std::set<std::string> hidden;               // contexts the host hid, kept as unavailable
    juce::ValueTree device;
    std::shared_ptr<shared::ValueModelService> service;
    std::unique_ptr<ActionFactory> factory;

    JUCE_DECLARE_NON_COPYABLE (Plugin)
};
