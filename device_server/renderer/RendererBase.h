#pragma once

#include <juce_events/juce_events.h>

#include <atomic>
#include <memory>

/** An outside renderer that the device's monitor controller follows: its targets (servers), its
    monitoring speaker layouts and the one in use.

    Listeners are called on the message thread only. A renderer whose state changes on another thread
    posts the notice there (postToListeners); the posting thread never waits for it, and a notice
    posted before the message loop exists or after it ended is dropped (the state itself is already
    updated, and a model reads it when it attaches).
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

        /** The active layout's name as the renderer sent it. */
        virtual void activeLayoutChanged (const juce::String& layout) {}

        /** A connection asked for through connect() was not made. */
        virtual void connectFailed (const juce::String& target) {}
    };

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

    /** Calls the listeners later on the message thread, from any thread; dropped once this renderer is gone. */
    void postToListeners (std::function<void (Listener&)> callback);

private:
    const juce::String name;
    const bool targets, manualAddress;
    juce::ListenerList<Listener> listeners;

    /** Cleared by the destructor, so that a notice still queued finds no renderer. */
    std::shared_ptr<RendererBase*> self;

    JUCE_DECLARE_NON_COPYABLE (RendererBase)
};
