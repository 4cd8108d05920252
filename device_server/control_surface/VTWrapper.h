#pragma once

#include "device_server/control_surface/ExProcessor.h"

#include "shared/model/devices/PropertyListener.h"

#include <juce_events/juce_events.h>

#include <functional>
#include <mutex>

/** Couples a primitive to a parameter node's "value": the parameter's changes go to the surface, and what
    the surface sets is cached (on whatever thread the library calls) and written to the parameter,
    through its value model, from an asynchronous update on the message thread. Several surface changes
    before the update runs collapse into one write of the latest.

    The user's last move wins: only the surface's moves fill the cache, so a value the tree shows (the
    echo of an earlier write, which can arrive while the device is still being written) never replaces
    a newer move; and while a move waits for its write, the tree's older values are not shown either.
    The cache and the move's waiting are kept under one lock, so no thread sees a move half-recorded.

    T is int (LEDs, switches), float (sliders, knobs) or juce::String (text displays).
*/
template <typename T>
class VTWrapper : public juce::AsyncUpdater
{
public:
    explicit VTWrapper (ExProcessor* owner) : processor (owner) {}

    ~VTWrapper() override
    {
        cancelPendingUpdate();
    }

    void handleAsyncUpdate() override
    {
        writePendingMove();
    }

    /** Binds to the parameter node: configures the primitive, installs the write-back and pushes the
        node's value to the surface (twice, as the listener calls at once and the value is read again).
    */
    virtual void initialiseWithVT (const juce::ValueTree& node)
    {
        listener.reset();
        parameter = node;
        configurePrimitive();

        writeBack = [this]
        {
            if (processor != nullptr)
                processor->writeParameter (parameter, toVar (getCachedValue()));
        };

        listener = std::make_unique<shared::PropertyListener> (parameter, "value",
                                                                [this] (const juce::var& v) { treeValueChanged (fromVar (v)); },
                                                                true);

        if (parameter.hasProperty ("value"))
        {
            const auto value = fromVar (parameter.getProperty ("value"));
            setCachedValue (value);
            setSurfaceValue (value);
        }
    }

    /** Shows a value on the surface. */
    virtual void setSurfaceValue (const T& value) = 0;

    /** Loads the primitive's table and names from the parameter and its value model (message thread). */
    virtual void configurePrimitive() = 0;

    /** A move the surface made (any thread): cached, and written from the asynchronous update. */
    void takeSurfaceMove (const T& value)
    {
        {
            const std::lock_guard l (moveLock);
            cacheMove (value);
        }

        triggerAsyncUpdate();
    }

    /** Replaces what a surface change does on the message thread. */
    void setWriteBack (std::function<void()> action)    { writeBack = std::move (action); }

    T getCachedValue() const
    {
        const std::lock_guard l (moveLock);
        return cached;
    }

    void setCachedValue (const T& value)
    {
        const std::lock_guard l (moveLock);
        cached = value;
    }

    const juce::ValueTree& getParameter() const noexcept   { return parameter; }
    ExProcessor* getProcessor() const noexcept             { return processor; }

    static T fromVar (const juce::var& v)
    {
        if constexpr (std::is_same_v<T, juce::String>)
            return v.isString() ? v.toString() : juce::String();
        else if constexpr (std::is_same_v<T, float>)
            return (float) (double) v;
        else
            return (int) v;
    }

    static juce::var toVar (const T& value)
    {
        if constexpr (std::is_same_v<T, float>)
            return (double) value;
        else
            return value;
    }

protected:
    /** The parameter's "value" changed (message thread): shown unless a move waits for its write. */
    virtual void treeValueChanged (const T& value)
    {
        if (! isMovePending())
            setSurfaceValue (value);
    }

    /** Runs the write-back of a move that waits for it; false when none waits. What the tree says from
        the moment the move stops waiting answers this write or a later one.
    */
    bool writePendingMove()
    {
        {
            const std::lock_guard l (moveLock);

            if (! movePending)
                return false;

            movePending = false;
        }

        if (writeBack)
            writeBack();

        return true;
    }

    /** True from a surface move until its write-back runs. */
    bool isMovePending() const
    {
        const std::lock_guard l (moveLock);
        return movePending;
    }

    /** With the move lock held: caches a surface move, which then waits for its write. */
    void cacheMove (const T& value)
    {
        cached = value;
        movePending = true;
    }

    bool isMovePendingLocked() const noexcept   { return movePending; }

    ExProcessor* const processor;

    /** Guards the cache and the move's waiting, and what a subclass keeps of the surface's moves. */
    mutable std::mutex moveLock;

private:
    juce::ValueTree parameter;
    T cached {};
    bool movePending = false;
    std::unique_ptr<shared::PropertyListener> listener;
    std::function<void()> writeBack;

    JUCE_DECLARE_NON_COPYABLE (VTWrapper)
};
