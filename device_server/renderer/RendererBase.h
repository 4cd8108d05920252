#pragma once

#include "shared/network/dispatch/CoalescedNotices.h"

#include <juce_events/juce_events.h>

/** An outside renderer that the device's monitor controller follows: its targets (servers), its
    monitoring speaker layouts and the one in use.

    Listeners are called on the message thread only. A renderer whose state changes on another thread
    posts the notice there (postToListeners), coalesced: a notice replaces one of its kind that has not
    reached the listeners yet, so a notice may stand for several and listeners read the renderer's state
    when called. Posted notices reach the listeners at most once per noticeIntervalMs, a notice after a
    quiet spell at once. The posting thread never has to wait, and a notice posted before the message
    loop exists or after it ended is dropped (the state itself is already updated, and a model reads it
    when it attaches).
*/
class RendererBase
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;

        virtual void targetFound (const juce::String& target) {}
        virtual void targetLost (const juce::String& target) {}
        virtual void availableLayoutsChanged (juce::StringArray layouts) {}

        /** The active layout's name as the renderer sent it (the newest, when several came at once). */
        virtual void activeLayoutChanged (const juce::String& layout) {}

        /** A connection asked for through connect() was not made. */
        virtual void connectFailed (const juce::String& target) {}
    };

    /** The shortest time between two deliveries of posted notices: a renderer that floods its updates
        makes the message thread apply them no more than 50 times a second.
    */
    static constexpr int noticeIntervalMs = 20;

    RendererBase (juce::String name, bool usesTargets, bool allowsManualAddress);
    virtual ~RendererBase();

    /** Asks for a connection to a host name or address; never waits on the network. */
    virtual void connect (const juce::String& target) = 0;

    /** True when an open connection is being closed. */
    virtual bool disconnect() = 0;

    /** Assigns the display names of the renderer's layouts. */
    virtual void getAvailableLayouts (juce::StringArray& layouts) = 0;

    /** Appends the texts of the targets known now. */
    virtual void getTargets (juce::StringArray& targets) {}

    virtual juce::String getActiveLayout() = 0;

    /** The active layout's position in getAvailableLayouts(), or -1. Layouts are chosen by position:
        several may show the same name.
    */
    virtual int getActiveLayoutIndex()                  { return -1; }

    /** Asks the renderer to switch to the layout at this position of getAvailableLayouts(). */
    virtual void setActiveLayout (int index) = 0;

    const juce::String& getName() const noexcept       { return name; }
    bool usesTargets() const noexcept                   { return targets; }
    bool allowsManualAddress() const noexcept           { return manualAddress; }

    /** Message thread; adding a listener twice changes nothing. */
    void addListener (Listener* listener)               { listeners.add (listener); }
    void removeListener (Listener* listener)            { listeners.remove (listener); }

protected:
    /** Calls the listeners now (message thread). */
    template <typename Callback>
    void callListeners (Callback&& callback)            { listeners.call (std::forward<Callback> (callback)); }

    /** The kinds of posted notices, in the order in which those waiting reach the listeners: the
        layouts before the active layout, so that whoever hears of the active one finds the list in place.
    */
    enum class Notice { targetFound, targetLost, availableLayouts, activeLayout, connectFailed, numKinds };

    /** Calls the listeners later on the message thread, from any thread, in place of a notice of the
        same kind still waiting; dropped once stopNotices() has been called.
    */
    void postToListeners (Notice kind, std::function<void (Listener&)> callback);

    /** Not on the message thread: waits until the notices posted so far have reached the listeners, at
        most the time given; true when they have (or notices have stopped).
    */
    bool waitUntilNoticesDelivered (int timeoutMs);

    /** Drops waiting notices and every later one, and ends every wait for them (message thread). A
        renderer calls it before it stops threads that may be waiting.
    */
    void stopNotices();

private:
    const juce::String name;
    const bool targets, manualAddress;
    juce::ListenerList<Listener> listeners;

    /** Last: it goes first, so no notice can run on a renderer half gone. */
    maronel::network::CoalescedNotices notices { (int) Notice::numKinds, noticeIntervalMs };

    JUCE_DECLARE_NON_COPYABLE (RendererBase)
};
